/*
 * Builds the application and its main window, and hands a document read from standard input back
 * to standard output. The constructor loads the shipped settings, then the user's settings, then
 * the theme those settings name; OnStart creates the window and menu, runs InitApp, applies the
 * styles and installs the window's callbacks and accelerators. For the standard-input document,
 * SendStdinDocument copies it to the background writer, ProcessStandardOutput reopens the bytes in
 * a tab when that writer fails, and FinishStandardOutput writes any unsent document at the end and
 * waits. The stdoutLost flag, set on each failure path, makes Run exit with 1.
 */
#include "app/shell/nimbrel_application.h"

#include <exception>

#include "app/schemas/schema_folders.h"
#include "app/session/session_manager.h"
#include "app/settings/settings_store.h"
#include "app/shell/app_menu.h"
#include "app/shell/menu_table.h"
#include "core/file.h"
#include "core/file_watcher.h"
#include "core/schema_history.h"
#include "core/log.h"
#include "core/text_convert.h"
#include "ui/window/platform_dialogs.h"
#include "search/panel/search_history.h"
#include "search/panel/search_panel.h"
#include "search/panel/search_results_panel.h"
#include "ui/framework/control.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/tab_bar.h"
#include "views/actions/action_registry.h"
#include "views/hexview/hex_view.h"
#include "views/navigation/command_palette.h"
#include "views/navigation/file_switcher.h"

namespace wqz_nimbrel {

namespace {

// The folder name under which both the user data directory and the config files are looked up.
constexpr const wchar_t* kProductFolder = L"Nimbrel";

}  // namespace

NimbrelApplication::NimbrelApplication() : NimbrelApplication(PlatformBackend::Create()) {}

NimbrelApplication::NimbrelApplication(std::unique_ptr<PlatformBackend> backend)
    : BaseApplication(std::move(backend)), stdoutWriter(std::make_unique<StdoutWriter>()), appDir(GetAppDir()) {
    // Missing or broken files leave the defaults.
    LoadSettings(s2ws(kSettingsFileName), true);
    // Read second and with reset false, so the user's file is read on top of the shipped one; the
    // order of these two calls matters.
    LoadSettings(s2ws(kUserSettingsFileName), false);
    // Comes after both settings files because settings.theme may come from either; a failed load
    // is not reported.
    LoadTheme();
}

bool NimbrelApplication::LoadSettings(const std::wstring& name, bool reset) {
    return LoadSettingsFile(ws2s(FindConfigFile(name)), settings, reset);
}

// DeinitApp also runs from OnShutdown, so it has to cope with a second call.
NimbrelApplication::~NimbrelApplication() { DeinitApp(); }

bool NimbrelApplication::Initialize(int argc, char** argv) {
    const bool ok = BaseApplication::Initialize(argc, argv);
    // appDir is replaced only when base initialization succeeds and reports a non-empty directory.
    if (ok && !GetAppDir().empty()) appDir = GetAppDir();
    return ok;
}

std::wstring NimbrelApplication::GetUserDataDir() const { return BaseApplication::GetUserDataDir(kProductFolder); }

std::wstring NimbrelApplication::FindConfigFile(const std::wstring& name) const {
    return BaseApplication::FindConfigFile(name, kProductFolder);
}

void NimbrelApplication::SetStdinDocument(std::vector<uint8_t> bytes) {
    stdinBytes = std::move(bytes);
    // Set even for an empty vector, so an empty standard input still counts as a document.
    hasStdinDocument = true;
}

void NimbrelApplication::OnStart() {
    WindowConfig config;
    config.title = "Nimbrel";
    config.width = 800;
    config.height = 600;
    config.contentScale = static_cast<float>(settings.uiScale);
    Window* window = CreateMainWindow(config);
    if (window) {
        // The menu is created only with a window, and CreateAppMenu may return null, so each later
        // use of menu checks for it.
        menu = CreateAppMenu([this](int id) { OnMenuCommand(id); });
        if (menu) window->SetMenuBar(menu->GetNativeHandle());
        const std::string dir = ws2s(appDir);
        window->SetIcons({dir + "/nimbrel_16.png", dir + "/nimbrel_48.png"});
        SetNativeWindowHandles(window->GetHandle(), window->GetDrawingAreaHandle());
    }

    // InitApp runs even when no window could be created; the later window steps are each guarded.
    InitApp();

    if (window) {
        window->SetFileDropHandler([this](const std::vector<std::string>& paths) {
            for (const std::string& path : paths) OpenFileInTab(s2ws(path));
            RequestRepaint();
        });
    }
    // Comes after InitApp; any component still null is skipped.
    ApplyStylesToComponents();

    if (!initialFilePath.empty()) OpenFileInTab(s2ws(initialFilePath));

    if (window) {
        // The application routes the window's input itself; an event handler would route it twice.
        window->eventHandler = nullptr;
        window->externalEventLoop = true;
        window->onPaintDC = [this](PaintTarget target) { OnWindowsDraw(target); };
        window->onCloseRequest = [this] { return ConfirmCloseAllTabs(); };
        WinSetupPostInit(showCmd);
        // Returns false for a chord with no command, or when OnMenuCommand declines it.
        acceleratorTable = [this](const AcceleratorKey& chord) {
            const int id = FindAcceleratorCommand(chord);
            return id != 0 && OnMenuCommand(id);
        };
        // The table is passed by address, so acceleratorTable stays a member that lives as long as
        // the application.
        SetAcceleratorTable(&acceleratorTable);
        lastContentWidth = static_cast<float>(window->GetContentWidth());
        lastContentHeight = static_cast<float>(window->GetContentHeight());
        // The hex view control takes the initial content size, which the two fields also remember.
        hexViewControl->SetSize(static_cast<int>(lastContentWidth), static_cast<int>(lastContentHeight));
    }
    // Runs after WinSetupPostInit has added the recent-files popup; before that, SetRecentFiles
    // would be ignored.
    UpdateRecentFilesMenu();
    if (!startupError.empty()) PlatformDialogs::ShowError("Error", startupError);
}

int NimbrelApplication::WinSetupPostInit(int) {
    schemaFiles = GetSchemaFiles();
    if (menu) {
        menu->AddRecentFilesPopup();
        // The menu ids of schemas end where the recent files' begin, so the menu lists the first
        // hundred; every schema also has its action in the command palette.
        constexpr size_t kMaxSchemaMenuEntries = kSchemaCommandLast - kSchemaCommandFirst + 1;
        std::vector<std::string> labels;
        // With 150 schema files the menu lists the first 100, under ids 1000 to 1099.
        for (size_t i = 0; i < schemaFiles.size() && i < kMaxSchemaMenuEntries; ++i)
            labels.push_back(SchemaDisplayName(schemaFiles[i]));
        menu->SetSchemaFiles(labels);
    }
    // The window shows when it is created; there is no timer: RequestRepaint wakes the loop.
    RequestRepaint();
    // Always returns 1; OnStart ignores the result.
    return 1;
}

void NimbrelApplication::OnShutdown() { DeinitApp(); }

void NimbrelApplication::OnFilePathReceived(const std::string& path) {
    OpenFileInTab(s2ws(path));
    RequestRepaint();
}

void NimbrelApplication::OnActivateRequested() {
    if (Window* window = MainWindow()) window->Activate();
}

void NimbrelApplication::ShowStatusMessage(const std::wstring& text, unsigned timeoutMs) {
    // A repaint is requested even when there is no status bar.
    if (statusBar) statusBar->SetTemporaryStatus(SB_SECTION_STATUS, text, timeoutMs);
    RequestRepaint();
}

// Returns true when there is no document or its copy went to the writer; a failed allocation or
// short read returns false, keeps the document as unsentStdinDocument, brings its tab forward and
// shows an error.
bool NimbrelApplication::SendStdinDocument() {
    File* file = stdinDocument;
    if (!file) return true;
    // The tab goes now, the bytes when the reader takes them: the writer needs its own copy.
    std::vector<uint8_t> bytes;
    bool copied = false;
    try {
        bytes.resize(file->getSize());
        copied = file->readBytes(0, bytes.data(), bytes.size()) == bytes.size();
    } catch (const std::exception&) {
        copied = false;
    }
    // Cleared on both paths, so FinishStandardOutput will not write this document again.
    stdinDocument = nullptr;
    if (copied) {
        stdoutWriter->Start(std::move(bytes));
        return true;
    }
    nimbrel::Log("[Nimbrel] Cannot copy the document for standard output");
    unsentStdinDocument = file;
    // Makes Run exit with 1 even if the program otherwise ends normally.
    stdoutLost = true;
    const int index = FindTab(file);
    if (index >= 0 && tabBar && index != tabBar->GetActiveTab()) SwitchToTab(index);
    PlatformDialogs::ShowError("Error", "Cannot write the document to standard output: not enough memory. "
                                        "Save it with Save As.");
    return false;
}

void NimbrelApplication::ProcessStandardOutput() {
    // Acts at most once, and only after the writer has reached Failed.
    if (stdoutFailureHandled || !stdoutWriter || stdoutWriter->GetState() != StdoutWriter::State::Failed) return;
    stdoutFailureHandled = true;
    stdoutLost = true;
    const std::string reason = stdoutWriter->Error();
    nimbrel::Log("[Nimbrel] Cannot write the document to standard output: " + reason);
    // Without a tab bar the failure is only logged and flagged.
    if (!tabBar) return;
    // Its tab has closed: the bytes come back in a tab of their own, as an unsaved document.
    File* file = File::createFromBuffer(stdoutWriter->TakeBytes());
    unsentStdinDocument = file;
    CloseSwitcherForTabChange();
    AddDocumentTab(file, L"(stdin)");
    RequestRepaint();
    if (Window* window = MainWindow()) window->Refresh();
    PlatformDialogs::ShowError("Error", "Cannot write the document to standard output: " + reason +
                                            ". It is open again; save it with Save As.");
}

// A document still pending here never went through SendStdinDocument, so it is written now by
// reading the file piece by piece instead of copying it whole.
void NimbrelApplication::FinishStandardOutput() {
    if (File* file = stdinDocument) {
        stdinDocument = nullptr;
        stdoutWriter->WriteNow(file->getSize(), [file](uint64_t offset, uint8_t* out, size_t count) {
            // A short read returns false to the writer.
            return file->readBytes(offset, out, count) == count;
        });
    }
    // However long the reader takes: the bytes are not to be lost.
    if (stdoutWriter->Wait() != StdoutWriter::State::Failed || stdoutFailureHandled) return;
    // Only logs: at this point no tab is reopened.
    stdoutFailureHandled = true;
    stdoutLost = true;
    nimbrel::Log("[Nimbrel] Cannot write the document to standard output: " + stdoutWriter->Error());
}

int NimbrelApplication::Run() {
    const int result = BaseApplication::Run();
    // Only a successful exit code turns into 1 when the output was lost; other codes are passed on
    // unchanged.
    return result == 0 && stdoutLost ? 1 : result;
}

}  // namespace wqz_nimbrel
