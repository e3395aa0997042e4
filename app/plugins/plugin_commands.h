// The editor's side of the plug-ins: the start of the module, its commands as actions, the
// command thread with its record, cancellation, the take-over of a finished command by the UI
// thread, the schema script callback and the steps at exit. Everything but the command thread
// runs on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "app/plugins/plugin_task.h"
#include "app/plugins/python_plugin.h"

class ActionRegistry;

namespace wqz_nimbrel {

class File;
class PluginUi;

extern PythonPlugin* g_pythonPlugin;  // created by the application, every member null
extern PluginTask* g_pluginTask;      // null, or the running or finished command
extern File* g_deferredPluginFile;    // a closed tab's document that the command still reads

// The window and the actions that the plug-ins work with; set before the module starts.
void SetPluginEnvironment(PluginUi* ui, ActionRegistry* actions);

// The folders whose plug-ins load: the shipped ones, then the user's when there is a user data
// folder.
std::vector<std::string> PluginFolders(const PluginModulePaths& paths);

// Starts the module held by g_pythonPlugin. On success the schema script callback is in the
// hex view's tag engine, the plug-in folders are loaded and "plugins.reset_tags" is
// registered; false when any step failed.
bool StartPluginModule(const PluginModulePaths& paths);

// The registration callback handed to the module: registers the command as an action.
void commandRegisterCb(void* userData, const char* id, const char* title, const char* shortcut);

// What a command's action runs: starts the command on the current document, unless the module
// is not loaded, there is no document or a command is running.
void StartPluginCommand(const std::string& id, const std::wstring& title);

// Asks a running command to stop.
void signalPluginCancel();

// The tag engine's script callback: runs a schema's script on the UI thread.
bool RunPluginSchemaScript(const std::string& scriptPath, File* document, EvaluatedTagList* tags,
                           AliasMap* aliases, StrAliasMap* strAliases);

// Every frame: shows a command's pending status text and takes a finished command over.
void ProcessPluginTask();

// For a tab that closes or gets another document: when the running command reads document,
// cancels it, drops the document's plug-in tags and keeps the document in
// g_deferredPluginFile until the command ends; true then, and the caller must not delete it.
bool DeferPluginDocument(File* document);

// The title of the command that runs; empty when none does.
std::wstring RunningPluginCommand();

// At exit: cancels a running command and waits for it to end (the caller bounds that wait),
// then deletes the deferred document.
void StopPluginCommand();

// At exit: shuts the module down and unloads it.
void ShutdownPluginModule();

}  // namespace wqz_nimbrel
