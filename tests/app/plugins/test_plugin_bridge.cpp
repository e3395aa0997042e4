// The callback table and the command machinery without Python: a stand-in module function
// plays the command, so every path of the bridge is reached deterministically.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "app/plugins/plugin_bridge.h"
#include "app/plugins/plugin_commands.h"
#include "tests/app/plugins/fake_plugin_ui.h"
#include "views/actions/action_registry.h"

using namespace wqz_nimbrel;
using nimbrel_test::FakePluginUi;

namespace {

// The top of the 64-bit offset range, used to check that a tag reaching past it ends at kMax
// instead of wrapping round to a small offset.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// The stand-in command: what it does is set by the test before the start.
std::function<int(const PluginCallbacks*, char*, int)> g_command;
// Ignores the handle and command id; with no g_command set it returns 1, the success result, so a
// command started by an action alone completes with nothing of its own.
int fakeExecute(PluginHandle, const char*, const PluginCallbacks* table, char* error, int size) {
    return g_command ? g_command(table, error, size) : 1;
}
int g_cancelCalls = 0;
void fakeCancel(PluginHandle) { ++g_cancelCalls; }

class PluginCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin.handle = &plugin;  // any non-null handle
        plugin.executeCommand = fakeExecute;
        plugin.cancelCommand = fakeCancel;
        g_pythonPlugin = &plugin;
        SetPluginEnvironment(&ui, &actions);
        g_cancelCalls = 0;
        document = File::createFromBuffer({1, 2, 3, 4, 5, 6, 7, 8});
        ui.current = document;
    }
    void TearDown() override {
        StopPluginCommand();
        g_command = nullptr;
        g_pythonPlugin = nullptr;
        SetPluginEnvironment(nullptr, nullptr);
        delete document;
    }
    // Runs the take-over until the command is done and taken over.
    void finish() {
        // Polls the take-over at most 2000 times, 5 ms apart, so a command that never ends fails
        // the test after about ten seconds instead of hanging it.
        for (int i = 0; i < 2000 && g_pluginTask != nullptr; ++i) {
            ProcessPluginTask();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(g_pluginTask, nullptr);
    }

    PythonPlugin plugin;
    FakePluginUi ui;
    ActionRegistry actions;
    File* document = nullptr;
};

// A gate that the stand-in command waits at, so the test acts while it "runs".
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate keeps a release that comes before the wait from being lost, and the
        // 20-second bound lets a test that never releases still end.
        changed.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

}  // namespace

TEST(PluginBridge, TextsAreCutToTheBufferAndReportTheirFullLength) {
    File* file = File::createFromBuffer({0});
    PluginTask task;
    task.filePath = "/tmp/abcdefgh";  // 13 bytes
    AliasMap aliases;
    StrAliasMap strAliases{{L"name", L"0123456789"}};
    PluginContext ctx{file, nullptr, &aliases, &strAliases, &task};
    struct Case {
        int size;
        const char* expected;  // null: nothing written
    };
    // Each case expects the full length, 10: size 4 gives three characters and the terminator,
    // size 0 writes nothing, size 11 just fits all ten plus the terminator, and size 1 holds only
    // the terminator.
    for (const Case& c : {Case{4, "012"}, Case{0, nullptr}, Case{11, "0123456789"}, Case{1, ""}}) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(bridgeGetStrAlias(&ctx, "name", buffer, c.size), 10) << c.size;
        if (c.expected == nullptr) {
            EXPECT_EQ(buffer[0], '#');
        } else {
            EXPECT_STREQ(buffer, c.expected);
        }
    }
    char buffer[4];
    // The 13-byte path is cut to three bytes in the 4-byte buffer, yet its full length is still
    // returned.
    EXPECT_EQ(bridgeGetFilePath(&ctx, buffer, 4), 13);
    EXPECT_STREQ(buffer, "/tm");
    EXPECT_EQ(bridgeGetStrAlias(&ctx, "absent", buffer, 4), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(bridgeGetStrAlias(&ctx, nullptr, buffer, 4), 0);
    task.cancelled = true;
    EXPECT_EQ(bridgeGetFilePath(&ctx, buffer, 4), 0);
    EXPECT_STREQ(buffer, "");
    delete file;
}

TEST(PluginBridge, TagsKeepTheirSixtyFourBitPlaceAndNeverWrap) {
    EvaluatedTagList list;
    PluginContext ctx{nullptr, &list, nullptr, nullptr, nullptr};
    const uint64_t past4G = (5ull << 30) + 7;
    // A start of 5 GiB + 7 checks that offsets above 32 bits are kept; the colour "FF0000" is
    // stored as 0xFF0000FF, and no type means PluginValue shown in octal.
    bridgeAddTag(&ctx, "far", past4G, 16, "FF0000", nullptr, 0, "t");
    // Starting at kMax - 10 with length 100 would wrap round to 89; the end is clamped to kMax
    // instead.
    bridgeAddTag(&ctx, "wrap", kMax - 10, 100, nullptr, "blob", 1, nullptr);
    bridgeAddTag(&ctx, nullptr, 0, 1, nullptr, nullptr, 0, nullptr);  // ignored
    ASSERT_EQ(list.count, 2u);
    ASSERT_EQ(list.tags.size(), 2u);
    EXPECT_EQ(list.tags[0].start, past4G);
    EXPECT_EQ(list.tags[0].end, past4G + 16);
    EXPECT_EQ(list.tags[0].text, L"t");
    EXPECT_EQ(list.tags[0].entity->color, 0xFF0000FFu);
    EXPECT_EQ(list.tags[0].entity->type, TagType::PluginValue);
    EXPECT_EQ(list.tags[0].entity->format, TagFormat::Oct);
    EXPECT_EQ(list.tags[1].start, kMax - 10);
    EXPECT_EQ(list.tags[1].end, kMax);
    EXPECT_EQ(list.tags[1].entity->type, TagType::PluginBlob);
    // Kept tags go to the plug-in lists as well; the others belong to this evaluation only.
    EXPECT_EQ(list.entities.size(), 1u);
    EXPECT_EQ(list.pluginEntities.size(), 1u);
    EXPECT_EQ(list.pluginTags.size(), 1u);

    struct Kind {
        const char* text;
        TagType type;
        TagFormat format;
    };
    for (const Kind& k : {Kind{"string", TagType::String, TagFormat::Hex}, Kind{"stringz", TagType::StringZ, TagFormat::Hex},
                          Kind{"other", TagType::PluginValue, TagFormat::Oct}}) {
        // An empty colour gives 0, and an unknown type name falls back to PluginValue in octal.
        bridgeAddTag(&ctx, "k", 0, 1, "", k.text, 0, nullptr);
        EXPECT_EQ(list.tags.back().entity->type, k.type) << k.text;
        EXPECT_EQ(list.tags.back().entity->format, k.format) << k.text;
        EXPECT_EQ(list.tags.back().entity->color, 0u);
    }
}

TEST(PluginBridge, ReadsSeeEditsAndStopOnceCancelled) {
    File* file = File::createFromBuffer({10, 20, 30});
    // The edit makes byte 1 read as 99 instead of 20, so reads go through the edits rather than
    // the original buffer.
    ASSERT_TRUE(file->modifyByte(1, 99));
    PluginTask task;
    PluginContext ctx{file, &task.tagList, &task.aliases, &task.strAliases, &task};
    uint8_t value = 0;
    EXPECT_TRUE(bridgeReadByte(&ctx, 1, &value));
    EXPECT_EQ(value, 99);
    EXPECT_FALSE(bridgeReadByte(&ctx, 3, &value));
    EXPECT_EQ(bridgeFileSize(&ctx), 3u);
    bridgeSetAlias(&ctx, "a", 5);
    EXPECT_TRUE(bridgeHasAlias(&ctx, "a"));
    EXPECT_EQ(bridgeGetAlias(&ctx, "a"), 5u);
    EXPECT_FALSE(bridgeHasAlias(&ctx, nullptr));
    // Once cancelled, reads fail, the size reads as 0 and a tag is dropped even when it is to be
    // kept.
    task.cancelled = true;
    EXPECT_TRUE(bridgeIsCancelled(&ctx));
    EXPECT_FALSE(bridgeReadByte(&ctx, 0, &value));
    EXPECT_EQ(bridgeFileSize(&ctx), 0u);
    bridgeAddTag(&ctx, "late", 0, 1, nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(task.tagList.count, 0u);
    delete file;
}

TEST_F(PluginCommandsTest, SuccessHandsOverTagsAliasesSelectionAndOnlyTheLastStatus) {
    // Start 2 and size 3 reach the command as start 2, end 5; the later SetSelection(4, 6) is
    // expected back as start 4, size 3.
    ui.selectionStart = 2;
    ui.selectionSize = 3;
    ui.engine.GetAliases()[L"old"] = 1;
    Gate gate;
    uint64_t seenStart = 0, seenEnd = 0;
    g_command = [&](const PluginCallbacks* t, char*, int) {
        t->GetSelection(t->context, &seenStart, &seenEnd);
        t->SetStatus(t->context, "first", 100);
        t->SetStatus(t->context, "second", 200);
        t->AddTag(t->context, "kept", 1, 2, nullptr, nullptr, 1, nullptr);
        t->AddTag(t->context, "dropped", 1, 2, nullptr, nullptr, 0, nullptr);
        t->SetAlias(t->context, "found", 42);
        t->SetStrAlias(t->context, "kind", "demo");
        t->SetSelection(t->context, 4, 6);
        gate.wait();
        return 1;
    };
    StartPluginCommand("demo.cmd", L"Demo");
    EXPECT_EQ(ui.lastStatus(), L"Running: Demo...");
    EXPECT_EQ(ui.statuses.back().durationMs, 0u);
    StartPluginCommand("demo.cmd", L"Demo");  // dropped while the first runs
    // Waits up to 20 s for the command's second text, reading pendingStatus under statusLock since
    // the command thread writes it.
    for (int i = 0; i < 4000; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_pluginTask->statusLock);
            if (g_pluginTask->pendingStatus == L"second") break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A take-over while the command still waits at the gate shows only the newest pending text,
    // "second", with its 200 ms duration.
    ProcessPluginTask();
    EXPECT_EQ(ui.lastStatus(), L"second");
    EXPECT_EQ(ui.statuses.back().durationMs, 200u);
    EXPECT_EQ(ui.statuses.size(), 2u);  // "Running" and "second": "first" was replaced
    gate.release();
    finish();
    EXPECT_EQ(seenStart, 2u);
    EXPECT_EQ(seenEnd, 5u);
    // The command's own text stays: no completion text replaces it.
    EXPECT_EQ(ui.lastStatus(), L"second");
    EXPECT_EQ(ui.engine.GetAliases()[L"found"], 42u);
    // Aliases are merged: the command's "found" is added and the earlier "old" stays.
    EXPECT_EQ(ui.engine.GetAliases()[L"old"], 1u);
    EXPECT_EQ(ui.engine.GetStrAliases()[L"kind"], L"demo");
    EXPECT_EQ(ui.selectionStart, 4u);
    EXPECT_EQ(ui.selectionSize, 3u);
    // Kept tags appear only once the engine is invalidated and re-evaluates the document; the
    // unkept "dropped" tag is not among them.
    ui.engine.invalidate();
    ui.engine.evaluate(document);
    ASSERT_EQ(ui.engine.GetTagList()->tags.size(), 1u);  // the kept tag only
    EXPECT_EQ(ui.engine.GetTagList()->tags[0].entity->name, L"kept");
}

TEST_F(PluginCommandsTest, AnEarlierTextGivesWayToTheCompletionTextAndAFinalOneStays) {
    struct Case {
        int pauseAfterTextMs;
        std::wstring shown;
    };
    // With a 400 ms pause the take-over shows "my result" while the command runs and the
    // completion text follows it; without a pause the text is still pending when the command ends
    // and stays as the last status.
    for (const Case& c : {Case{400, L"Plugin Demo completed"}, Case{0, L"my result"}}) {
        // The lambda holds c by reference, which holds because finish() waits for the command
        // before the loop moves on.
        g_command = [&](const PluginCallbacks* t, char*, int) {
            t->SetStatus(t->context, "my result", 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseAfterTextMs));
            return 1;
        };
        StartPluginCommand("demo.cmd", L"Demo");
        finish();
        EXPECT_EQ(ui.lastStatus(), c.shown) << c.pauseAfterTextMs;
    }
}

TEST(PluginFolders, TheUsersFolderLoadsOnlyWhenThereIsAUserDataFolder) {
    PluginModulePaths paths;
    paths.resourceFolder = "/opt/nimbrel";
    paths.userDataFolder = "/home/u/.config/Nimbrel";
    // Each folder gets "/plugins" appended, the resource folder first; an empty user data folder
    // drops the second entry.
    EXPECT_EQ(PluginFolders(paths), (std::vector<std::string>{"/opt/nimbrel/plugins", "/home/u/.config/Nimbrel/plugins"}));
    paths.userDataFolder.clear();
    EXPECT_EQ(PluginFolders(paths), std::vector<std::string>{"/opt/nimbrel/plugins"});
}

TEST_F(PluginCommandsTest, AnotherDocumentGetsItsTagsButNotTheAliasesOrSelection) {
    Gate gate;
    g_command = [&](const PluginCallbacks* t, char*, int) {
        t->AddTag(t->context, "kept", 0, 1, nullptr, nullptr, 1, nullptr);
        t->SetAlias(t->context, "found", 42);
        t->SetSelection(t->context, 4, 6);
        gate.wait();
        return 1;
    };
    StartPluginCommand("demo.cmd", L"Demo");
    File* other = File::createFromBuffer({0, 0});
    // Switching the current document before the command ends: the kept tag still goes to document,
    // but the aliases and selection are not applied to the other one.
    ui.current = other;
    gate.release();
    finish();
    EXPECT_EQ(ui.engine.GetAliases().count(L"found"), 0u);
    EXPECT_EQ(ui.selectionSize, 0u);
    ui.engine.invalidate();
    ui.engine.evaluate(document);
    EXPECT_EQ(ui.engine.GetTagList()->tags.size(), 1u);
    // The kept tag is removed so the engine holds nothing of document when TearDown deletes it.
    ui.engine.RemovePluginTagsForFile(document);
    delete other;
}

TEST_F(PluginCommandsTest, FailureShowsTheErrorTextEvenWhenTheModuleFilledTheWholeBuffer) {
    struct Case {
        std::string written;  // what the module leaves in the buffer
        std::wstring shown;
    };
    // A buffer filled to its end with no terminator; the shown text keeps kPluginErrorBufferSize -
    // 1 of its bytes.
    const std::string full(kPluginErrorBufferSize, 'x');  // no terminator at all
    for (const Case& c : {Case{"", L"Plugin Demo failed"}, Case{"ValueError: bad", L"Plugin Demo failed: ValueError: bad"},
                          Case{full, L"Plugin Demo failed: " + std::wstring(kPluginErrorBufferSize - 1, L'x')}}) {
        g_command = [&](const PluginCallbacks* t, char* error, int size) {
            t->AddTag(t->context, "kept", 0, 1, nullptr, nullptr, 1, nullptr);
            std::memcpy(error, c.written.data(), std::min<size_t>(c.written.size(), static_cast<size_t>(size)));
            return 0;
        };
        StartPluginCommand("demo.cmd", L"Demo");
        finish();
        EXPECT_EQ(ui.lastStatus(), c.shown);
        EXPECT_EQ(ui.statuses.back().durationMs, 5000u);
    }
    ui.engine.invalidate();
    ui.engine.evaluate(document);
    EXPECT_TRUE(ui.engine.GetTagList()->tags.empty());  // nothing of a failed command is kept
}

TEST_F(PluginCommandsTest, NothingStartsWithoutModuleOrDocument) {
    // A null current document, and then a null handle, each stop the start before any task or
    // status exists.
    ui.current = nullptr;
    StartPluginCommand("demo.cmd", L"Demo");
    EXPECT_EQ(g_pluginTask, nullptr);
    ui.current = document;
    plugin.handle = nullptr;
    StartPluginCommand("demo.cmd", L"Demo");
    EXPECT_EQ(g_pluginTask, nullptr);
    EXPECT_TRUE(ui.statuses.empty());
}

TEST_F(PluginCommandsTest, ClosingTheCommandsDocumentDefersItsDeletionAndDropsTheResults) {
    Gate gate;
    g_command = [&](const PluginCallbacks* t, char*, int) {
        gate.wait();
        // Once cancelled, the document is out of reach.
        EXPECT_EQ(t->FileSize(t->context), 0u);
        t->AddTag(t->context, "kept", 0, 1, nullptr, nullptr, 1, nullptr);
        return 1;
    };
    StartPluginCommand("demo.cmd", L"Demo");
    File* other = File::createFromBuffer({0});
    // DeferPluginDocument refuses a document the running command does not use; for the command's
    // own it stores it, cancels the command once through the module and returns true.
    EXPECT_FALSE(DeferPluginDocument(other));
    ASSERT_TRUE(DeferPluginDocument(document));
    EXPECT_EQ(g_deferredPluginFile, document);
    EXPECT_EQ(g_cancelCalls, 1);
    ui.current = other;
    const size_t shown = ui.statuses.size();
    gate.release();
    finish();
    EXPECT_EQ(g_deferredPluginFile, nullptr);  // deleted by the take-over
    // Cleared so TearDown does not delete the document a second time.
    document = nullptr;
    EXPECT_EQ(ui.statuses.size(), shown);  // no completion text after a cancel
    delete other;
}

TEST_F(PluginCommandsTest, CommandsBecomeActions) {
    // A command without a name registers no action; the given name and shortcut become the
    // action's.
    commandRegisterCb(nullptr, "demo.cmd", "Demo", "Ctrl+Shift+D");
    commandRegisterCb(nullptr, "demo.none", nullptr, "");
    ASSERT_TRUE(actions.HasAction(L"demo.cmd"));
    EXPECT_FALSE(actions.HasAction(L"demo.none"));
    EXPECT_EQ(actions.GetAction(L"demo.cmd")->name, L"Demo");
    EXPECT_EQ(actions.GetAction(L"demo.cmd")->shortcut, L"Ctrl+Shift+D");
    ASSERT_TRUE(actions.ExecuteAction(L"demo.cmd"));
    finish();
    EXPECT_EQ(ui.lastStatus(), L"Plugin Demo completed");  // it showed no text of its own
    EXPECT_EQ(ui.statuses.back().durationMs, 3000u);
}
