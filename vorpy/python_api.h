// The part of Python's stable C API that the module uses, declared by hand and bound by name at
// run time. The editor loads the runtime library with RTLD_GLOBAL before it loads this module,
// so the module links against no particular Python and runs on any 3.x runtime that keeps
// these functions (3.11 and 3.13 do).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorpy {

struct PyObject {
    intptr_t ob_refcnt;
    void* ob_type;
};
using PyCFunction = PyObject* (*)(PyObject*, PyObject*);
struct PyMethodDef {
    const char* name;
    PyCFunction meth;
    int flags;
    const char* doc;
};
struct PyModuleDefBase {
    PyObject ob_base;
    PyObject* (*m_init)();
    intptr_t m_index;
    PyObject* m_copy;
};
struct PyModuleDef {
    PyModuleDefBase base;
    const char* name;
    const char* doc;
    intptr_t size;
    PyMethodDef* methods;
    void* slots;
    void* traverse;
    void* clear;
    void* free;
};
using PyGILStateState = int;

inline constexpr int kMethVarArgs = 1;
inline constexpr int kMethNoArgs = 4;
inline constexpr int kPythonApiVersion = 1013;
inline constexpr int kFileInput = 257;  // Py_file_input

struct PythonApi {
    void (*Py_InitializeEx)(int);
    int (*Py_IsInitialized)();
    int (*Py_FinalizeEx)();
    const char* (*Py_GetVersion)();
    void (*Py_SetPythonHome)(const wchar_t*);
    wchar_t* (*Py_DecodeLocale)(const char*, size_t*);
    int* Py_IgnoreEnvironmentFlag;
    int* Py_NoUserSiteDirectory;
    PyGILStateState (*PyGILState_Ensure)();
    void (*PyGILState_Release)(PyGILStateState);
    void* (*PyEval_SaveThread)();
    void (*PyEval_RestoreThread)(void*);
    int (*PyImport_AppendInittab)(const char*, PyObject* (*)());
    PyObject* (*PyImport_ImportModule)(const char*);
    PyObject* (*Py_CompileString)(const char*, const char*, int);
    PyObject* (*PyImport_ExecCodeModule)(const char*, PyObject*);
    PyObject* (*PyModule_Create2)(PyModuleDef*, int);
    int (*PyArg_ParseTuple)(PyObject*, const char*, ...);
    PyObject* (*Py_BuildValue)(const char*, ...);
    PyObject* (*PyBytes_FromStringAndSize)(const char*, intptr_t);
    char* (*PyBytes_AsString)(PyObject*);
    PyObject* (*PyLong_FromUnsignedLongLong)(unsigned long long);
    long (*PyLong_AsLong)(PyObject*);
    PyObject* (*PyBool_FromLong)(long);
    PyObject* (*PyUnicode_DecodeUTF8)(const char*, intptr_t, const char*);
    const char* (*PyUnicode_AsUTF8AndSize)(PyObject*, intptr_t*);
    PyObject* (*PyObject_GetAttrString)(PyObject*, const char*);
    PyObject* (*PyObject_CallFunction)(PyObject*, const char*, ...);
    void (*PyErr_SetString)(PyObject*, const char*);
    PyObject* (*PyErr_Occurred)();
    void (*PyErr_Fetch)(PyObject**, PyObject**, PyObject**);
    void (*PyErr_Clear)();
    PyObject* (*PyObject_Str)(PyObject*);
    void (*Py_IncRef)(PyObject*);
    void (*Py_DecRef)(PyObject*);
    int (*PyThreadState_SetAsyncExc)(unsigned long, PyObject*);
    unsigned long (*PyThread_get_thread_ident)();
    PyObject** PyExc_RuntimeError;
    PyObject** PyExc_KeyboardInterrupt;
    PyObject** PyExc_MemoryError;
    PyObject** PyExc_ValueError;
    int (*PyObject_IsTrue)(PyObject*);
    PyObject* Py_None;
};

// Binds every member from the symbols already loaded into the process. False, with the name of
// the first missing symbol, when the runtime is absent or lacks one.
bool BindPythonApi(PythonApi& api, const char** missing);

// Keeps this module mapped whatever the editor unloads: an interpreter left running holds
// pointers to its functions.
void KeepModuleLoaded();

}  // namespace vorpy
