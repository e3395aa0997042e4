// The editor's application object: it creates every component, wires them to each other in one
// visible order, runs the per-frame input stage and drawing, turns menu and accelerator commands
// into actions, keeps the tabs and their documents, and takes everything down again at exit.
// The components never know the application; it connects their callbacks.
//
// Files: nimbrel_application.cpp (construction, window start-up, hand-over), app_init.cpp
// (InitApp and DeinitApp), app_frame.cpp (input routing, layout, drawing), app_commands.cpp
// (menu commands and the action table), app_tabs.cpp (opening, saving, closing documents),
// app_file_watch.cpp (watchers and changes on disk), app_theme.cpp (theme, styles, UI scale),
// app_session.cpp (the session restored and saved, recent files), app_schemas.cpp (schema
// folders and schema actions).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/dialogs/dialog_host.h"
#include "app/settings/app_settings.h"
#include "app/shell/stdout_writer.h"
#include "app/theme/app_theme.h"
#include "ui/window/accelerator.h"
#include "ui/gtk/base_application.h"
#include "ui/window/platform_dialogs.h"

class ActionRegistry;

namespace wqz_nimbrel {

class AppMenu;
class CommandPalette;
class Control;
class PluginUi;
class File;
class FileSwitcher;
class FileWatcher;
struct FileError;
class HexView;
class SchemaHistory;
class SearchHistory;
class SearchPanel;
class SearchResultsPanel;
class SessionManager;
class StatusBar;
class TabBar;
struct TabState;
struct UpdateHandOver;

// Status bar sections.
inline constexpr unsigned SB_SECTION_STATUS = 0;
inline constexpr unsigned SB_SECTION_FILE_SIZE = 1;
inline constexpr unsigned SB_SECTION_CURSOR_POS = 2;

class NimbrelApplication : public BaseApplication {
public:
    NimbrelApplication();
    // With the given backend (tests drive the application headless).
    explicit NimbrelApplication(std::unique_ptr<PlatformBackend> backend);
    ~NimbrelApplication() override;

    bool Initialize(int argc, char** argv) override;
    void OnStart() override;
    void OnProcessInput() override;
    void OnRender() override {}
    void OnShutdown() override;
    void OnFilePathReceived(const std::string& path) override;
    void OnActivateRequested() override;

    // Reads one settings file (found by FindConfigFile) into `settings`; true when it was read.
    bool LoadSettings(const std::wstring& name, bool reset);
    std::wstring GetUserDataDir() const;
    std::wstring FindConfigFile(const std::wstring& name) const;
    using BaseApplication::FindConfigFile;
    using BaseApplication::GetUserDataDir;

    // Start-up and shut-down (app_init.cpp).
    void InitApp();
    int WinSetupPostInit(int showCmd);
    void DeinitApp();
    void ResetState();

    // The document read from standard input ("-"): shown in a tab titled "(stdin)" instead of
    // the placeholder, and written to standard output exactly once, without the save question:
    // when its tab really closes (on the writer's thread: the window never waits for the
    // reader) or when the editor really ends. Set before Run.
    void SetStdinDocument(std::vector<uint8_t> bytes);
    // Where the stdin document's bytes go; standard output unless a test replaces it.
    std::unique_ptr<StdoutWriter> stdoutWriter;
    // Every frame: a write to standard output that failed (the reader went away) brings the
    // bytes back in a tab of their own, with an error box.
    void ProcessStandardOutput();
    // The loop, then the exit code: 1 when the stdin document never fully reached its reader.
    int Run() override;

    // Frame (app_frame.cpp).
    void ProcessDialogs();
    void ProcessKeyboardInput();
    void ProcessMouseInput();
    // The routing of one frame's input snapshot (tests feed their own).
    void RouteKeyboard(const InputSnapshot& input);
    void RouteMouse(const InputSnapshot& input);
    void ApplyContentSize(int width, int height);
    void OnWindowsDraw(PaintTarget target);
    void UpdateLayout();
    void DrawFrame();
    // Collects the search bar's finished searches while it is open (app_search.cpp).
    void UpdateSearchTimer();

    // Commands (app_commands.cpp).
    // A menu item's or accelerator's command id; false for ids the program does not know.
    bool OnMenuCommand(int commandId);
    void HandleMenuAction(int type);
    void RegisterActions();

    // Tabs and files (app_tabs.cpp).
    File* GetCurrentFile() const;
    void OpenFileInTab(const std::wstring& path);
    void NewFileInTab();
    void OpenFileWithDialog();
    void SwitchToTab(int index);
    void NextTab(int step);
    bool PerformSave(int index);
    bool PerformSaveAs(int index);
    bool ConfirmCloseTab(int index);
    bool ConfirmCloseAllTabs();
    void CloseTab(int index);
    void CloseCurrentTab();
    void UpdateRecentFilesMenu();
    static std::wstring dirname(const std::wstring& path);

    // The command palette and the switcher (app_navigation.cpp).
    void WireFileSwitcher();
    void ToggleCommandPalette();
    void GoToFile();
    void GoToSymbol();
    // Commits the switcher's choice of tab: a switch like any other, also when its preview has
    // made that tab active already.
    void CommitSwitcherTab(int index);
    // Before the tabs change: an open switcher closes, bringing back the tab it started from, so
    // that none of its indices can name another tab.
    void CloseSwitcherForTabChange();

    // File watchers (app_file_watch.cpp).
    void StartFileWatcher(File* file);
    void StopFileWatcher(File* file);
    void CheckFileWatchers();
    void HandleFileChangedOnDisk(File* file);
    bool IsWatching(File* file) const;

    // Plug-ins (app_plugins.cpp).
    // InitApp's plug-in start: the module, or else the action that installs Python.
    void StartPlugins();
    // The module with this program's folders; true when it started.
    bool StartPluginModuleNow();
    // Every frame: the Python download's result and the plug-in command's.
    void ProcessPluginResults();
    // At exit, before the documents close: a running command is cancelled and awaited.
    void StopPlugins();
    // At exit, after the views: the module and the runtime are released.
    void ReleasePlugins();

    // What the about window and the update dialog take from the application (app_dialogs.cpp).
    DialogHost MakeDialogHost();
    UpdateHandOver MakeUpdateHandOver();

    // The texts of the file dialogs' filter lists.
    static const std::vector<FileFilter>& OpenDialogFilters();

    // Theme, styles and UI scale (app_theme.cpp).
    // Reads the theme file named by the "theme" setting; a file that is missing or does not
    // load leaves the current theme as it is.
    bool LoadTheme();
    void ApplyStylesToComponents();
    // Switches to another theme file and saves the choice; on failure nothing changes.
    bool SetTheme(const std::wstring& name);
    void SetUiScale(double scale);
    void StepUiScale(int direction);
    // Dialog lengths and font sizes designed for a 12-point UI font, scaled to the UI font size.
    int ScaleDialogSize(int length) const;
    int ScaleDialogFontSize(uint8_t size) const;

    // Session (app_session.cpp).
    // Replaces the placeholder tab with the loaded session's files (those that open) and makes
    // its active tab active again.
    void RestoreSessionTabs();
    // The session's search mode, normalisation form and encoding for the search bar.
    void ApplySessionSearchSettings();
    // Records the open documents, the active tab and the search settings, and saves the session.
    void SaveSession();
    void OpenRecentFile(int index);

    // Schema folders and schema actions (app_schemas.cpp).
    std::vector<std::string> GetSchemaFiles() const;
    void RegisterSchemaActions();
    // Loads the schema into the hex view and records it for the current document.
    void ApplySchema(const std::string& path);
    void OpenSchemaWithDialog();
    // Writes the loaded schema to "file.json" in the working directory, asking before it
    // replaces an existing one.
    void SaveSchema();
    static const std::vector<FileFilter>& SchemaDialogFilters();

    AppSettings settings;
    AppTheme theme;
    std::string initialFilePath;  // UTF-8; set by the program entry before Run
    std::string startupError;     // set by the program entry before Run; shown once the window is up
    int showCmd = 1;
    std::wstring appDir;
    float lastContentWidth = 0;
    float lastContentHeight = 0;
    bool mousePressedOutside = false;

    // Components, created by InitApp and deleted by DeinitApp in the order written there.
    std::unique_ptr<ActionRegistry> actionRegistry;
    std::unique_ptr<Control> hexViewControl;  // the root control on the main window
    std::unique_ptr<Control> tabBarSubControl;
    std::unique_ptr<Control> hexViewSubControl;
    std::unique_ptr<Control> statusBarSubControl;
    std::unique_ptr<Control> searchPanelSubControl;
    std::unique_ptr<Control> searchResultsSubControl;
    std::unique_ptr<TabBar> tabBar;
    std::unique_ptr<HexView> hexView;
    std::unique_ptr<SearchPanel> searchPanel;
    std::unique_ptr<SearchResultsPanel> searchResultsPanel;
    std::unique_ptr<StatusBar> statusBar;
    std::unique_ptr<CommandPalette> commandPalette;
    std::unique_ptr<FileSwitcher> fileSwitcher;
    std::unique_ptr<SearchHistory> searchHistory;
    std::unique_ptr<AppMenu> menu;
    std::shared_ptr<PluginUi> pluginUi;  // the window as the plug-in code sees it
    std::unique_ptr<SessionManager> sessionManager;
    std::unique_ptr<SchemaHistory> schemaHistory;
    // The schema files the "Schemas" menu lists; entry i is command 1000 + i.
    std::vector<std::string> schemaFiles;
    // One watcher per watched document; removing an entry stops and joins its thread.
    std::map<File*, std::unique_ptr<FileWatcher>> g_fileWatchers;

private:
    Window* MainWindow() const { return GetMainWindow(); }
    // Binding of the one hex view to a tab's document (app_tabs.cpp).
    void SaveActiveTabState();
    void ShowTab(int index, const TabState& state);
    // The last search step of every tab switch: an open search bar searches the tab now shown.
    void RunSearchOnShownTab();
    int AddDocumentTab(File* file, const std::wstring& title);
    void DeleteDocument(File* file);
    bool IsReusable(const File* file) const;
    int FindTab(const File* file) const;
    std::string GetDialogDirectory() const;
    void ShowStatusMessage(const std::wstring& text, unsigned timeoutMs);
    // Says in the status bar when opening the file undid a save that a kill had interrupted.
    void ReportInterruptedSave(const File& file);
    // The error box of a failed save: the path, and under it why it failed.
    void ShowSaveError(const std::string& path, const FileError& error);
    // The search bar and the results list (app_search.cpp).
    void WireSearch();
    void OpenSearchPanel();
    void CloseSearchPanel();
    void CloseResultsPanel();
    // Stops the searches and points the search bar at the document; the old document's
    // highlights and results go.
    void BindSearchToDocument(File* file);
    // Stops the searches when they read this document, before it changes or goes.
    void StopSearchesOn(const File* file);
    // Hands the stdin document, if it is still open, to the writer as its tab closes. When its
    // bytes cannot be copied the user is told, the document stays open as an unsaved one and
    // the result is false.
    bool SendStdinDocument();
    // At the end, with the window gone: writes the stdin document if it is still open, waits
    // until the reader has taken every byte, and says on standard error when it went away.
    void FinishStandardOutput();
    // The change-on-disk question and its answers (app_file_watch.cpp).
    void SaveCurrentOverDisk(File* file, int tabIndex);
    void AfterDiskReload(File* file, int tabIndex, bool reloaded);
    // Commands that menu activations and accelerators queue for the next frame.
    void RunPendingCommands();

    std::vector<int> pendingCommands;
    AcceleratorTable acceleratorTable;
    // Documents whose truncation on disk was already put to the user.
    std::set<const File*> truncationReported;
    File* stdinDocument = nullptr;
    // The stdin document after its write to standard output failed: its bytes are only here.
    File* unsentStdinDocument = nullptr;
    // The writer's failure was put to the user (or to standard error at the end).
    bool stdoutFailureHandled = false;
    // The stdin document did not fully reach standard output: the exit code says so.
    bool stdoutLost = false;
    std::vector<uint8_t> stdinBytes;
    bool hasStdinDocument = false;
    bool already_called = false;
};

}  // namespace wqz_nimbrel
