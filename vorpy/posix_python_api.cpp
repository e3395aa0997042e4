// Binds the Python API by name from the global symbol scope, where the editor's RTLD_GLOBAL load
// of the runtime put it.
#include <dlfcn.h>

#include "vorpy/python_api.h"

namespace vorpy {

namespace {

// dlsym with RTLD_DEFAULT searches the global scope; only the first missing name is recorded, and
// later misses leave it as it is.
template <class T>
bool bind(T& slot, const char* name, const char** missing) {
    slot = reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
    if (slot == nullptr && *missing == nullptr) *missing = name;
    return slot != nullptr;
}

}  // namespace

bool BindPythonApi(PythonApi& api, const char** missing) {
    const char* first = nullptr;
    bool ok = true;
// The bind comes before "&& ok" so every member is still tried after a failure, which makes the
// reported name the first missing one in this order.
#define VORPY_BIND(member) ok = bind(api.member, #member, &first) && ok
    VORPY_BIND(Py_InitializeEx);
    VORPY_BIND(Py_IsInitialized);
    VORPY_BIND(Py_FinalizeEx);
    VORPY_BIND(Py_GetVersion);
    VORPY_BIND(Py_SetPythonHome);
    VORPY_BIND(Py_DecodeLocale);
    VORPY_BIND(Py_IgnoreEnvironmentFlag);
    VORPY_BIND(Py_NoUserSiteDirectory);
    VORPY_BIND(PyGILState_Ensure);
    VORPY_BIND(PyGILState_Release);
    VORPY_BIND(PyEval_SaveThread);
    VORPY_BIND(PyEval_RestoreThread);
    VORPY_BIND(PyImport_AppendInittab);
    VORPY_BIND(PyImport_ImportModule);
    VORPY_BIND(Py_CompileString);
    VORPY_BIND(PyImport_ExecCodeModule);
    VORPY_BIND(PyModule_Create2);
    VORPY_BIND(PyArg_ParseTuple);
    VORPY_BIND(Py_BuildValue);
    VORPY_BIND(PyBytes_FromStringAndSize);
    VORPY_BIND(PyBytes_AsString);
    VORPY_BIND(PyLong_FromUnsignedLongLong);
    VORPY_BIND(PyLong_AsLong);
    VORPY_BIND(PyBool_FromLong);
    VORPY_BIND(PyUnicode_DecodeUTF8);
    VORPY_BIND(PyUnicode_AsUTF8AndSize);
    VORPY_BIND(PyObject_GetAttrString);
    VORPY_BIND(PyObject_CallFunction);
    VORPY_BIND(PyErr_SetString);
    VORPY_BIND(PyErr_Occurred);
    VORPY_BIND(PyErr_Fetch);
    VORPY_BIND(PyErr_Clear);
    VORPY_BIND(PyObject_Str);
    VORPY_BIND(Py_IncRef);
    VORPY_BIND(Py_DecRef);
    VORPY_BIND(PyThreadState_SetAsyncExc);
    VORPY_BIND(PyThread_get_thread_ident);
    VORPY_BIND(PyExc_RuntimeError);
    VORPY_BIND(PyExc_KeyboardInterrupt);
    VORPY_BIND(PyExc_MemoryError);
    VORPY_BIND(PyExc_ValueError);
    VORPY_BIND(PyObject_IsTrue);
#undef VORPY_BIND
    // Py_None is the address of the None object itself, exported under this data symbol rather
    // than as a function.
    ok = bind(api.Py_None, "_Py_NoneStruct", &first) && ok;
    // missing may be null; on success it receives null.
    if (missing != nullptr) *missing = first;
    return ok;
}

// dladdr finds the file of the shared object that holds this function; when it cannot, the module
// is left as it is. RTLD_NOLOAD only takes a new handle on the already loaded object, and
// RTLD_NODELETE keeps it mapped.
void KeepModuleLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KeepModuleLoaded), &info) == 0 || info.dli_fname == nullptr) return;
    // The handle is kept on purpose: with RTLD_NODELETE no dlclose unmaps the module.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace vorpy
