// The plug-ins in the application: the start of the module at start-up and after a download,
// the per-frame take-over of the download's and the command's results, and the steps at exit.
// The plug-in code reaches the window only through ShellPluginUi.
#include <memory>
#include <mutex>

#include "app/plugins/plugin_commands.h"
#include "app/plugins/plugin_ui.h"
#include "app/plugins/python_download_task.h"
#include "app/plugins/python_downloader.h"
#include "app/shell/nimbrel_application.h"
#include "core/text_convert.h"
#include "ui/controls/status_bar.h"
#include "views/actions/action_registry.h"
#include "views/hex_view.h"

namespace wqz_nimbrel {

PythonDownloader* g_pythonDownloader = nullptr;

namespace {

class ShellPluginUi : public PluginUi {
public:
    explicit ShellPluginUi(NimbrelApplication& app) : app_(app) {}

    File* currentFile() override { return app_.GetCurrentFile(); }
    TagEngine* tagEngine() override { return app_.hexView ? app_.hexView->GetTagEngine() : nullptr; }
    void showStatus(const std::wstring& text, uint32_t durationMs) override {
        if (app_.statusBar) app_.statusBar->SetTemporaryStatus(SB_SECTION_STATUS, text, durationMs);
    }
    void getSelection(uint64_t& start, uint64_t& size) override {
        start = app_.hexView ? app_.hexView->GetSelectionStart() : 0;
        size = app_.hexView ? app_.hexView->GetSelectionSize() : 0;
    }
    void setSelection(uint64_t first, uint64_t last) override {
        if (app_.hexView) app_.hexView->SetSelection(first, last);
    }
    void requestRepaint() override { app_.RequestRepaint(); }

private:
    NimbrelApplication& app_;
};

// Lets the detached download thread wake the editor, and only while the editor is there.
struct DownloadWake {
    std::mutex mutex;
    NimbrelApplication* app = nullptr;
};

std::shared_ptr<DownloadWake> g_downloadWake;

}  // namespace

bool NimbrelApplication::StartPluginModuleNow() {
    if (!g_pythonDownloader || !g_pythonPlugin) return false;
    PluginModulePaths paths;
    if (g_pythonDownloader->isInstalled()) {
        paths.pythonHome = g_pythonDownloader->getPythonHome();
        paths.runtimeLibrary = g_pythonDownloader->getLibraryPath();
    }
    paths.module = ws2s(appDir) + "/" + kPluginModuleFileName;
    paths.resourceFolder = ws2s(GetResourceDir());
    paths.userDataFolder = ws2s(GetUserDataDir());
    return StartPluginModule(paths);
}

void NimbrelApplication::StartPlugins() {
    g_pythonDownloader = new PythonDownloader();
    g_pythonPlugin = new PythonPlugin();
    pluginUi = std::make_shared<ShellPluginUi>(*this);
    SetPluginEnvironment(pluginUi.get(), actionRegistry.get());
    g_downloadWake = std::make_shared<DownloadWake>();
    g_downloadWake->app = this;
    if (StartPluginModuleNow()) return;
    // Without a runtime, or when any step failed, the user can install one.
    RegisterPythonDownloadAction(*actionRegistry, *pluginUi, *g_pythonDownloader, [wake = g_downloadWake] {
        std::lock_guard<std::mutex> lock(wake->mutex);
        if (wake->app) wake->app->RequestRepaint();
    });
}

void NimbrelApplication::ProcessPluginResults() {
    if (!pluginUi || !actionRegistry) return;
    ProcessPythonDownload(*pluginUi, *actionRegistry, [this] { return StartPluginModuleNow(); });
    ProcessPluginTask();
}

void NimbrelApplication::StopPlugins() {
    StopPluginCommand();
    SetPluginEnvironment(nullptr, nullptr);
    if (g_downloadWake) {
        std::lock_guard<std::mutex> lock(g_downloadWake->mutex);
        g_downloadWake->app = nullptr;
    }
}

void NimbrelApplication::ReleasePlugins() {
    if (g_pythonPlugin) {
        ShutdownPluginModule();
        delete g_pythonPlugin;
        g_pythonPlugin = nullptr;
    }
    // A running download is not waited for: its thread holds its own copy of the downloader.
    delete g_pythonDownloader;
    g_pythonDownloader = nullptr;
    pluginUi.reset();
}

}  // namespace wqz_nimbrel
