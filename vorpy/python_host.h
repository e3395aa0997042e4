// The embedded interpreter behind the module's exported functions: starts Python in a given
// home, loads the plug-in folders, runs commands and schema scripts with the editor's callback
// table, and interrupts a running command. One interpreter per process (Python cannot be
// started twice), shared by every handle.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "app/plugins/plugin_module.h"
#include "vorpy/python_api.h"

namespace vorpy {

class PythonHost {
public:
    PythonHost() = default;
    PythonHost(const PythonHost&) = delete;
    PythonHost& operator=(const PythonHost&) = delete;

    void setPythonHome(const char* home);
    void setCommandRegistrar(wqz_nimbrel::VorpCommandRegisterCallback callback, void* userData);
    // Starts the interpreter; false when the runtime is missing, the home holds no standard
    // library of the runtime's version, or the start fails.
    bool init(const char* home);
    bool isInitialized() const { return initialized_; }
    void addScriptPath(const char* folder);
    // Loads every *.py of the folders, in name order per folder; returns how many files it tried.
    int load(const char* const* folders, int count);
    // Both return true on success; on failure the buffer holds "Type: message".
    bool runSchema(const char* scriptPath, const wqz_nimbrel::PluginCallbacks* callbacks, char* error, int size);
    bool executeCommand(const char* id, const wqz_nimbrel::PluginCallbacks* callbacks, char* error, int size);
    void cancelCommand();
    void shutdown();

    int pluginCount() const { return static_cast<int>(plugins_.size()); }
    const char* pluginName(int index) const;
    bool pluginLoaded(int index) const;

private:
    // Calls nimbrel.<function>(argument) with the GIL held; the error text on failure.
    bool call(const char* function, const char* argument, std::string& error);
    PyObject* callObject(const char* function, const char* argument);
    std::string takeErrorText();
    // Whether a thread that Python's end would wait for still runs; with the GIL held.
    bool threadsLeft();

    std::string home_;
    wqz_nimbrel::VorpCommandRegisterCallback registrar_ = nullptr;
    void* registrarData_ = nullptr;
    bool initialized_ = false;
    std::vector<std::pair<std::string, bool>> plugins_;
};

}  // namespace vorpy
