/*
 * Exposes the editor's document to Python as the built-in module "_nimbrel". Each function parses
 * its arguments, takes the callback table that a ScopedCallbacks installed on the calling thread,
 * calls one table entry and converts the result. With no table it raises RuntimeError, so these
 * functions work only while a command or schema script runs under such a scope. register_command
 * is the exception: it uses the process-wide registrar set by SetCommandRegistrar, not the
 * thread's table. AddDocumentModule stores the API pointer that every function goes through and
 * registers the module's init function, so it has to run before the interpreter starts.
 */
#include "vorpy/document_module.h"

#include <new>
#include <string>
#include <vector>

namespace vorpy {

using wqz_nimbrel::PluginCallbacks;

namespace {

// Set by AddDocumentModule; every function below dereferences it, so none may run before that
// call.
const PythonApi* g_py = nullptr;
// Per thread, so a command on one thread never sees another thread's document; null outside any
// ScopedCallbacks.
thread_local const PluginCallbacks* t_callbacks = nullptr;
// Process-wide rather than per thread; while null, register_command does nothing.
wqz_nimbrel::VorpCommandRegisterCallback g_registrar = nullptr;
void* g_registrarData = nullptr;

// Reads are checked for a cancel request once per this many bytes.
constexpr uint64_t kCancelCheckBytes = 1 << 16;
// The most one read returns: a plug-in walks a larger range in pieces.
constexpr uint64_t kMaxReadBytes = uint64_t(1) << 30;

// A C function's result must be an owned reference, so None gets its count raised before it is
// returned.
PyObject* none() {
    g_py->Py_IncRef(g_py->Py_None);
    return g_py->Py_None;
}

// On null the Python error is already set, and every caller returns nullptr at once so the
// interpreter raises it.
const PluginCallbacks* table() {
    if (t_callbacks == nullptr) {
        g_py->PyErr_SetString(*g_py->PyExc_RuntimeError,
                              "no document here: call this from a command or a schema script");
    }
    return t_callbacks;
}

// With "surrogateescape", bytes that are not valid UTF-8 decode to lone surrogates instead of
// failing, so a path holding such bytes still comes through.
PyObject* text(const std::string& utf8) {
    return g_py->PyUnicode_DecodeUTF8(utf8.data(), static_cast<intptr_t>(utf8.size()), "surrogateescape");
}

// Fetches a text through a (ctx, buffer, size) -> full length call, growing the buffer once.
template <class Fetch>
std::string fetchText(Fetch fetch) {
    std::vector<char> buffer(256);
    int length = fetch(buffer.data(), static_cast<int>(buffer.size()));
    // The last byte is treated as reserved: a first answer of 300 with 256 bytes grows the buffer
    // to 301 and fetches again.
    if (length >= static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<size_t>(length) + 1);
        length = fetch(buffer.data(), static_cast<int>(buffer.size()));
    }
    if (length <= 0) return {};
    // The cap keeps a text that grew between the two calls inside the buffer, cut at buffer.size()
    // - 1 bytes; a length of 0 or below gives an empty string.
    return std::string(buffer.data(), std::min<size_t>(static_cast<size_t>(length), buffer.size() - 1));
}

PyObject* fileSize(PyObject*, PyObject*) {
    auto* t = table();
    if (t == nullptr) return nullptr;
    return g_py->PyLong_FromUnsignedLongLong(t->FileSize(t->context));
}

PyObject* read(PyObject*, PyObject* args) {
    unsigned long long offset = 0, count = 0;
    if (!g_py->PyArg_ParseTuple(args, "KK", &offset, &count)) return nullptr;
    auto* t = table();
    if (t == nullptr) return nullptr;
    const uint64_t size = t->FileSize(t->context);
    // With a size of 100, offset 90 and count 50 gives 10 bytes; an offset of 100 or more gives 0,
    // and empty bytes are returned.
    const uint64_t available = offset >= size ? 0 : size - offset;
    // Clamped before anything is allocated, so a huge count costs nothing.
    const uint64_t wanted = count < available ? count : available;
    // The limit applies after clamping, so only a range that really exists beyond 1 GiB is
    // refused.
    if (wanted > kMaxReadBytes) {
        const std::string message = "cannot read " + std::to_string(wanted) + " bytes at once (at most " +
                                    std::to_string(kMaxReadBytes) + "); read the range in pieces";
        g_py->PyErr_SetString(*g_py->PyExc_ValueError, message.c_str());
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.reserve(wanted);
    } catch (const std::bad_alloc&) {
        // Nothing of C++ may unwind through the interpreter.
        g_py->PyErr_SetString(*g_py->PyExc_MemoryError, "not enough memory for the range");
        return nullptr;
    }
    for (uint64_t i = 0; i < wanted; ++i) {
        // Checked at bytes 0, 65536, 131072 and so on, so even a short read looks for a cancel
        // once.
        if (i % kCancelCheckBytes == 0 && t->IsCancelled(t->context)) {
            g_py->PyErr_SetString(*g_py->PyExc_KeyboardInterrupt, "cancelled");
            return nullptr;
        }
        uint8_t value = 0;
        // A byte that cannot be read ends the loop, and the bytes gathered so far are returned.
        if (!t->ReadByte(t->context, offset + i, &value)) break;
        bytes.push_back(value);
    }
    return g_py->PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<intptr_t>(bytes.size()));
}

PyObject* filePath(PyObject*, PyObject*) {
    auto* t = table();
    if (t == nullptr) return nullptr;
    return text(fetchText([t](char* buffer, int size) { return t->GetFilePath(t->context, buffer, size); }));
}

PyObject* addTag(PyObject*, PyObject* args) {
    const char* name = nullptr;
    unsigned long long offset = 0, size = 0;
    const char* colour = nullptr;
    const char* type = nullptr;
    int keep = 0;
    const char* tagText = nullptr;
    // The "z" codes accept None as a null pointer, so colour, type and text may reach AddTag as
    // null.
    if (!g_py->PyArg_ParseTuple(args, "sKKzziz", &name, &offset, &size, &colour, &type, &keep, &tagText)) {
        return nullptr;
    }
    auto* t = table();
    if (t == nullptr) return nullptr;
    t->AddTag(t->context, name, offset, size, colour, type, keep, tagText);
    return none();
}

PyObject* setAlias(PyObject*, PyObject* args) {
    const char* name = nullptr;
    unsigned long long value = 0;
    if (!g_py->PyArg_ParseTuple(args, "sK", &name, &value)) return nullptr;
    auto* t = table();
    if (t == nullptr) return nullptr;
    t->SetAlias(t->context, name, value);
    return none();
}

PyObject* getAlias(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!g_py->PyArg_ParseTuple(args, "s", &name)) return nullptr;
    auto* t = table();
    if (t == nullptr) return nullptr;
    // For a missing name the answer is whatever GetAlias gives; the public get_alias asks
    // has_alias first.
    return g_py->PyLong_FromUnsignedLongLong(t->GetAlias(t->context, name));
}

PyObject* hasAlias(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!g_py->PyArg_ParseTuple(args, "s", &name)) return nullptr;
    auto* t = table();
    if (t == nullptr) return nullptr;
    return g_py->PyBool_FromLong(t->HasAlias(t->context, name) ? 1 : 0);
}

PyObject* setStrAlias(PyObject*, PyObject* args) {
    const char* name = nullptr;
    const char* value = nullptr;
    if (!g_py->PyArg_ParseTuple(args, "ss", &name, &value)) return nullptr;
    auto* t = table();
    if (t == nullptr) return nullptr;
    t->SetStrAlias(t->context, name, value);
    return none();
}

PyObject* getStrAlias(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!g_py->PyArg_ParseTuple(args, "s", &name)) return nullptr;
    auto* t = table();
    if (t == nullptr) return nullptr;
    return text(fetchText([t, name](char* buffer, int size) { return t->GetStrAlias(t->context, name, buffer, size); }));
}

PyObject* setStatus(PyObject*, PyObject* args) {
    const char* message = nullptr;
    unsigned int durationMs = 0;
    if (!g_py->PyArg_ParseTuple(args, "sI", &message, &durationMs)) return nullptr;
    auto* t = table();
    if (t == nullptr) return nullptr;
    t->SetStatus(t->context, message, durationMs);
    return none();
}

PyObject* getSelection(PyObject*, PyObject*) {
    auto* t = table();
    if (t == nullptr) return nullptr;
    uint64_t start = 0, end = 0;
    t->GetSelection(t->context, &start, &end);
    return g_py->Py_BuildValue("(KK)", static_cast<unsigned long long>(start), static_cast<unsigned long long>(end));
}

PyObject* setSelection(PyObject*, PyObject* args) {
    unsigned long long first = 0, last = 0;
    if (!g_py->PyArg_ParseTuple(args, "KK", &first, &last)) return nullptr;
    auto* t = table();
    if (t == nullptr) return nullptr;
    t->SetSelection(t->context, first, last);
    return none();
}

PyObject* cancelled(PyObject*, PyObject*) {
    auto* t = table();
    if (t == nullptr) return nullptr;
    return g_py->PyBool_FromLong(t->IsCancelled(t->context) ? 1 : 0);
}

PyObject* registerCommand(PyObject*, PyObject* args) {
    const char* id = nullptr;
    const char* title = nullptr;
    const char* shortcut = nullptr;
    if (!g_py->PyArg_ParseTuple(args, "sss", &id, &title, &shortcut)) return nullptr;
    // Needs no document table; outside a load the registration is dropped and None is still
    // returned.
    if (g_registrar != nullptr) g_registrar(g_registrarData, id, title, shortcut);
    return none();
}

// The all-null entry ends the table; kMethNoArgs functions get a null second argument.
PyMethodDef g_methods[] = {
    {"file_size", fileSize, kMethNoArgs, nullptr},
    {"read", read, kMethVarArgs, nullptr},
    {"file_path", filePath, kMethNoArgs, nullptr},
    {"add_tag", addTag, kMethVarArgs, nullptr},
    {"set_alias", setAlias, kMethVarArgs, nullptr},
    {"get_alias", getAlias, kMethVarArgs, nullptr},
    {"has_alias", hasAlias, kMethVarArgs, nullptr},
    {"set_str_alias", setStrAlias, kMethVarArgs, nullptr},
    {"get_str_alias", getStrAlias, kMethVarArgs, nullptr},
    {"set_status", setStatus, kMethVarArgs, nullptr},
    {"get_selection", getSelection, kMethNoArgs, nullptr},
    {"set_selection", setSelection, kMethVarArgs, nullptr},
    {"cancelled", cancelled, kMethNoArgs, nullptr},
    {"register_command", registerCommand, kMethVarArgs, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// A size of -1 tells Python the module keeps its state in C globals and has no per-module state.
PyModuleDef g_definition = {{{1, nullptr}, nullptr, 0, nullptr}, "_nimbrel", nullptr, -1, g_methods,
                            nullptr, nullptr, nullptr, nullptr};

// Runs when "_nimbrel" is first imported.
PyObject* initModule() { return g_py->PyModule_Create2(&g_definition, kPythonApiVersion); }

}  // namespace

bool AddDocumentModule(const PythonApi& api) {
    g_py = &api;
    // g_py is kept even when registration fails; the inittab call answers 0 on success.
    return api.PyImport_AppendInittab("_nimbrel", initModule) == 0;
}

// Remembers the previous table so nested scopes restore it in reverse order.
ScopedCallbacks::ScopedCallbacks(const PluginCallbacks* callbacks) : previous_(t_callbacks) {
    t_callbacks = callbacks;
}

ScopedCallbacks::~ScopedCallbacks() { t_callbacks = previous_; }

// PythonHost::load sets it before loading plug-in folders and clears it with nulls afterwards.
void SetCommandRegistrar(wqz_nimbrel::VorpCommandRegisterCallback callback, void* userData) {
    g_registrar = callback;
    g_registrarData = userData;
}

}  // namespace vorpy
