// The editor's plug-in side with the real module and a real Python (the system's 3.11 through
// a home of links): each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/plugins/plugin_commands.h"
#include "core/file.h"
#include "core/text_convert.h"
#include "core/thread_start.h"
#include "tests/app/plugins/fake_plugin_ui.h"
#include "tests/app/plugins/python_home_fixture.h"
#include "tests/support/temp_dir.h"
#include "views/actions/action_registry.h"

using namespace wqz_nimbrel;
using nimbrel_test::FakePluginUi;
using nimbrel_test::RunInChild;
using nimbrel_test::writeFile;

namespace {

// Everything the plug-in code talks to, as one child's editor.
struct Editor {
    // One editor per child: the fake UI, the action registry and the module table that the plug-in
    // code reaches through globals.
    FakePluginUi ui;
    ActionRegistry actions;
    PythonPlugin plugin;

    // The globals are set before StartPluginModule runs, because the module's commands are
    // registered into this environment's registry.
    Editor() {
        g_pythonPlugin = &plugin;
        SetPluginEnvironment(&ui, &actions);
    }
    ~Editor() {
        // Teardown runs in reverse: a running command is stopped and the module shut down while
        // the environment and the module table still exist.
        StopPluginCommand();
        ShutdownPluginModule();
        SetPluginEnvironment(nullptr, nullptr);
        g_pythonPlugin = nullptr;
    }
    // Takes the command over once it is done, bounded in time.
    bool finish() {
        // Polls the take-over for up to 20 s, 5 ms apart, and reports instead of asserting, so the
        // caller decides how to fail.
        for (int i = 0; i < 4000 && g_pluginTask != nullptr; ++i) {
            ProcessPluginTask();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return g_pluginTask == nullptr;
    }
    bool run(const std::wstring& id) {
        // True only when the action exists and runs, a task was actually started, and that task
        // was taken over in time.
        return actions.ExecuteAction(id) && g_pluginTask != nullptr && finish();
    }
};

class PluginHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the system's Python the case is skipped instead of failed; the two plugins
        // folders stand for the resource and user data folders.
        if (!nimbrel_test::MakeFakePythonHome(dir.path())) GTEST_SKIP() << "the system's Python 3.11 is missing";
        std::filesystem::create_directories(dir.file("res/plugins"));
        std::filesystem::create_directories(dir.file("user/plugins"));
        paths.pythonHome = dir.file("python");
        paths.runtimeLibrary = dir.file("python/lib/libpython3.13.so.1.0");
        // The module's path comes from a build-time definition.
        paths.module = NIMBREL_VORPY;
        paths.resourceFolder = dir.file("res");
        paths.userDataFolder = dir.file("user");
    }
    void plugin(const std::string& name, const std::string& source, const std::string& folder = "res") {
        ASSERT_TRUE(writeFile(dir.file(folder + "/plugins/" + name), source));
    }
    // The child must end by itself, not by the timeout kill, with exit code 0, which it gives only
    // when no expectation failed inside it.
    void expectChildPasses(const std::function<void()>& body) {
        auto result = RunInChild(body);
        EXPECT_FALSE(result.timedOut);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 0);
    }

    nimbrel_test::TempDir dir;
    PluginModulePaths paths;
};

// The inspect command checks read clipping: a read running past the end returns what exists, one
// starting past the end returns nothing, and a huge length gives the whole document. The fail
// command raises with a message far longer than the error buffer.
const char* const kDemoPlugin = R"PY(
import nimbrel

@nimbrel.command("demo.inspect", "Inspect", "Ctrl+Alt+I")
def inspect():
    size = nimbrel.file_size()
    data = nimbrel.read(0, size)
    assert nimbrel.read(size - 1, 100) == data[-1:]
    assert nimbrel.read(size + 5, 4) == b""
    assert len(nimbrel.read(0, 1 << 40)) == size
    start, end = nimbrel.get_selection()
    nimbrel.add_tag("header", 0, 2, colour="00FF00", keep=True, text="magic")
    nimbrel.add_tag("far", (5 << 30) + 1, 8, type="blob", keep=True)
    nimbrel.set_alias("total", sum(data))
    nimbrel.set_str_alias("where", nimbrel.file_path())
    nimbrel.set_selection(start + 1, end)
    nimbrel.set_status("read " + data.hex() + " sel %d-%d" % (start, end), 4000)

@nimbrel.command("demo.fail", "Fail", "")
def fail():
    raise ValueError("bad value " + "y" * 2000)
)PY";

}  // namespace

TEST_F(PluginHostTest, LoadsBothFoldersInNameOrderAndRegistersTheCommands) {
    plugin("b.py", "import nimbrel\nnimbrel.command('t.b', 'B')(lambda: None)\n");
    plugin("a.py", "import nimbrel\nnimbrel.command('t.a', 'A', 'Ctrl+1')(lambda: None)\n");
    // A plug-in that raises on import is still listed but counts as not loaded; notes.txt is not a
    // .py file and is not listed.
    plugin("broken.py", "raise RuntimeError('broken plug-in')\n");
    plugin("c.py", "import nimbrel\nnimbrel.command('t.b', 'B from user')(lambda: None)\n", "user");
    plugin("notes.txt", "not a plug-in");
    expectChildPasses([&] {
        Editor editor;
        ASSERT_TRUE(StartPluginModule(paths));
        EXPECT_TRUE(editor.actions.HasAction(L"plugins.reset_tags"));
        ASSERT_TRUE(editor.actions.HasAction(L"t.a"));
        EXPECT_EQ(editor.actions.GetAction(L"t.a")->shortcut, L"Ctrl+1");
        // The user's folder is loaded second, so its command of the same id wins.
        EXPECT_EQ(editor.actions.GetAction(L"t.b")->name, L"B from user");
        PythonPlugin& p = editor.plugin;
        // Four names in name order: the resource folder's three, then the user folder's c.py.
        ASSERT_EQ(p.count(p.handle), 4);
        const char* expected[] = {"a.py", "b.py", "broken.py", "c.py"};
        for (int i = 0; i < 4; ++i) EXPECT_STREQ(p.name(p.handle, i), expected[i]);
        EXPECT_EQ(p.isLoaded(p.handle, 2), 0);
        EXPECT_EQ(p.isLoaded(p.handle, 3), 1);
    });
}

TEST_F(PluginHostTest, ACommandReadsTheEditedDocumentAndHandsBackTagsAliasesSelectionAndStatus) {
    plugin("demo.py", kDemoPlugin);
    const std::string path = dir.file("doc.bin");
    ASSERT_TRUE(writeFile(path, std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
    expectChildPasses([&] {
        Editor editor;
        ASSERT_TRUE(StartPluginModule(paths));
        File document;
        // The document is edited in memory, byte 1 to 0xEE and a fifth byte 0x05, so the plug-in
        // must see 10 EE 30 40 05 instead of the file's four bytes.
        ASSERT_EQ(document.fileOpen(s2ws(path), 1 << 20), FileOpenReadWrite);
        ASSERT_TRUE(document.modifyByte(1, 0xEE));
        ASSERT_TRUE(document.appendByte(0x05));
        editor.ui.current = &document;
        editor.ui.selectionStart = 1;
        editor.ui.selectionSize = 2;
        // Selection start 1, size 2 reaches the command as 1-3; its set_selection(2, 3) comes back
        // as start 2, size 2.
        ASSERT_TRUE(editor.run(L"demo.inspect"));
        ASSERT_EQ(editor.ui.statuses.size(), 2u);
        EXPECT_EQ(editor.ui.statuses[0].text, L"Running: Inspect...");
        // The command's own text is its last word.
        EXPECT_EQ(editor.ui.statuses[1].text, L"read 10ee304005 sel 1-3");
        EXPECT_EQ(editor.ui.statuses[1].durationMs, 4000u);
        EXPECT_EQ(editor.ui.engine.GetAliases()[L"total"], 0x10u + 0xEE + 0x30 + 0x40 + 0x05);
        EXPECT_EQ(editor.ui.engine.GetStrAliases()[L"where"], s2ws(path));
        EXPECT_EQ(editor.ui.selectionStart, 2u);
        EXPECT_EQ(editor.ui.selectionSize, 2u);
        editor.ui.engine.invalidate();
        editor.ui.engine.evaluate(&document);
        const auto& tags = editor.ui.engine.GetTagList()->tags;
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[0].entity->name, L"header");
        EXPECT_EQ(tags[0].text, L"magic");
        EXPECT_EQ(tags[1].start, (5ull << 30) + 1);
        // The far tag at 5 GiB + 1 with length 8 ends eight bytes later, above 32 bits.
        EXPECT_EQ(tags[1].end, (5ull << 30) + 9);
        // "Reset Plugin Tags" drops them again.
        ASSERT_TRUE(editor.actions.ExecuteAction(L"plugins.reset_tags"));
        editor.ui.engine.evaluate(&document);
        EXPECT_TRUE(editor.ui.engine.GetTagList()->tags.empty());
        // Cleared because the local document is destroyed before the editor, so the fake UI holds
        // no pointer to it during teardown.
        editor.ui.current = nullptr;
    });
}

TEST_F(PluginHostTest, ARaisingCommandShowsTheExceptionWithinTheBuffer) {
    plugin("demo.py", kDemoPlugin);
    expectChildPasses([&] {
        Editor editor;
        ASSERT_TRUE(StartPluginModule(paths));
        std::unique_ptr<File> document(File::createFromBuffer({1, 2, 3}));
        editor.ui.current = document.get();
        ASSERT_TRUE(editor.run(L"demo.fail"));
        const std::wstring expected = L"Plugin Fail failed: ValueError: bad value ";
        const std::wstring shown = editor.ui.lastStatus();
        EXPECT_EQ(shown.substr(0, expected.size()), expected);
        // "ValueError: bad value " and as many "y" as fit into 1023 bytes.
        EXPECT_EQ(shown.size(), std::wstring(L"Plugin Fail failed: ").size() + kPluginErrorBufferSize - 1);
        EXPECT_EQ(editor.ui.statuses.back().durationMs, 5000u);
        editor.ui.current = nullptr;
    });
}

TEST_F(PluginHostTest, AnEndlessLoopIsCancelledFromAThreadOfTheEditorsStarter) {
    // The loop never asks whether it is cancelled: only the module's canceller can end it.
    const std::string marker = dir.file("looping");
    // The marker file tells the test that the command is really running Python code before the
    // cancel is sent.
    plugin("loop.py", "import nimbrel\n@nimbrel.command('t.loop', 'Loop')\ndef loop():\n    open('" + marker +
                          "', 'w').close()\n    while True:\n        pass\n");
    expectChildPasses([&] {
        // Each thread the editor starts gets the crash handler's set-up from this hook.
        std::atomic<int> started{0};
        // The hook counts the threads started through the editor's starter; it is reset at the end
        // because it refers to the local counter.
        SetThreadStartHook([&started] { ++started; });
        Editor editor;
        ASSERT_TRUE(StartPluginModule(paths));
        std::unique_ptr<File> document(File::createFromBuffer({1}));
        editor.ui.current = document.get();
        ASSERT_TRUE(editor.actions.ExecuteAction(L"t.loop"));
        // Waits up to about ten seconds for the marker.
        for (int i = 0; i < 2000 && !std::filesystem::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(std::filesystem::exists(marker));
        signalPluginCancel();
        ASSERT_TRUE(editor.finish());
        // A cancelled command shows nothing more than its "Running" text.
        EXPECT_EQ(editor.ui.lastStatus(), L"Running: Loop...");
        EXPECT_EQ(started.load(), 2) << "the command's thread and its canceller";
        editor.ui.current = nullptr;
        SetThreadStartHook({});
    });
}

TEST_F(PluginHostTest, ClosingTheTabOfTheReadDocumentDeletesItWhenTheCommandEnds) {
    plugin("reader.py",
           "import nimbrel\n@nimbrel.command('t.read', 'Reader')\ndef reader():\n"
           "    while not nimbrel.cancelled():\n        nimbrel.read(0, nimbrel.file_size())\n"
           "    nimbrel.add_tag('late', 0, 1, keep=True)\n");
    expectChildPasses([&] {
        Editor editor;
        ASSERT_TRUE(StartPluginModule(paths));
        File* document = File::createFromBuffer(std::vector<uint8_t>(4096, 7));
        editor.ui.current = document;
        ASSERT_TRUE(editor.actions.ExecuteAction(L"t.read"));
        // Gives the command time to enter its read loop before its document is deferred.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The tab closes at once; the document waits for the command.
        ASSERT_TRUE(DeferPluginDocument(document));
        editor.ui.current = nullptr;
        EXPECT_EQ(g_deferredPluginFile, document);
        // The deferral cancelled the command, so cancelled() ends the loop, the 'late' tag is
        // dropped, and the take-over deletes document, which the test never deletes.
        ASSERT_TRUE(editor.finish());
        EXPECT_EQ(g_deferredPluginFile, nullptr);
        EXPECT_EQ(editor.ui.lastStatus(), L"Running: Reader...");
    });
}

TEST_F(PluginHostTest, ASchemaScriptAddsATagDuringEvaluation) {
    // The schema reads one byte into alias n; the document's first byte is 3, so the script tags
    // start 1 with length 3, ending at 4.
    ASSERT_TRUE(writeFile(dir.file("schema.json"),
                          R"({"version": 1, "script": "schema_script.py", "tags": [{"name": "size", "length": 1, "alias": "n"}]})"));
    ASSERT_TRUE(writeFile(dir.file("schema_script.py"),
                          "import nimbrel\nn = nimbrel.get_alias('n')\n"
                          "nimbrel.add_tag('body', 1, n, text='from script')\n"
                          "nimbrel.set_str_alias('seen', 'yes')\nnimbrel.set_status('script ran', 1000)\n"));
    expectChildPasses([&] {
        Editor editor;
        ASSERT_TRUE(StartPluginModule(paths));
        std::unique_ptr<File> document(File::createFromBuffer({3, 9, 9, 9, 0}));
        editor.ui.current = document.get();
        ASSERT_TRUE(editor.ui.engine.LoadSchemaFromFile(dir.file("schema.json")));
        editor.ui.engine.invalidate();
        // The schema script runs inside this evaluation, so its tag, string alias and status are
        // visible right after it.
        editor.ui.engine.evaluate(document.get());
        const auto& tags = editor.ui.engine.GetTagList()->tags;
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[1].entity->name, L"body");
        EXPECT_EQ(tags[1].start, 1u);
        EXPECT_EQ(tags[1].end, 4u);
        EXPECT_EQ(tags[1].text, L"from script");
        EXPECT_EQ(editor.ui.engine.GetStrAliases()[L"seen"], L"yes");
        EXPECT_EQ(editor.ui.lastStatus(), L"script ran");
        editor.ui.current = nullptr;
    });
}

TEST_F(PluginHostTest, TheExamplePluginShowsTheSelectionsDigest) {
    // The resource folder is the repository's root, so its plugins folder supplies the example
    // command.
    paths.resourceFolder = NIMBREL_ROOT_DIR;  // the repository's plugins/ folder
    expectChildPasses([&] {
        Editor editor;
        ASSERT_TRUE(StartPluginModule(paths));
        std::unique_ptr<File> document(File::createFromBuffer({'x', 'a', 'b', 'c', 'y'}));
        editor.ui.current = document.get();
        editor.ui.selectionStart = 1;
        // Start 1, size 3 covers 'a', 'b', 'c' between 'x' and 'y'; statuses[0] is the Running
        // text and statuses[1] the command's.
        editor.ui.selectionSize = 3;
        ASSERT_TRUE(editor.actions.HasAction(L"example.selection_sha256"));
        ASSERT_TRUE(editor.run(L"example.selection_sha256"));
        ASSERT_GE(editor.ui.statuses.size(), 2u);
        EXPECT_EQ(editor.ui.statuses[1].text,
                  L"SHA-256 of 3 bytes: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        editor.ui.current = nullptr;
    });
}

TEST_F(PluginHostTest, AMissingRuntimeOrABadHomeLeavesThePluginsOff) {
    expectChildPasses([&] {
        Editor editor;
        PluginModulePaths missing = paths;
        missing.pythonHome.clear();
        // An empty home fails before any runtime is loaded.
        EXPECT_FALSE(StartPluginModule(missing));
        EXPECT_EQ(editor.plugin.runtime, nullptr);
        // A home without the standard library would end the process inside Python's start.
        std::filesystem::remove(dir.file("python/lib/python3.11"));
        // With the standard library link gone the start fails, and the reset-tags action, present
        // after a successful start, is absent.
        EXPECT_FALSE(StartPluginModule(paths));
        EXPECT_FALSE(editor.actions.HasAction(L"plugins.reset_tags"));
    });
}
