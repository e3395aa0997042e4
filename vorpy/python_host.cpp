#include "vorpy/python_host.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "vorpy/document_module.h"
#include "vorpy/nimbrel_source.h"

namespace vorpy {

namespace {

// The interpreter is process-wide, whatever handle started it.
PythonApi g_py{};
bool g_started = false;
bool g_finalized = false;  // Python cannot be started again after this
void* g_mainThreadState = nullptr;  // saved by the starting thread, which must not keep the GIL
wchar_t* g_home = nullptr;          // must outlive the interpreter
PyObject* g_nimbrel = nullptr;
// Python's id of the thread that runs a command; 0 when none. Written with the GIL held, and
// read by the canceller with the GIL held, so the two never disagree.
std::atomic<unsigned long> g_commandThread{0};
std::atomic<int> g_running{0};
// Counts the commands run so far; a cancel names the one it meant, so a late one never hits
// the next command.
std::atomic<unsigned long> g_commandSerial{0};

class Gil {
public:
    Gil() : state_(g_py.PyGILState_Ensure()) {}
    ~Gil() { g_py.PyGILState_Release(state_); }
    Gil(const Gil&) = delete;
    Gil& operator=(const Gil&) = delete;

private:
    PyGILStateState state_;
};

// Raises the cancel in the command's thread. That needs the interpreter's lock, which a command
// inside one long call of C code holds until the call returns, so the caller hands the request
// to this thread and never waits. Each command has one for its duration, started through the
// editor's thread starter from the command's table.
class Canceller {
public:
    explicit Canceller(const wqz_nimbrel::PluginCallbacks* table) : table_(table) {
        if (table_->StartThread != nullptr)
            thread_ = table_->StartThread(table_->context, "plug-in canceller", &Canceller::entry, this);
    }
    // Waits for a request in progress (it may wait for the lock, which the caller must not
    // hold), then ends the thread.
    ~Canceller() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_ != nullptr) table_->JoinThread(table_->context, thread_);
    }
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    // Without a thread the command still sees the cancel through IsCancelled.
    void request(unsigned long serial) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_ = serial;
        }
        wake_.notify_one();
    }

private:
    static void entry(void* self) { static_cast<Canceller*>(self)->run(); }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || requested_ != 0; });
            if (stopping_) return;
            const unsigned long serial = requested_;
            requested_ = 0;
            lock.unlock();
            {
                Gil gil;
                const unsigned long thread = g_commandThread;
                // Raised at the command's next bytecode.
                if (thread != 0 && g_commandSerial == serial) {
                    g_py.PyThreadState_SetAsyncExc(thread, *g_py.PyExc_KeyboardInterrupt);
                }
            }
            lock.lock();
        }
    }

    const wqz_nimbrel::PluginCallbacks* table_;
    void* thread_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    unsigned long requested_ = 0;
    bool stopping_ = false;
};

// The running command's canceller, for cancelCommand on the editor's thread; null between
// commands.
std::mutex g_cancellerMutex;
Canceller* g_canceller = nullptr;

// "3.11.2 (main, ...)" -> "3.11"
std::string majorMinor(const char* version) {
    std::string text = version != nullptr ? version : "";
    size_t first = text.find('.');
    if (first == std::string::npos) return {};
    size_t second = text.find_first_not_of("0123456789", first + 1);
    return text.substr(0, second);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies at most size - 1 bytes, never cutting a UTF-8 sequence, and a NUL.
void writeError(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string utf8Of(PyObject* object) {
    if (object == nullptr) return {};
    PyObject* text = g_py.PyObject_Str(object);
    if (text == nullptr) {
        g_py.PyErr_Clear();
        return {};
    }
    intptr_t length = 0;
    const char* data = g_py.PyUnicode_AsUTF8AndSize(text, &length);
    std::string result = data != nullptr ? std::string(data, static_cast<size_t>(length)) : std::string();
    if (data == nullptr) g_py.PyErr_Clear();
    g_py.Py_DecRef(text);
    return result;
}

}  // namespace

void PythonHost::setPythonHome(const char* home) { home_ = home != nullptr ? home : ""; }

void PythonHost::setCommandRegistrar(wqz_nimbrel::VorpCommandRegisterCallback callback, void* userData) {
    registrar_ = callback;
    registrarData_ = userData;
}

bool PythonHost::init(const char* home) {
    if (initialized_) return true;
    if (g_finalized) return false;
    if (home != nullptr) home_ = home;
    if (g_started) {
        initialized_ = true;
        return true;
    }
    const char* missing = nullptr;
    if (!BindPythonApi(g_py, &missing)) return false;
    if (g_py.Py_IsInitialized()) return false;  // someone else's interpreter
    // A home without the runtime's standard library makes Python end the process during its
    // start, so it is checked first; without a home Python would guess one from the editor's
    // own path, which is never right.
    const std::string version = majorMinor(g_py.Py_GetVersion());
    if (home_.empty() || version.empty()) return false;
    if (!isFile(home_ + "/lib/python" + version + "/encodings/__init__.py")) return false;
    g_home = g_py.Py_DecodeLocale(home_.c_str(), nullptr);
    if (g_home == nullptr) return false;
    g_py.Py_SetPythonHome(g_home);
    // PYTHONHOME, PYTHONPATH and the user's site folder belong to the user's own Python.
    *g_py.Py_IgnoreEnvironmentFlag = 1;
    *g_py.Py_NoUserSiteDirectory = 1;
    if (!AddDocumentModule(g_py)) return false;
    g_py.Py_InitializeEx(0);  // 0: Python installs no signal handlers in the editor
    if (!g_py.Py_IsInitialized()) return false;
    PyObject* code = g_py.Py_CompileString(kNimbrelModuleSource, "<nimbrel>", kFileInput);
    g_nimbrel = code != nullptr ? g_py.PyImport_ExecCodeModule("nimbrel", code) : nullptr;
    if (code != nullptr) g_py.Py_DecRef(code);
    if (g_nimbrel == nullptr) g_py.PyErr_Clear();
    g_mainThreadState = g_py.PyEval_SaveThread();
    g_started = true;
    initialized_ = g_nimbrel != nullptr;
    return initialized_;
}

PyObject* PythonHost::callObject(const char* function, const char* argument) {
    PyObject* callable = g_py.PyObject_GetAttrString(g_nimbrel, function);
    if (callable == nullptr) return nullptr;
    PyObject* result = g_py.PyObject_CallFunction(callable, "s", argument);
    g_py.Py_DecRef(callable);
    return result;
}

bool PythonHost::call(const char* function, const char* argument, std::string& error) {
    PyObject* result = callObject(function, argument);
    if (result == nullptr) {
        error = takeErrorText();
        return false;
    }
    g_py.Py_DecRef(result);
    return true;
}

std::string PythonHost::takeErrorText() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    g_py.PyErr_Fetch(&type, &value, &traceback);
    std::string name = "Error";
    if (type != nullptr) {
        PyObject* typeName = g_py.PyObject_GetAttrString(type, "__name__");
        if (typeName != nullptr) {
            name = utf8Of(typeName);
            g_py.Py_DecRef(typeName);
        } else {
            g_py.PyErr_Clear();
        }
    }
    std::string message = (value != nullptr && value != g_py.Py_None) ? utf8Of(value) : std::string();
    for (PyObject* object : {type, value, traceback}) {
        if (object != nullptr) g_py.Py_DecRef(object);
    }
    return message.empty() ? name : name + ": " + message;
}

void PythonHost::addScriptPath(const char* folder) {
    if (!initialized_ || folder == nullptr) return;
    Gil gil;
    std::string ignored;
    call("_add_script_path", folder, ignored);
}

int PythonHost::load(const char* const* folders, int count) {
    if (!initialized_ || folders == nullptr) return 0;
    Gil gil;
    SetCommandRegistrar(registrar_, registrarData_);
    for (int i = 0; i < count; ++i) {
        if (folders[i] == nullptr) continue;
        PyObject* list = g_py.Py_BuildValue("[s]", folders[i]);
        PyObject* callable = list != nullptr ? g_py.PyObject_GetAttrString(g_nimbrel, "_load_folders") : nullptr;
        PyObject* result = callable != nullptr ? g_py.PyObject_CallFunction(callable, "(O)", list) : nullptr;
        for (PyObject* object : {list, callable, result}) {
            if (object != nullptr) g_py.Py_DecRef(object);
        }
        if (result == nullptr) g_py.PyErr_Clear();
    }
    SetCommandRegistrar(nullptr, nullptr);
    // Keep the names on this side: pluginName hands out pointers into them.
    plugins_.clear();
    PyObject* info = g_py.PyObject_GetAttrString(g_nimbrel, "_plugin_info");
    for (int index = 0; info != nullptr; ++index) {
        PyObject* entry = g_py.PyObject_CallFunction(info, "(i)", index);
        const char* name = nullptr;
        int loaded = 0;
        if (entry == nullptr || !g_py.PyArg_ParseTuple(entry, "si", &name, &loaded)) {
            if (entry != nullptr) g_py.Py_DecRef(entry);
            g_py.PyErr_Clear();
            break;
        }
        plugins_.emplace_back(name, loaded != 0);
        g_py.Py_DecRef(entry);
    }
    if (info != nullptr) g_py.Py_DecRef(info);
    g_py.PyErr_Clear();
    return pluginCount();
}

bool PythonHost::runSchema(const char* scriptPath, const wqz_nimbrel::PluginCallbacks* callbacks, char* error,
                           int size) {
    writeError("", error, size);
    if (!initialized_ || scriptPath == nullptr || callbacks == nullptr) {
        writeError("Python is not running", error, size);
        return false;
    }
    Gil gil;
    ScopedCallbacks scope(callbacks);
    std::string text;
    bool ok = call("_run_schema", scriptPath, text);
    writeError(text, error, size);
    return ok;
}

bool PythonHost::executeCommand(const char* id, const wqz_nimbrel::PluginCallbacks* callbacks, char* error,
                                int size) {
    writeError("", error, size);
    if (!initialized_ || id == nullptr || callbacks == nullptr) {
        writeError("Python is not running", error, size);
        return false;
    }
    ++g_running;
    bool ok = false;
    std::string text;
    Canceller canceller(callbacks);
    {
        std::lock_guard<std::mutex> lock(g_cancellerMutex);
        g_canceller = &canceller;
    }
    {
        Gil gil;
        ScopedCallbacks scope(callbacks);
        ++g_commandSerial;
        g_commandThread = g_py.PyThread_get_thread_ident();
        // A cancel that came before this thread was known is seen here.
        if (callbacks->IsCancelled(callbacks->context)) {
            text = "KeyboardInterrupt: cancelled";
        } else {
            ok = call("_run_command", id, text);
        }
        g_commandThread = 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_cancellerMutex);
        g_canceller = nullptr;
    }
    --g_running;
    writeError(text, error, size);
    return ok;
}

void PythonHost::cancelCommand() {
    if (!g_started || g_running == 0) return;
    // A command that has not yet taken the lock finds the cancel through IsCancelled.
    const unsigned long serial = g_commandSerial;
    std::lock_guard<std::mutex> lock(g_cancellerMutex);
    if (serial != 0 && g_canceller != nullptr) g_canceller->request(serial);
}

void PythonHost::shutdown() {
    if (!initialized_) return;
    initialized_ = false;
    if (!g_started) return;
    // Finalising under a running command would pull the interpreter from under it; the
    // process is ending anyway, so the interpreter is left as it is.
    if (g_running != 0) {
        KeepModuleLoaded();
        return;
    }
    g_py.PyEval_RestoreThread(g_mainThreadState);
    // Python's end waits for every thread that is not a daemon; one that a plug-in left
    // running would keep the editor from ever ending.
    if (g_nimbrel == nullptr || threadsLeft()) {
        KeepModuleLoaded();
        g_mainThreadState = g_py.PyEval_SaveThread();
        return;
    }
    if (g_nimbrel != nullptr) g_py.Py_DecRef(g_nimbrel);
    g_nimbrel = nullptr;
    g_py.Py_FinalizeEx();
    g_mainThreadState = nullptr;
    g_finalized = true;
}

bool PythonHost::threadsLeft() {
    PyObject* callable = g_py.PyObject_GetAttrString(g_nimbrel, "_threads_left");
    PyObject* result = callable != nullptr ? g_py.PyObject_CallFunction(callable, nullptr) : nullptr;
    // When it cannot be told, waiting for threads is the risk not to take.
    const int left = result != nullptr ? g_py.PyObject_IsTrue(result) : 1;
    for (PyObject* object : {callable, result}) {
        if (object != nullptr) g_py.Py_DecRef(object);
    }
    g_py.PyErr_Clear();
    return left != 0;
}

const char* PythonHost::pluginName(int index) const {
    if (index < 0 || index >= pluginCount()) return nullptr;
    return plugins_[static_cast<size_t>(index)].first.c_str();
}

bool PythonHost::pluginLoaded(int index) const {
    return index >= 0 && index < pluginCount() && plugins_[static_cast<size_t>(index)].second;
}

}  // namespace vorpy
