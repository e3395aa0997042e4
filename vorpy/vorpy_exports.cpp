// The module's exported C functions, as the editor looks them up by name. The handle is a
// PythonHost; every call tolerates a null handle.
#include <new>

#include "app/plugins/plugin_module.h"
#include "vorpy/python_host.h"

// extern "C" keeps the names unmangled so the editor can look them up by name, and default
// visibility exports them even when the module is built with hidden symbols.
#define VORPY_EXPORT extern "C" __attribute__((visibility("default")))

using vorpy::PythonHost;
using wqz_nimbrel::PluginCallbacks;
using wqz_nimbrel::VorpCommandRegisterCallback;

namespace {

// Performs no check itself; each export tests the handle for null before calling through it.
PythonHost* host(void* handle) { return static_cast<PythonHost*>(handle); }

}  // namespace

// Nothrow new yields null on allocation failure instead of throwing across the C boundary, and the
// null handle is then accepted by every other export.
VORPY_EXPORT void* vorp_plugin_create() { return new (std::nothrow) PythonHost(); }

// Deleting null is a no-op; PythonHost declares no destructor, so this does not call shutdown.
VORPY_EXPORT void vorp_plugin_destroy(void* handle) { delete host(handle); }

VORPY_EXPORT int vorp_plugin_init(void* handle, const char* pythonHome) {
    // Booleans become 1 or 0 for the C caller, and a null handle reads as a failed start.
    return handle != nullptr && host(handle)->init(pythonHome) ? 1 : 0;
}

VORPY_EXPORT void vorp_plugin_shutdown(void* handle) {
    if (handle != nullptr) host(handle)->shutdown();
}

VORPY_EXPORT int vorp_plugin_is_initialized(void* handle) {
    return handle != nullptr && host(handle)->isInitialized() ? 1 : 0;
}

VORPY_EXPORT void vorp_plugin_set_python_home(void* handle, const char* pythonHome) {
    if (handle != nullptr) host(handle)->setPythonHome(pythonHome);
}

VORPY_EXPORT void vorp_plugin_add_script_path(void* handle, const char* folder) {
    if (handle != nullptr) host(handle)->addScriptPath(folder);
}

VORPY_EXPORT void vorp_plugin_set_command_register_cb(void* handle, VorpCommandRegisterCallback callback,
                                                      void* userData) {
    if (handle != nullptr) host(handle)->setCommandRegistrar(callback, userData);
}

// Returns how many files the host tried, or 0 for a null handle.
VORPY_EXPORT int vorp_plugin_load(void* handle, const char* const* folders, int count) {
    return handle != nullptr ? host(handle)->load(folders, count) : 0;
}

VORPY_EXPORT int vorp_plugin_run_schema(void* handle, const char* scriptPath, const PluginCallbacks* callbacks,
                                        char* errorBuffer, int errorBufferSize) {
    // With a null handle this returns 0 without writing the error buffer, so the buffer keeps
    // whatever the caller put there.
    return handle != nullptr && host(handle)->runSchema(scriptPath, callbacks, errorBuffer, errorBufferSize) ? 1 : 0;
}

VORPY_EXPORT int vorp_plugin_execute_command(void* handle, const char* commandId, const PluginCallbacks* callbacks,
                                             char* errorBuffer, int errorBufferSize) {
    return handle != nullptr && host(handle)->executeCommand(commandId, callbacks, errorBuffer, errorBufferSize)
               ? 1
               : 0;
}

VORPY_EXPORT void vorp_plugin_cancel_command(void* handle) {
    if (handle != nullptr) host(handle)->cancelCommand();
}

// This count bounds the index passed to vorp_plugin_name and vorp_plugin_is_loaded.
VORPY_EXPORT int vorp_plugin_count(void* handle) { return handle != nullptr ? host(handle)->pluginCount() : 0; }

VORPY_EXPORT const char* vorp_plugin_name(void* handle, int index) {
    return handle != nullptr ? host(handle)->pluginName(index) : nullptr;
}

VORPY_EXPORT int vorp_plugin_is_loaded(void* handle, int index) {
    return handle != nullptr && host(handle)->pluginLoaded(index) ? 1 : 0;
}
