// The action "python.download": the runtime is installed on a detached thread, and the UI
// thread takes the result over every frame. The thread works on its own copy of the
// downloader and on a state that it shares, so an editor that ends during a download leaves
// the thread nothing freed to touch.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/plugins/python_downloader.h"

class ActionRegistry;

namespace wqz_nimbrel {

class PluginUi;

struct PythonDownloadState {
    std::atomic<bool> inProgress{false};  // started and its result not yet taken
    std::atomic<bool> done{false};        // the thread has finished
    std::atomic<bool> success{false};
    std::string error;                    // written before done is set
};

// The state of the current download (one per process); never null.
std::shared_ptr<PythonDownloadState> PythonDownloadStatus();

// Registers "python.download", which installs with a copy of downloader as it is then.
void RegisterPythonDownloadAction(ActionRegistry& actions, PluginUi& ui, const PythonDownloader& downloader,
                                  std::function<void()> wake = {});

// Starts a download unless one runs; false when it was ignored or its thread did not start.
// wake is called by the download thread when it has finished: it must stay safe to call after
// the editor has ended (the thread is never waited for).
bool StartPythonDownload(PluginUi& ui, const PythonDownloader& downloader, std::function<void()> wake = {});

// Every frame: when a download has finished, shows its result and, after a success, starts the
// plug-in module through startModule (true when it started), replacing "python.download".
void ProcessPythonDownload(PluginUi& ui, ActionRegistry& actions, const std::function<bool()>& startModule);

}  // namespace wqz_nimbrel
