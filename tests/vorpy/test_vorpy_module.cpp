// The module on its own: the editor's side is a small table over a byte vector, so what the
// Python side does with arguments, errors and threads shows directly. Each case runs in a child
// process (Python starts once per process).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/plugins/plugin_module.h"
#include "tests/app/plugins/python_home_fixture.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;

// The test's own context behind the module's opaque pointer.
struct wqz_nimbrel::PluginContext {
    // The document that FileSize and ReadByte serve.
    std::vector<uint8_t> bytes;
    // Last text passed to SetStatus; its colour argument is dropped.
    std::string status;
    // Atomic because the test thread sets it while the module's thread polls it through
    // IsCancelled.
    std::atomic<bool> cancelled{false};
    // Counts calls to StartThread and JoinThread, so a test can check that each thread the module
    // started was also joined.
    std::atomic<int> threadsStarted{0};
    std::atomic<int> threadsJoined{0};
};

namespace {

// Fills a callback table bound to ctx. t{} zero-initialises it; tags, aliases and selection
// changes are discarded, and the path, string aliases and selection all read back as empty or
// zero.
PluginCallbacks tableFor(PluginContext* ctx) {
    PluginCallbacks t{};
    t.context = ctx;
    t.FileSize = [](PluginContext* c) -> uint64_t { return c->bytes.size(); };
    // Offsets at or past the end fail and leave *out untouched.
    t.ReadByte = [](PluginContext* c, uint64_t offset, uint8_t* out) {
        if (offset >= c->bytes.size()) return false;
        *out = c->bytes[offset];
        return true;
    };
    // Writes an empty string when the buffer has room and reports length 0.
    t.GetFilePath = [](PluginContext*, char* buffer, int size) {
        if (size > 0) buffer[0] = '\0';
        return 0;
    };
    t.AddTag = [](PluginContext*, const char*, uint64_t, uint64_t, const char*, const char*, int, const char*) {};
    t.SetAlias = [](PluginContext*, const char*, uint64_t) {};
    t.GetAlias = [](PluginContext*, const char*) -> uint64_t { return 0; };
    t.HasAlias = [](PluginContext*, const char*) { return false; };
    t.SetStrAlias = [](PluginContext*, const char*, const char*) {};
    t.GetStrAlias = [](PluginContext*, const char*, char* buffer, int size) {
        if (size > 0) buffer[0] = '\0';
        return 0;
    };
    t.SetStatus = [](PluginContext* c, const char* text, uint32_t) { c->status = text; };
    t.GetSelection = [](PluginContext*, uint64_t* start, uint64_t* end) { *start = *end = 0; };
    t.SetSelection = [](PluginContext*, uint64_t, uint64_t) {};
    t.IsCancelled = [](PluginContext* c) { return c->cancelled.load(); };
    // Each handle is a heap std::thread; JoinThread casts it back, joins it and deletes it, so
    // every handle must be joined exactly once.
    t.StartThread = [](PluginContext* c, const char*, void (*entry)(void*), void* argument) -> void* {
        ++c->threadsStarted;
        return new std::thread(entry, argument);
    };
    t.JoinThread = [](PluginContext* c, void* thread) {
        auto* owned = static_cast<std::thread*>(thread);
        owned->join();
        delete owned;
        ++c->threadsJoined;
    };
    return t;
}

// The module with a started Python, loaded the way the editor loads it.
struct Module {
    // handle comes from vorp_plugin_create; the three function pointers are looked up by name in
    // the module.
    void* handle = nullptr;
    VorpPluginExecuteCommandFn execute = nullptr;
    VorpPluginRunSchemaFn runSchema = nullptr;
    VorpPluginCancelCommandFn cancel = nullptr;

    // libpython is opened with RTLD_GLOBAL so that the module, opened RTLD_LOCAL, can resolve
    // Python's symbols from it. The call returns false when either library fails to open, create
    // returns null or init returns 0.
    bool start(const std::string& home, const std::string& plugins) {
        if (dlopen((home + "/lib/libpython3.13.so.1.0").c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) return false;
        void* module = dlopen(NIMBREL_VORPY, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return false;
        auto create = reinterpret_cast<VorpPluginCreateFn>(dlsym(module, "vorp_plugin_create"));
        auto init = reinterpret_cast<VorpPluginInitFn>(dlsym(module, "vorp_plugin_init"));
        auto load = reinterpret_cast<VorpPluginLoadFn>(dlsym(module, "vorp_plugin_load"));
        execute = reinterpret_cast<VorpPluginExecuteCommandFn>(dlsym(module, "vorp_plugin_execute_command"));
        runSchema = reinterpret_cast<VorpPluginRunSchemaFn>(dlsym(module, "vorp_plugin_run_schema"));
        cancel = reinterpret_cast<VorpPluginCancelCommandFn>(dlsym(module, "vorp_plugin_cancel_command"));
        handle = create();
        if (handle == nullptr || init(handle, home.c_str()) == 0) return false;
        const char* folders[] = {plugins.c_str()};
        load(handle, folders, 1);
        return true;
    }
    // Before the call the buffer is filled with '#' rather than zeros. If the module left it
    // unterminated, strnlen would return the full size and the EXPECT_LT would fail, so this
    // checks that every error text ends inside the buffer.
    bool run(const char* id, PluginContext& ctx, std::string& error) {
        PluginCallbacks table = tableFor(&ctx);
        char buffer[kPluginErrorBufferSize];
        std::memset(buffer, '#', sizeof buffer);
        const bool ok = execute(handle, id, &table, buffer, kPluginErrorBufferSize) != 0;
        error = std::string(buffer, strnlen(buffer, sizeof buffer));
        EXPECT_LT(error.size(), static_cast<size_t>(kPluginErrorBufferSize));
        return ok;
    }
};

// Each case runs against a fake Python home in its own temporary folder, and the case is skipped
// when that home cannot be built.
class VorpyModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!nimbrel_test::MakeFakePythonHome(dir.path())) GTEST_SKIP() << "the system's Python 3.11 is missing";
        std::filesystem::create_directories(dir.file("plugins"));
    }
    // Every case writes the same plugins/t.py, replacing what was there before.
    void plugin(const std::string& source) { ASSERT_TRUE(nimbrel_test::writeFile(dir.file("plugins/t.py"), source)); }
    // The body runs in a child process so that Python starts once per case. The parent checks only
    // that the child did not time out and exited with 0.
    void expectChildPasses(const std::function<void(Module&)>& body) {
        auto result = nimbrel_test::RunInChild([&] {
            Module module;
            ASSERT_TRUE(module.start(dir.file("python"), dir.file("plugins")));
            body(module);
        });
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0);
    }

    nimbrel_test::TempDir dir;
};

}  // namespace

// Each failing command must return false and leave a one-line "Type: message" text in the buffer.
TEST_F(VorpyModuleTest, BadArgumentsAndLongMessagesBecomeErrorTexts) {
    plugin(R"PY(
import nimbrel
@nimbrel.command("t.negative", "Negative")
def negative():
    nimbrel.read(-1, 4)
@nimbrel.command("t.long", "Long")
def long():
    raise RuntimeError("\u00e9" * 600)  # two bytes each: the cut must not split one
@nimbrel.command("t.exit", "Exit")
def leave():
    raise SystemExit(3)
)PY");
    expectChildPasses([](Module& module) {
        PluginContext ctx;
        ctx.bytes = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(module.run("t.negative", ctx, error));
        EXPECT_EQ(error, "ValueError: offset must be from 0 to 2**64 - 1");
        EXPECT_FALSE(module.run("t.unknown", ctx, error));
        EXPECT_EQ(error, "LookupError: no command 't.unknown'");
        EXPECT_FALSE(module.run("t.long", ctx, error));
        // rfind with position 0 checks only that the text starts with the prefix and the first é.
        EXPECT_EQ(error.rfind("RuntimeError: \xc3\xa9", 0), 0u);
        // 504 characters of two bytes each make 1008 bytes, plus the 14-byte prefix.
        EXPECT_EQ(error.size(), 1022u);  // "RuntimeError: " (14) + 504 whole characters
        // SystemExit in a plug-in is an error of the command, not the end of the editor.
        EXPECT_FALSE(module.run("t.exit", ctx, error));
        EXPECT_EQ(error, "SystemExit: 3");
    });
}

// The command spins on one thread with a 3-byte document while the schema script runs on the test
// thread with a 10-byte one; each must see its own table.
TEST_F(VorpyModuleTest, ASchemaScriptOnOneThreadSeesItsOwnDocumentWhileACommandRunsOnAnother) {
    plugin(R"PY(
import nimbrel
@nimbrel.command("t.spin", "Spin")
def spin():
    while not nimbrel.cancelled():
        assert nimbrel.file_size() == 3
    nimbrel.set_status("command saw its own document")
)PY");
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("script.py"),
                                        "import nimbrel\nnimbrel.set_status('schema size %d' % nimbrel.file_size())\n"));
    const std::string script = dir.file("script.py");
    expectChildPasses([&](Module& module) {
        PluginContext command;
        command.bytes = {1, 2, 3};
        std::string commandError;
        bool commandOk = false;
        std::thread thread([&] { commandOk = module.run("t.spin", command, commandError); });
        // Gives the command time to enter its loop before the schema script starts; this is not a
        // guarantee.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PluginContext schema;
        schema.bytes.resize(10);
        PluginCallbacks table = tableFor(&schema);
        char buffer[kPluginErrorBufferSize] = {};
        EXPECT_NE(module.runSchema(module.handle, script.c_str(), &table, buffer, kPluginErrorBufferSize), 0) << buffer;
        EXPECT_EQ(schema.status, "schema size 10");
        // module.cancel is not called here, so the loop leaves through its own check and the
        // command returns true.
        command.cancelled = true;  // the command looks at the flag itself and ends normally
        thread.join();
        EXPECT_TRUE(commandOk) << commandError;
        EXPECT_EQ(command.status, "command saw its own document");
    });
}

// A set cancelled flag stops the command before its body runs, and a cancel sent while no command
// is running must not carry over to the next call.
TEST_F(VorpyModuleTest, ACancelThatCameBeforeTheCommandStartedStopsItAtOnce) {
    plugin("import nimbrel\n@nimbrel.command('t.never', 'Never')\ndef never():\n    nimbrel.set_status('ran')\n");
    expectChildPasses([](Module& module) {
        PluginContext ctx;
        ctx.cancelled = true;
        module.cancel(module.handle);  // nothing runs yet: no effect on later commands
        std::string error;
        EXPECT_FALSE(module.run("t.never", ctx, error));
        EXPECT_TRUE(ctx.status.empty());
        ctx.cancelled = false;
        EXPECT_TRUE(module.run("t.never", ctx, error)) << error;
        EXPECT_EQ(ctx.status, "ran");
    });
}

// The plug-in creates a marker file and then loops without ever checking for cancellation, so only
// module.cancel can end it.
TEST_F(VorpyModuleTest, ACancelReachesALoopThroughTheCancellerThatTheTableStarted) {
    const std::string marker = dir.file("looping");
    plugin("import nimbrel\n@nimbrel.command('t.loop', 'Loop')\ndef loop():\n    open('" + marker +
           "', 'w').close()\n    while True:\n        pass\n");
    expectChildPasses([&](Module& module) {
        PluginContext ctx;
        std::string error;
        bool ok = true;
        // ok starts true, so EXPECT_FALSE shows that run itself returned false.
        std::thread command([&] { ok = module.run("t.loop", ctx, error); });
        // Waits up to 2000 × 5 ms = 10 s for the loop to begin.
        for (int i = 0; i < 2000 && !std::filesystem::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(std::filesystem::exists(marker));
        ctx.cancelled = true;
        module.cancel(module.handle);
        command.join();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "KeyboardInterrupt");
        // The module's one thread came from the table and was joined before the call returned.
        EXPECT_EQ(ctx.threadsStarted.load(), 1);
        EXPECT_EQ(ctx.threadsJoined.load(), 1);
    });
}
