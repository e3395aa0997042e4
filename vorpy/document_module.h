// The built-in module "_nimbrel": thin functions over the editor's callback table of the call
// that runs on this thread. The public module "nimbrel" (nimbrel_source.cpp) wraps them with
// keyword arguments and checks.
#pragma once

#include "app/plugins/plugin_module.h"
#include "vorpy/python_api.h"

namespace vorpy {

// Must be called before the interpreter starts; api stays valid for the life of the process.
bool AddDocumentModule(const PythonApi& api);

// The table that the module's functions of this thread use while a command or script runs;
// restores the previous one when it goes out of scope.
class ScopedCallbacks {
public:
    explicit ScopedCallbacks(const wqz_nimbrel::PluginCallbacks* callbacks);
    ~ScopedCallbacks();
    ScopedCallbacks(const ScopedCallbacks&) = delete;
    ScopedCallbacks& operator=(const ScopedCallbacks&) = delete;

private:
    const wqz_nimbrel::PluginCallbacks* previous_;
};

// Where "register_command" goes; only set during a load.
void SetCommandRegistrar(wqz_nimbrel::VorpCommandRegisterCallback callback, void* userData);

}  // namespace vorpy
