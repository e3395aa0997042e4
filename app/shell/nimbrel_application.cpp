#include "app/shell/nimbrel_application.h"

#include "app/schemas/schema_folders.h"
#include "app/session/session_manager.h"
#include "app/settings/settings_store.h"
#include "app/shell/app_menu.h"
#include "app/shell/menu_table.h"
#include "app/shell/stdout_sink.h"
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

constexpr const wchar_t* kProductFolder = L"Nimbrel";

}  // namespace

NimbrelApplication::NimbrelApplication() : NimbrelApplication(PlatformBackend::Create()) {}

NimbrelApplication::NimbrelApplication(std::unique_ptr<PlatformBackend> backend)
    : BaseApplication(std::move(backend)), appDir(GetAppDir()) {
    stdinSink = WriteDocumentToStandardOutput;
    // Missing or broken files leave the defaults.
    LoadSettings(s2ws(kSettingsFileName), true);
    LoadSettings(s2ws(kUserSettingsFileName), false);
    LoadTheme();
}

bool NimbrelApplication::LoadSettings(const std::wstring& name, bool reset) {
    return LoadSettingsFile(ws2s(FindConfigFile(name)), settings, reset);
}

NimbrelApplication::~NimbrelApplication() { DeinitApp(); }

bool NimbrelApplication::Initialize(int argc, char** argv) {
    const bool ok = BaseApplication::Initialize(argc, argv);
    if (ok && !GetAppDir().empty()) appDir = GetAppDir();
    return ok;
}

std::wstring NimbrelApplication::GetUserDataDir() const { return BaseApplication::GetUserDataDir(kProductFolder); }

std::wstring NimbrelApplication::FindConfigFile(const std::wstring& name) const {
    return BaseApplication::FindConfigFile(name, kProductFolder);
}

void NimbrelApplication::SetStdinDocument(std::vector<uint8_t> bytes) {
    stdinBytes = std::move(bytes);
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
        menu = CreateAppMenu([this](int id) { OnMenuCommand(id); });
        if (menu) window->SetMenuBar(menu->GetNativeHandle());
        const std::string dir = ws2s(appDir);
        window->SetIcons({dir + "/nimbrel_16.png", dir + "/nimbrel_48.png"});
        SetNativeWindowHandles(window->GetHandle(), window->GetDrawingAreaHandle());
    }

    InitApp();

    if (window) {
        window->SetFileDropHandler([this](const std::vector<std::string>& paths) {
            for (const std::string& path : paths) OpenFileInTab(s2ws(path));
            RequestRepaint();
        });
    }
    ApplyStylesToComponents();

    if (!initialFilePath.empty()) OpenFileInTab(s2ws(initialFilePath));

    if (window) {
        // The application routes the window's input itself; an event handler would route it twice.
        window->eventHandler = nullptr;
        window->externalEventLoop = true;
        window->onPaintDC = [this](PaintTarget target) { OnWindowsDraw(target); };
        window->onCloseRequest = [this] { return ConfirmCloseAllTabs(); };
        WinSetupPostInit(showCmd);
        acceleratorTable = [this](const AcceleratorKey& chord) {
            const int id = FindAcceleratorCommand(chord);
            return id != 0 && OnMenuCommand(id);
        };
        SetAcceleratorTable(&acceleratorTable);
        lastContentWidth = static_cast<float>(window->GetContentWidth());
        lastContentHeight = static_cast<float>(window->GetContentHeight());
        hexViewControl->SetSize(static_cast<int>(lastContentWidth), static_cast<int>(lastContentHeight));
    }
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
        for (size_t i = 0; i < schemaFiles.size() && i < kMaxSchemaMenuEntries; ++i)
            labels.push_back(SchemaDisplayName(schemaFiles[i]));
        menu->SetSchemaFiles(labels);
    }
    // The window shows when it is created; there is no timer: RequestRepaint wakes the loop.
    RequestRepaint();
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
    if (statusBar) statusBar->SetTemporaryStatus(SB_SECTION_STATUS, text, timeoutMs);
    RequestRepaint();
}

void NimbrelApplication::WriteStdinDocument(File* file) {
    if (!file || file != stdinDocument) return;
    stdinDocument = nullptr;
    if (stdinSink && !stdinSink(*file)) nimbrel::Log("[Nimbrel] Cannot write the document to standard output");
}

bool NimbrelApplication::SendStdinDocument() {
    File* file = stdinDocument;
    if (!file) return true;
    stdinDocument = nullptr;
    if (!stdinSink || stdinSink(*file)) return true;
    nimbrel::Log("[Nimbrel] Cannot write the document to standard output");
    unsentStdinDocument = file;
    const int index = FindTab(file);
    if (index >= 0 && tabBar && index != tabBar->GetActiveTab()) SwitchToTab(index);
    PlatformDialogs::ShowError("Error", "Cannot write the document to standard output. Save it with Save As.");
    return false;
}

}  // namespace wqz_nimbrel
