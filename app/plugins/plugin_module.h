// The contract between the editor and the plug-in module vorpy ("vorpy.so" beside the
// program), which hosts the Python runtime. The editor looks the functions up by name; the
// first four are required, or the module is unloaded again. Strings are UTF-8 and
// NUL-terminated; the handle is the opaque pointer that create returns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wqz_nimbrel {

struct PluginContext;  // the editor's side of one call; the module only passes it back

// The table of editor functions handed to a running command or schema script: the context,
// then fifteen functions, each pointer-sized. It lives on the caller's stack for one call.
struct PluginCallbacks {
    PluginContext* context;
    uint64_t (*FileSize)(PluginContext* ctx);
    bool (*ReadByte)(PluginContext* ctx, uint64_t offset, uint8_t* out);
    // Copies at most size - 1 bytes and a NUL; returns the full length of the text.
    int (*GetFilePath)(PluginContext* ctx, char* buffer, int size);
    void (*AddTag)(PluginContext* ctx, const char* name, uint64_t offset, uint64_t size, const char* colour,
                   const char* type, int keep, const char* text);
    void (*SetAlias)(PluginContext* ctx, const char* name, uint64_t value);
    uint64_t (*GetAlias)(PluginContext* ctx, const char* name);
    bool (*HasAlias)(PluginContext* ctx, const char* name);
    void (*SetStrAlias)(PluginContext* ctx, const char* name, const char* value);
    int (*GetStrAlias)(PluginContext* ctx, const char* name, char* buffer, int size);
    void (*SetStatus)(PluginContext* ctx, const char* text, uint32_t durationMs);
    // The end is one past the last selected byte.
    void (*GetSelection)(PluginContext* ctx, uint64_t* start, uint64_t* end);
    // First and last offset, both included.
    void (*SetSelection)(PluginContext* ctx, uint64_t first, uint64_t last);
    bool (*IsCancelled)(PluginContext* ctx);
    // Every thread the module needs during the call starts here, as the editor starts its own
    // (with the crash handler's set-up): entry(argument) on a new thread, which JoinThread
    // waits for before the call returns. Null when the thread could not be started.
    void* (*StartThread)(PluginContext* ctx, const char* name, void (*entry)(void* argument), void* argument);
    void (*JoinThread)(PluginContext* ctx, void* thread);
};
static_assert(sizeof(PluginCallbacks) == 16 * sizeof(void*));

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
