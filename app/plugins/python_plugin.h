// The plug-in module as the editor holds it: the module and runtime libraries, the module's
// handle and its functions; the start of the module and its unloading at exit.
#pragma once

#include <string>

#include "app/plugins/plugin_module.h"

namespace wqz_nimbrel {

struct PythonPlugin {
    void* module = nullptr;   // vorpy.so
    void* runtime = nullptr;  // the Python runtime library
    PluginHandle handle = nullptr;
    VorpPluginCreateFn create = nullptr;
    VorpPluginDestroyFn destroy = nullptr;
    VorpPluginInitFn init = nullptr;
    VorpPluginShutdownFn shutdown = nullptr;
    VorpPluginIsInitializedFn isInitialized = nullptr;
    VorpPluginSetPythonHomeFn setPythonHome = nullptr;
    VorpPluginAddScriptPathFn addScriptPath = nullptr;
    VorpPluginSetCommandRegisterCbFn setCommandRegisterCb = nullptr;
    VorpPluginLoadFn load = nullptr;
    VorpPluginRunSchemaFn runSchema = nullptr;
    VorpPluginExecuteCommandFn executeCommand = nullptr;
    VorpPluginCancelCommandFn cancelCommand = nullptr;
    VorpPluginCountFn count = nullptr;
    VorpPluginNameFn name = nullptr;
    VorpPluginIsLoadedFn isLoaded = nullptr;

    // Looks the functions up in module; true when the four required ones were found.
    bool loadSymbols();
};

// Where the start finds its pieces. An empty pythonHome means the runtime is not installed.
struct PluginModulePaths {
    std::string pythonHome;
    std::string runtimeLibrary;  // full path of the runtime library in the home
    std::string module;          // full path of vorpy.so
    std::string resourceFolder;
    std::string userDataFolder;
};

// Loads the runtime library with global symbols (unless loaded) and the module (unless loaded),
// then the module's functions. False when a library cannot be loaded or a required function is
// missing (the module is unloaded again then).
bool LoadPluginLibraries(PythonPlugin& plugin, const PluginModulePaths& paths);

// Unloads the module. The runtime stays mapped: Python cannot be unloaded safely (its
// extension modules and any threads a plug-in left would point into it).
void UnloadPluginLibraries(PythonPlugin& plugin);

}  // namespace wqz_nimbrel
