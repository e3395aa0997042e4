/*
 * The download state is one shared_ptr held by both the detached thread and the UI thread's
 * per-frame check. The thread writes error and success before done, and ProcessPythonDownload
 * reads them only once it sees done, then clears inProgress so a new start is accepted.
 */
#include "app/plugins/python_download_task.h"

#include <thread>

#include "app/plugins/plugin_ui.h"
#include "core/text_convert.h"
#include "core/thread_start.h"
#include "views/actions/action_registry.h"

namespace wqz_nimbrel {

namespace {

const std::shared_ptr<PythonDownloadState>& state() {
    // Built once, thread-safely, on first use; the detached thread holds its own reference, so the
    // state outlives this static at exit.
    static const auto shared = std::make_shared<PythonDownloadState>();
    return shared;
}

}  // namespace

std::shared_ptr<PythonDownloadState> PythonDownloadStatus() { return state(); }

void RegisterPythonDownloadAction(ActionRegistry& actions, PluginUi& ui, const PythonDownloader& downloader,
                                  std::function<void()> wake) {
    actions.RegisterAction(Action{L"python.download", L"Python: Download Python", L"",
                                  [&ui, downloader, wake] { StartPythonDownload(ui, downloader, wake); }});
}

bool StartPythonDownload(PluginUi& ui, const PythonDownloader& downloader, std::function<void()> wake) {
    std::shared_ptr<PythonDownloadState> shared = state();
    // exchange returns the old value, so a second start while a download runs or its result is
    // untaken returns false.
    if (shared->inProgress.exchange(true)) return false;
    shared->done = false;
    shared->success = false;
    ui.showStatus(L"Downloading Python...", 0);
    ui.requestRepaint();
    std::thread thread;
    const bool started = StartThread(
        thread,
        [shared, copy = downloader, wake]() mutable {
            std::string error;
            const bool ok = copy.download(error, nullptr);
            shared->error = error;
            shared->success = ok;
            shared->done = true;
            if (wake) wake();
        },
        "python-download");
    // inProgress stays true here, so the next frame's ProcessPythonDownload shows this error like
    // any failed download.
    if (!started) {
        shared->error = "The download thread could not be started";
        shared->success = false;
        shared->done = true;
        return false;
    }
    // Never joined, also not at exit: the thread holds everything it uses.
    thread.detach();
    return true;
}

void ProcessPythonDownload(PluginUi& ui, ActionRegistry& actions, const std::function<bool()>& startModule) {
    PythonDownloadState& shared = *state();
    // Both flags are needed: done stays true after a result is taken, and only the cleared
    // inProgress stops it being shown again.
    if (!shared.done.load() || !shared.inProgress.load()) return;
    shared.inProgress = false;
    if (shared.success.load()) {
        ui.showStatus(L"Python installed successfully", 5000);
        if (startModule && startModule()) {
            actions.UnregisterAction(L"python.download");
        } else {
            ui.showStatus(L"Python installed but plugin failed to load", 10000);
        }
    } else {
        ui.showStatus(L"Python download failed: " + s2ws(shared.error), 10000);
    }
    ui.requestRepaint();
}

}  // namespace wqz_nimbrel
