// Start-up wiring and shut-down of the application's components, each in one visible order.
// A component of a later stage joins with one creation block here, one wiring block and one
// deletion line in DeinitApp.
#include <clocale>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/update_check.h"
#include "app/plugins/plugin_commands.h"
#include "app/session/session_manager.h"
#include "app/shell/app_menu.h"
#include "app/shell/nimbrel_application.h"
#include "app/shell/shutdown_deadline.h"
#include "core/file.h"
#include "core/file_watcher.h"
#include "core/log.h"
#include "core/schema_history.h"
#include "core/text_convert.h"
#include "search/panel/search_history.h"
#include "search/panel/search_panel.h"
#include "search/panel/search_results_panel.h"
#include "ui/cairo/cairo_renderer.h"
#include "ui/gtk/root_control.h"
#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/mouse_manager.h"
#include "ui/controls/edit.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/tab_bar.h"
#include "views/actions/action_registry.h"
#include "views/hexview/hex_view.h"
#include "views/navigation/command_palette.h"
#include "views/navigation/file_switcher.h"

namespace wqz_nimbrel {

namespace {

constexpr unsigned kViewStatusTimeoutMs = 5000;
// What plug-ins may cost the end: their command's 300 waits of 10 ms, and no more for the rest.
constexpr std::chrono::milliseconds kShutdownWaitLimit{3000};

}  // namespace

void NimbrelApplication::InitApp() {
    if (hexViewControl) return;
    std::setlocale(LC_ALL, "");
    // Numbers are read and written in one format whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    actionRegistry = std::make_unique<ActionRegistry>();

    // The root control owns the renderer; children take its pointer when they are made.
    Window* window = MainWindow();
    hexViewControl = window ? AttachRootControl(*window, std::make_unique<CairoRenderer>())
                            : std::make_unique<Control>(nullptr, std::make_unique<CairoRenderer>());
    hexViewControl->SetSize(800, 600);
    hexViewControl->SetFontSize(settings.fontSize);

    tabBarSubControl = std::make_unique<Control>(hexViewControl.get(), 0, 0, 800, 28);
    tabBar = std::make_unique<TabBar>(tabBarSubControl.get(), settings.enableAnimations ? &GetAnimationManager() : nullptr);

    // The first tab: the document read from standard input, or an empty placeholder.
    if (hasStdinDocument) {
        stdinDocument = File::createFromBuffer(stdinBytes);
        stdinBytes.clear();
        stdinBytes.shrink_to_fit();
        tabBar->SetActiveTab(tabBar->AddTab(stdinDocument, L"(stdin)"));
    } else {
        tabBar->SetActiveTab(tabBar->AddTab(new File(), L"(empty)"));
    }
    sessionManager = std::make_unique<SessionManager>(GetUserDataDir());
    if (sessionManager->Load()) RestoreSessionTabs();
    schemaHistory = std::make_unique<SchemaHistory>(GetUserDataDir());
    schemaHistory->Load();
    searchHistory = std::make_unique<SearchHistory>(GetUserDataDir());
    searchHistory->Load();

    hexViewSubControl = std::make_unique<Control>(hexViewControl.get(), 0, 28, 800, 550);
    hexView = std::make_unique<HexView>(hexViewSubControl.get());
    if (settings.enableAnimations) hexView->animationManager = &GetAnimationManager();
    hexViewControl->SetBaseControl(hexView.get());
    hexView->SetFile(GetCurrentFile());
    hexView->onStatusMessage = [this](const std::wstring& text) { ShowStatusMessage(text, kViewStatusTimeoutMs); };

    // The overlays animate whatever the setting.
    commandPalette = std::make_unique<CommandPalette>(hexViewControl.get(), actionRegistry.get());
    commandPalette->SetAnimationManager(&GetAnimationManager());
    fileSwitcher = std::make_unique<FileSwitcher>(hexViewControl.get(), tabBar.get());
    fileSwitcher->SetAnimationManager(&GetAnimationManager());
    WireFileSwitcher();

    searchPanelSubControl = std::make_unique<Control>(hexViewControl.get(), 0, 560, 800, 40);
    searchResultsSubControl = std::make_unique<Control>(hexViewControl.get(), 550, 0, 250, 600);
    searchPanel = std::make_unique<SearchPanel>(searchPanelSubControl.get());
    searchPanel->SetFile(GetCurrentFile());
    ApplySessionSearchSettings();
    searchResultsPanel = std::make_unique<SearchResultsPanel>(searchResultsSubControl.get());

    statusBarSubControl = std::make_unique<Control>(hexViewControl.get(), 0, 578, 800, 22);
    statusBar = std::make_unique<StatusBar>(statusBarSubControl.get());
    statusBar->animationManager = &GetAnimationManager();
    statusBar->AddSection(StatusBarSectionWidth::Fill, 0);
    statusBar->AddSection(StatusBarSectionWidth::Fixed, 150);
    statusBar->AddSection(StatusBarSectionWidth::Fixed, 150);
    // The session's files opened before there was a status bar to tell of an undone save.
    for (int i = 0; i < tabBar->GetTabCount(); ++i)
        if (const File* file = tabBar->GetTab(i).file) ReportInterruptedSave(*file);
    WireSearch();

    // Focus and mouse: later overlays and panels register after the hex view and the tab bar.
    FocusManager* focus = hexViewControl->GetFocusManager();
    focus->RegisterFocusable(hexView.get());
    focus->RegisterFocusable(searchPanel->GetQueryEdit());
    focus->RegisterFocusable(commandPalette.get());
    focus->RegisterFocusable(fileSwitcher.get());
    focus->RegisterFocusable(searchResultsPanel.get());
    focus->SetFocus(hexView.get());
    MouseManager* mouse = hexViewControl->GetMouseManager();
    mouse->RegisterTarget(hexView.get());
    mouse->RegisterTarget(tabBar.get());
    mouse->RegisterTarget(searchPanel.get());
    mouse->RegisterTarget(searchResultsPanel.get());
    mouse->RegisterTarget(commandPalette.get());
    mouse->RegisterTarget(fileSwitcher.get());

    tabBar->onTabSelected = [this](int index) {
        SwitchToTab(index);
        RequestRepaint();
    };
    tabBar->onTabClose = [this](int index) { CloseTab(index); };
    tabBar->onTabMoved = [this](int, int) { RequestRepaint(); };

    RegisterActions();
    StartPlugins();
    startUpdateCheck(settings.updateBranch);
}

void NimbrelApplication::ResetState() {
    if (hexView) {
        hexView->SetSelection(0, 0);
        hexView->UnloadSchema();
    }
    if (File* file = GetCurrentFile()) file->getEditBuffer().clear();
    if (searchPanel) searchPanel->ResetSearch();
    CloseResultsPanel();
    RequestRepaint();
}

void NimbrelApplication::DeinitApp() {
    if (already_called) return;
    already_called = true;
    // Nothing of the end may look like a frozen window: it goes first. What must not be lost
    // comes next: the session, then the stdin document to standard output. The single-instance
    // socket goes before that, so that a new start opens a window of its own however long the
    // reader of standard output or the rest takes. Only then come the steps that wait on
    // plug-ins, under the one deadline that may end the process. No search may read a document
    // that is about to go.
    if (Window* window = MainWindow()) window->DestroyPlatformWindow();
    SaveSession();
    if (ReleaseSingleInstance()) nimbrel::Log("[Nimbrel] Gave up the single-instance socket");
    FinishStandardOutput();
    ShutdownDeadline deadline(kShutdownWaitLimit, stdoutLost ? 1 : 0);
    const std::wstring command = RunningPluginCommand();
    deadline.Waiting(command.empty() ? "the plug-ins" : "the plug-in command \"" + ws2s(command) + "\"");
    StopPlugins();
    deadline.Waiting("the searches and the file watchers");
    if (searchPanel) searchPanel->ResetSearch();

    if (tabBar) {
        for (int i = 0; i < tabBar->GetTabCount(); ++i) {
            Tab& tab = tabBar->GetTab(i);
            if (!tab.file) continue;
            tab.file->fileClose();
            delete tab.file;
            tab.file = nullptr;
        }
    }
    g_fileWatchers.clear();

    if (hexViewControl) {
        // The managers forget the views before the views go.
        hexViewControl->SetBaseControl(nullptr);
        hexViewControl->GetFocusManager()->UnregisterFocusable(hexView.get());
        hexViewControl->GetMouseManager()->UnregisterTarget(hexView.get());
        hexViewControl->GetMouseManager()->UnregisterTarget(tabBar.get());
        for (NavigationOverlay* overlay : {static_cast<NavigationOverlay*>(commandPalette.get()),
                                           static_cast<NavigationOverlay*>(fileSwitcher.get())}) {
            hexViewControl->GetFocusManager()->UnregisterFocusable(overlay);
            hexViewControl->GetMouseManager()->UnregisterTarget(overlay);
        }
        hexViewControl->GetFocusManager()->UnregisterFocusable(searchResultsPanel.get());
        hexViewControl->GetMouseManager()->UnregisterTarget(searchPanel.get());
        hexViewControl->GetMouseManager()->UnregisterTarget(searchResultsPanel.get());
    }
    tabBar.reset();
    statusBar.reset();
    searchResultsPanel.reset();
    searchPanel.reset();  // unregisters its query field
    commandPalette.reset();
    fileSwitcher.reset();
    hexView.reset();
    tabBarSubControl.reset();
    hexViewSubControl.reset();
    searchPanelSubControl.reset();
    searchResultsSubControl.reset();
    statusBarSubControl.reset();
    hexViewControl.reset();
    actionRegistry.reset();
    sessionManager.reset();
    schemaHistory.reset();
    searchHistory.reset();
    deadline.Waiting("the plug-in module's end");
    ReleasePlugins();
    // The update dialog goes before the updater: closing it cancels its download.
    deadline.Waiting("the update check");
    g_aboutDialog.reset();
    ShutdownUpdateCheck();
}

}  // namespace wqz_nimbrel
