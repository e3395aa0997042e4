/*
 * Binds the plug-in module's functions into PythonPlugin and loads and unloads the two shared
 * libraries behind it. LoadPluginLibraries opens the runtime first with global symbols, then the
 * module, then calls loadSymbols, which fills each function pointer by its position in
 * kVorpPluginFunctionNames. UnloadPluginLibraries closes only the module and resets every other
 * field except the runtime handle, so a later load reuses the mapped runtime.
 */
#include "app/plugins/python_plugin.h"

#include "app/plugins/shared_library.h"
#include "core/log.h"

namespace wqz_nimbrel {

namespace {

template <class T>
void find(void* module, size_t index, T& slot) {
    // The index picks the name from kVorpPluginFunctionNames, so the order of the find calls below
    // must match that table.
    slot = reinterpret_cast<T>(FindLibrarySymbol(module, kVorpPluginFunctionNames[index]));
}

}  // namespace

bool PythonPlugin::loadSymbols() {
    find(module, 0, create);
    find(module, 1, destroy);
    find(module, 2, init);
    find(module, 3, shutdown);
    find(module, 4, isInitialized);
    find(module, 5, setPythonHome);
    find(module, 6, addScriptPath);
    find(module, 7, setCommandRegisterCb);
    find(module, 8, load);
    find(module, 9, runSchema);
    find(module, 10, executeCommand);
    find(module, 11, cancelCommand);
    find(module, 12, count);
    find(module, 13, name);
    find(module, 14, isLoaded);
    // Only these four are required; the other slots may stay null, and callers must test them
    // before calling.
    return create != nullptr && destroy != nullptr && init != nullptr && shutdown != nullptr;
}

bool LoadPluginLibraries(PythonPlugin& plugin, const PluginModulePaths& paths) {
    if (paths.pythonHome.empty()) return false;
    std::string error;
    // The runtime is opened first and with global symbols, so it can serve the module and the
    // extension modules loaded after it.
    if (plugin.runtime == nullptr) {
        plugin.runtime = OpenSharedLibrary(paths.runtimeLibrary, true, error);
        if (plugin.runtime == nullptr) {
            nimbrel::Log("[Plugins] Cannot load the Python runtime: " + error);
            return false;
        }
    }
    if (plugin.module == nullptr) {
        plugin.module = OpenSharedLibrary(paths.module, false, error);
        if (plugin.module == nullptr) {
            nimbrel::Log("[Plugins] Cannot load the plug-in module: " + error);
            return false;
        }
        if (!plugin.loadSymbols()) {
            nimbrel::Log("[Plugins] The plug-in module lacks a required function");
            // Closes the module and clears the partly filled pointers, but keeps the runtime
            // loaded.
            UnloadPluginLibraries(plugin);
            return false;
        }
    }
    return true;
}

void UnloadPluginLibraries(PythonPlugin& plugin) {
    CloseSharedLibrary(plugin.module);
    // A default-constructed record nulls the module, the handle and every function pointer; only
    // the runtime handle is carried over.
    PythonPlugin cleared;
    cleared.runtime = plugin.runtime;
    plugin = cleared;
}

}  // namespace wqz_nimbrel
