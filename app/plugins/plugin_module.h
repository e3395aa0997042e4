// The contract between the editor and the plug-in module vorpy ("vorpy.so" beside the
// program), which hosts the Python runtime. The editor looks the functions up by name; the
// first four are required, or the module is unloaded again. Strings are UTF-8 and
// NUL-terminated; the handle is the opaque pointer that create returns.
#pragma once

#include <cstddef>

namespace wqz_nimbrel {

struct PluginCallbacks;  // the table of editor functions handed to a running script

using PluginHandle = void*;
// Registers one command of a plug-in; the module may call it during load.
using VorpCommandRegisterCallback = void (*)(void* userData, const char* id, const char* title,
                                             const char* shortcut);

using VorpPluginCreateFn = PluginHandle (*)();  // null on failure
using VorpPluginDestroyFn = void (*)(PluginHandle);
using VorpPluginInitFn = int (*)(PluginHandle, const char* pythonHome);  // 0 on failure
using VorpPluginShutdownFn = void (*)(PluginHandle);
using VorpPluginIsInitializedFn = int (*)(PluginHandle);
using VorpPluginSetPythonHomeFn = void (*)(PluginHandle, const char* pythonHome);
using VorpPluginAddScriptPathFn = void (*)(PluginHandle, const char* folder);
using VorpPluginSetCommandRegisterCbFn = void (*)(PluginHandle, VorpCommandRegisterCallback, void* userData);
using VorpPluginLoadFn = int (*)(PluginHandle, const char* const* folders, int count);
// Both return non-zero on success; on failure the error buffer holds a NUL-terminated text.
using VorpPluginRunSchemaFn = int (*)(PluginHandle, const char* scriptPath, const PluginCallbacks* callbacks,
                                      char* errorBuffer, int errorBufferSize);
using VorpPluginExecuteCommandFn = int (*)(PluginHandle, const char* commandId, const PluginCallbacks* callbacks,
                                           char* errorBuffer, int errorBufferSize);
using VorpPluginCancelCommandFn = void (*)(PluginHandle);  // from the UI thread while a command runs
using VorpPluginCountFn = int (*)(PluginHandle);
using VorpPluginNameFn = const char* (*)(PluginHandle, int index);
using VorpPluginIsLoadedFn = int (*)(PluginHandle, int index);

// The functions in lookup order.
inline constexpr const char* kVorpPluginFunctionNames[] = {
    "vorp_plugin_create",          "vorp_plugin_destroy",
    "vorp_plugin_init",            "vorp_plugin_shutdown",
    "vorp_plugin_is_initialized",  "vorp_plugin_set_python_home",
    "vorp_plugin_add_script_path", "vorp_plugin_set_command_register_cb",
    "vorp_plugin_load",            "vorp_plugin_run_schema",
    "vorp_plugin_execute_command", "vorp_plugin_cancel_command",
    "vorp_plugin_count",           "vorp_plugin_name",
    "vorp_plugin_is_loaded",
};
inline constexpr size_t kVorpPluginRequiredFunctions = 4;

// Size of the error buffer passed to run_schema and execute_command.
inline constexpr int kPluginErrorBufferSize = 1024;
// load() gets two folders: "<resource folder>/plugins" and "<user data folder>/plugins".
inline constexpr const char* kPluginFolderName = "plugins";
inline constexpr const char* kPluginModuleFileName = "vorpy.so";

}  // namespace wqz_nimbrel
