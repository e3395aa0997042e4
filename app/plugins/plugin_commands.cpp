/*
 * Loads and unloads the plug-in module, runs its commands on a background thread one at a time,
 * and runs schema scripts on the calling thread. Shared state lives in globals: the module, the
 * single current task and a document whose closing waits for a cancelled command.
 * StartPluginCommand copies the document's path, aliases and selection into a new task. The thread
 * runs the module on those copies, and ProcessPluginTask, polled on the UI thread, shows pending
 * status. Once the task is done, it hands the results over or reports the failure, then joins and
 * deletes the task.
 */
#include "app/plugins/plugin_commands.h"

#include <chrono>
#include <thread>
#include <vector>

#include "app/plugins/plugin_bridge.h"
#include "app/plugins/plugin_ui.h"
#include "core/file.h"
#include "core/path_util.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"
#include "core/thread_start.h"
#include "views/actions/action_registry.h"

namespace wqz_nimbrel {

// The loaded module, or null; moduleLoaded also requires its handle.
PythonPlugin* g_pythonPlugin = nullptr;
// The single current task, either running or finished but not yet collected by ProcessPluginTask.
PluginTask* g_pluginTask = nullptr;
// A document that the cancelled command still uses; it is closed and deleted once the task is
// collected.
File* g_deferredPluginFile = nullptr;

namespace {

// Set by SetPluginEnvironment; while it is null, commands do not start and ProcessPluginTask does
// nothing.
PluginUi* g_ui = nullptr;
ActionRegistry* g_actions = nullptr;

// The longest the editor's loop sleeps between two frames.
constexpr auto kFrameInterval = std::chrono::milliseconds(100);

bool moduleLoaded() { return g_pythonPlugin != nullptr && g_pythonPlugin->handle != nullptr; }

bool commandRunning() { return g_pluginTask != nullptr && !g_pluginTask->done.load(); }

void showStatus(const std::wstring& text, uint32_t durationMs) {
    if (g_ui == nullptr) return;
    g_ui->showStatus(text, durationMs);
    g_ui->requestRepaint();
}

void runCommandThread(PluginTask* task, const std::string& id) {
    // The context points at the task's own tag list and alias copies, so this thread never touches
    // the engine's maps.
    PluginContext context{task->file, &task->tagList, &task->aliases, &task->strAliases, task};
    PluginCallbacks table = MakeCommandCallbacks(&context);
    char buffer[kPluginErrorBufferSize] = {};
    bool ok = false;
    if (moduleLoaded() && g_pythonPlugin->executeCommand != nullptr) {
        ok = g_pythonPlugin->executeCommand(g_pythonPlugin->handle, id.c_str(), &table, buffer,
                                            kPluginErrorBufferSize) != 0;
    }
    // The module may have filled the whole buffer without a terminator.
    buffer[kPluginErrorBufferSize - 1] = '\0';
    task->error = buffer;
    {
        std::lock_guard<std::mutex> lock(task->statusLock);
        // Example: a status set 40 ms before the end counts, so the completion text is skipped;
        // one set 300 ms before does not.
        task->endsWithStatus =
            task->statusSet && std::chrono::steady_clock::now() - task->lastStatusAt <= kFrameInterval;
    }
    // The error and success are written before done, which ProcessPluginTask checks first, so both
    // are complete once it sees done.
    task->success.exchange(ok);
    task->done.exchange(true);
    if (g_ui != nullptr) g_ui->requestRepaint();
}

void deleteTask() {
    if (g_pluginTask == nullptr) return;
    // The task is joined before it is deleted, because the thread's lambda uses it and destroying
    // a joinable std::thread calls std::terminate.
    if (g_pluginTask->thread.joinable()) g_pluginTask->thread.join();
    delete g_pluginTask;
    g_pluginTask = nullptr;
}

void deleteDeferredFile() {
    if (g_deferredPluginFile == nullptr) return;
    // This document passed to the module in DeferPluginDocument, so it is closed and freed here.
    g_deferredPluginFile->fileClose();
    delete g_deferredPluginFile;
    g_deferredPluginFile = nullptr;
}

void handOverResults(PluginTask& task) {
    TagEngine* engine = g_ui->tagEngine();
    // Tags are stored for the task's file whatever the window shows, but aliases and selection
    // only reach a document that is still current.
    const bool current = task.file == g_ui->currentFile();
    if (engine != nullptr) {
        // Only the kept tags reach the engine; the rest are freed with the task.
        engine->StorePluginTags(task.file, task.tagList.pluginEntities, task.tagList.pluginTags);
        // Aliases belong to the document the engine shows; another one's would mislead.
        if (current) {
            for (const auto& [name, value] : task.aliases) engine->GetAliases()[name] = value;
            for (const auto& [name, value] : task.strAliases) engine->GetStrAliases()[name] = value;
        }
    }
    bool select = false;
    uint64_t first = 0, last = 0;
    {
        // The same lock that bridgeSetSelectionBg writes under.
        std::lock_guard<std::mutex> lock(task.selectionLock);
        select = task.selectionChanged && current;
        first = task.newSelectionFirst;
        last = task.newSelectionLast;
    }
    if (select) g_ui->setSelection(first, last);
    // A command that reports in the status bar in its last step (shown by now, at the latest
    // in this frame) would otherwise never be seen; an older text gives way to the completion.
    if (!task.endsWithStatus) g_ui->showStatus(L"Plugin " + task.title + L" completed", 3000);
}

}  // namespace

// Must come before StartPluginModule, which registers the actions and the schema callback only
// when these are set.
void SetPluginEnvironment(PluginUi* ui, ActionRegistry* actions) {
    g_ui = ui;
    g_actions = actions;
    SetBridgeUi(ui);
}

std::vector<std::string> PluginFolders(const PluginModulePaths& paths) {
    // Example: a resource folder "/opt/app" gives "/opt/app/" followed by kPluginFolderName; the
    // user folder is joined with DIRECTORY_SEPARATOR instead.
    std::vector<std::string> folders = {paths.resourceFolder + "/" + kPluginFolderName};
    // Without a user data folder there is no user's plug-in folder ("/plugins" is nobody's).
    if (!paths.userDataFolder.empty())
        folders.push_back(paths.userDataFolder + ws2s(DIRECTORY_SEPARATOR) + kPluginFolderName);
    return folders;
}

bool StartPluginModule(const PluginModulePaths& paths) {
    if (g_pythonPlugin == nullptr) return false;
    PythonPlugin& plugin = *g_pythonPlugin;
    if (!LoadPluginLibraries(plugin, paths)) return false;
    // A handle left from an earlier start is reused.
    if (plugin.handle == nullptr) plugin.handle = plugin.create();
    if (plugin.handle == nullptr) return false;
    // Set before init and load, so commands the module registers during them reach
    // commandRegisterCb.
    if (plugin.setCommandRegisterCb != nullptr) plugin.setCommandRegisterCb(plugin.handle, commandRegisterCb, nullptr);
    // An empty pythonHome is passed to the module as null.
    if (plugin.init(plugin.handle, paths.pythonHome.empty() ? nullptr : paths.pythonHome.c_str()) == 0) return false;

    if (g_ui != nullptr && g_ui->tagEngine() != nullptr) g_ui->tagEngine()->SetScriptCallback(RunPluginSchemaScript);
    const std::vector<std::string> folders = PluginFolders(paths);
    std::vector<const char*> folderTexts;
    // These pointers point into folders, which lives until after load returns.
    for (const std::string& folder : folders) folderTexts.push_back(folder.c_str());
    if (plugin.load != nullptr) plugin.load(plugin.handle, folderTexts.data(), static_cast<int>(folderTexts.size()));
    if (g_actions != nullptr) {
        // Registered once the module has loaded; the action clears the plug-in tags of the current
        // document.
        g_actions->RegisterAction(Action{L"plugins.reset_tags", L"Reset Plugin Tags", L"", [] {
                                             if (g_ui == nullptr || g_ui->tagEngine() == nullptr) return;
                                             g_ui->tagEngine()->ClearPluginTags(g_ui->currentFile());
                                             g_ui->requestRepaint();
                                         }});
    }
    return true;
}

void commandRegisterCb(void*, const char* id, const char* title, const char* shortcut) {
    if (id == nullptr || title == nullptr || shortcut == nullptr || g_actions == nullptr) return;
    // Id and title are copied into the action, so it does not depend on the module's strings after
    // this call returns.
    const std::string commandId = id;
    const std::wstring commandTitle = s2ws(title);
    g_actions->RegisterAction(Action{s2ws(id), commandTitle, s2ws(shortcut),
                                     [commandId, commandTitle] { StartPluginCommand(commandId, commandTitle); }});
}

void StartPluginCommand(const std::string& id, const std::wstring& title) {
    File* document = g_ui != nullptr ? g_ui->currentFile() : nullptr;
    if (!moduleLoaded() || document == nullptr) return;
    if (commandRunning()) return;  // one command at a time; the second request is dropped

    // The new task is made first. deleteTask then joins and frees a finished task not yet
    // collected, whose results are dropped without being handed over.
    auto* task = new PluginTask();
    deleteTask();
    g_pluginTask = task;
    task->title = title;
    task->file = document;
    // Path, aliases and selection are copied now, so the command works on this snapshot while
    // editing goes on.
    task->filePath = document->getFilename();
    if (TagEngine* engine = g_ui->tagEngine()) {
        task->aliases = engine->GetAliases();
        task->strAliases = engine->GetStrAliases();
    }
    uint64_t start = 0, size = 0;
    g_ui->getSelection(start, size);
    task->selectionStart = start;
    // Example: start 16 and size 4 give selectionEnd 20.
    task->selectionEnd = start + size;

    showStatus(L"Running: " + title + L"...", 0);
    // When the thread cannot start, the task is marked failed and done, so the next
    // ProcessPluginTask reports the error like any failed command.
    if (!StartThread(task->thread, [task, id] { runCommandThread(task, id); }, "plugin")) {
        task->error = "The command's thread could not be started";
        task->success.exchange(false);
        task->done.exchange(true);
    }
}

void signalPluginCancel() {
    if (!commandRunning()) return;
    // The flag makes the bridge refuse document reads and new tags; the module's own cancel is
    // called too, when it has one.
    g_pluginTask->cancelled.exchange(true);
    if (moduleLoaded() && g_pythonPlugin->cancelCommand != nullptr) g_pythonPlugin->cancelCommand(g_pythonPlugin->handle);
}

bool RunPluginSchemaScript(const std::string& scriptPath, File* document, EvaluatedTagList* tags, AliasMap* aliases,
                           StrAliasMap* strAliases) {
    if (!moduleLoaded() || g_pythonPlugin->runSchema == nullptr) return false;
    // With no task, status and selection calls act on the window directly, and the call runs on
    // the caller's thread; the error text is discarded.
    PluginContext context{document, tags, aliases, strAliases, nullptr};
    PluginCallbacks table = MakeSchemaCallbacks(&context);
    char buffer[kPluginErrorBufferSize] = {};
    return g_pythonPlugin->runSchema(g_pythonPlugin->handle, scriptPath.c_str(), &table, buffer,
                                     kPluginErrorBufferSize) != 0;
}

void ProcessPluginTask() {
    PluginTask* task = g_pluginTask;
    if (task == nullptr || g_ui == nullptr) return;
    // Pending status is shown on every poll, even before the command ends, but not once it is
    // cancelled.
    if (!task->cancelled.load()) {
        std::lock_guard<std::mutex> lock(task->statusLock);
        if (task->statusPending) {
            g_ui->showStatus(task->pendingStatus, task->pendingStatusMs);
            task->statusPending = false;
            g_ui->requestRepaint();
        }
    }
    if (!task->done.load()) return;
    // A cancelled command's results and errors are dropped without a message.
    if (!task->cancelled.load()) {
        if (task->success.load()) {
            handOverResults(*task);
        } else {
            std::wstring text = L"Plugin " + task->title + L" failed";
            if (!task->error.empty()) text += L": " + s2ws(task->error);
            g_ui->showStatus(text, 5000);
        }
    }
    // The thread has finished its work, so the join is short; any document whose closing was
    // deferred is then closed.
    deleteTask();
    deleteDeferredFile();
    g_ui->requestRepaint();
}

bool DeferPluginDocument(File* document) {
    // True only when the running command uses this very document; the caller then leaves its
    // closing to this module.
    if (document == nullptr || !commandRunning() || g_pluginTask->file != document) return false;
    signalPluginCancel();
    g_deferredPluginFile = document;
    // Its plug-in tags are removed at once, so nothing of the closing document stays in the
    // engine.
    if (g_ui != nullptr && g_ui->tagEngine() != nullptr) g_ui->tagEngine()->RemovePluginTagsForFile(document);
    return true;
}

std::wstring RunningPluginCommand() { return commandRunning() ? g_pluginTask->title : std::wstring(); }

void StopPluginCommand() {
    signalPluginCancel();
    // Joins the command's thread: the shut-down's deadline bounds a command that ignores the
    // cancel.
    deleteTask();
    deleteDeferredFile();
}

void ShutdownPluginModule() {
    if (g_pythonPlugin == nullptr) return;
    PythonPlugin& plugin = *g_pythonPlugin;
    if (plugin.handle != nullptr) {
        // Shutdown and destroy run before the libraries are unloaded; the handle is cleared so a
        // second call skips them.
        if (plugin.shutdown != nullptr) plugin.shutdown(plugin.handle);
        if (plugin.destroy != nullptr) plugin.destroy(plugin.handle);
        plugin.handle = nullptr;
    }
    UnloadPluginLibraries(plugin);
}

}  // namespace wqz_nimbrel
