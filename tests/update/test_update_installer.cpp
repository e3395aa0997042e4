// The hand-over to patchkin, run by a stub editor from a copy of the program folder, with a
// stand-in helper script that records how it was started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/patchkin/zip_fixture.h"
#include "tests/support/temp_dir.h"
#include "update/installer/update_installer.h"

using namespace nimbrel;
using namespace nimbrel_test;

namespace {

// Records its arguments, whether it leads its own session, and whether descriptor 20 of the
// editor reached it.
const char* kRecordingHelper =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/helper_record\"\n"
    "{ printf '%s\\n' \"$0\" \"$@\"\n"
    "  echo \"sid=$(cut -d' ' -f6 /proc/$$/stat) pid=$$\"\n"
    "  if [ -e /proc/$$/fd/20 ]; then echo leaked; else echo closed; fi\n"
    "} > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";

// Turns the bytes from readFile into a string, so the tests can compare the editor's output and
// the helper's record as text and print them when a check fails.
std::string Text(const std::string& path) {
    auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Uses lstat, so a symbolic link counts as present even when its target is missing; the result is
// true for any directory entry at the path.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Each test gets a fresh temporary folder holding "app dir", a copy of the update stub under the
// editor's name and, when a test asks for it, a file named patchkin; run starts the stub with the
// given arguments and sends its output to the file output.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A space in the folder name makes any splitting of the path on whitespace show up in the
        // recorded arguments.
        app = dir.file("app dir");
        ASSERT_TRUE(std::filesystem::create_directory(app));
        setEditorName("nimbrel");
    }
    void setEditorName(const std::string& name) {
        editor = app + "/" + name;
        // overwrite_existing lets a test call this again after SetUp has copied the stub as
        // nimbrel; the first copy stays in the folder under its old name.
        std::filesystem::copy_file(NIMBREL_UPDATE_STUB, editor, std::filesystem::copy_options::overwrite_existing);
    }
    // The mode decides whether the helper can be started: 0755 runs the script, and 0644 has no
    // execute bit, so the start fails.
    void helper(const std::string& content, mode_t mode) {
        ASSERT_TRUE(writeFile(app + "/patchkin", content));
        ASSERT_EQ(chmod((app + "/patchkin").c_str(), mode), 0);
    }
    int run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {editor};
        all.insert(all.end(), args.begin(), args.end());
        // The editor's path is always the first argument; the tests expect the output file to hold
        // only the latest run's output.
        return RunProgram(all, {}, dir.file("output"));
    }

    TempDir dir;
    std::string app;
    std::string editor;
};

}  // namespace

// The helper must be started as patchkin_old, replacing the stale file of that name. Each option
// is one array element, so the quotes, dollar sign and parentheses in the archive name reach it
// unchanged and no file named pwned is created.
TEST_F(HandOverTest, StartsTheRenamedHelperDetachedWithAnArgumentArray) {
    helper(kRecordingHelper, 0755);
    ASSERT_TRUE(writeFile(app + "/patchkin_old", std::string("left by an earlier update")));
    const std::string archive = dir.file("my \"update\" $(touch pwned) 'x'.zip");
    EXPECT_EQ(run({"launch", archive, app, "nimbrel"}), 0) << Text(dir.file("output"));
    // The record is waited for because the helper runs detached and may finish after the stub
    // exits; the script writes a .tmp file and renames it, so a partly written record is never
    // read.
    std::string record = WaitForFile(app + "/helper_record");
    // The --pid value given to the helper must equal the pid that the stub wrote to stub_pid.
    std::string pid = Text(app + "/stub_pid");
    std::string expected = app + "/patchkin_old\n--pid=" + pid + "\n--source=" + archive + "\n--target=" + app +
                           "\n--exe=nimbrel\n";
    EXPECT_EQ(record.substr(0, expected.size()), expected) << record;
    // Its own session (session id = its pid), and nothing of the editor's descriptors.
    std::string session = record.substr(expected.size());
    // The line after the arguments reads, for example, "sid=4321 pid=4321"; sid + 4 and own + 5
    // skip "sid=" and " pid=", and equal numbers mean the helper leads its own session.
    size_t sid = session.find("sid="), own = session.find(" pid=");
    ASSERT_NE(own, std::string::npos) << session;
    EXPECT_EQ(session.substr(sid + 4, own - sid - 4), session.substr(own + 5, session.find('\n') - own - 5)) << session;
    EXPECT_NE(session.find("closed"), std::string::npos) << session;
    // After the hand-over the helper exists only as patchkin_old, holding the script's exact
    // bytes, so the earlier leftover was replaced.
    EXPECT_FALSE(Exists(app + "/patchkin"));
    EXPECT_EQ(Text(app + "/patchkin_old"), kRecordingHelper);
    EXPECT_FALSE(Exists(dir.file("pwned")));
    EXPECT_FALSE(Exists(app + "/pwned"));
}

// install gets only the archive: --target comes from the folder that holds the editor, and --exe
// from the editor's file name, here editor2 rather than nimbrel.
TEST_F(HandOverTest, InstallPassesTheProgramFolderAndTheEditorsOwnName) {
    setEditorName("editor2");
    helper(kRecordingHelper, 0755);
    EXPECT_EQ(run({"install", "/tmp/a.zip"}), 0) << Text(dir.file("output"));
    std::string record = WaitForFile(app + "/helper_record");
    EXPECT_NE(record.find("\n--target=" + app + "\n--exe=editor2\n"), std::string::npos) << record;
}

TEST_F(HandOverTest, FailuresLeaveTheHelperUnderItsName) {
    // No helper: nothing is moved, the old copy stays.
    ASSERT_TRUE(writeFile(app + "/patchkin_old", std::string("old")));
    // With no patchkin in the folder the stub fails before any rename, so the stale patchkin_old
    // keeps its content.
    EXPECT_EQ(run({"launch", "/tmp/a.zip", app, "nimbrel"}), 1);
    EXPECT_EQ(Text(dir.file("output")), "patchkin not found in " + app + "\n");
    EXPECT_EQ(Text(app + "/patchkin_old"), "old");

    // A helper that cannot be started is moved back.
    helper("not a program", 0644);
    EXPECT_EQ(run({"launch", "/tmp/a.zip", app, "nimbrel"}), 1);
    EXPECT_EQ(Text(dir.file("output")), "Failed to launch patchkin\n");
    EXPECT_EQ(Text(app + "/patchkin"), "not a program");
    // The rename to patchkin_old replaced the earlier "old" file, so moving the helper back leaves
    // no patchkin_old at all.
    EXPECT_FALSE(Exists(app + "/patchkin_old"));
}

TEST_F(HandOverTest, WriteTestLeavesNothingBehind) {
    // can-update prints 1 when a file can be created in the program folder, and the probe file
    // update_test.tmp must be gone afterwards.
    EXPECT_EQ(run({"can-update"}), 0);
    EXPECT_EQ(Text(dir.file("output")), "1\n");
    EXPECT_FALSE(Exists(app + "/update_test.tmp"));
    // A test file left by an earlier run does not make the folder look read-only.
    ASSERT_TRUE(writeFile(app + "/update_test.tmp", std::string("stale")));
    EXPECT_EQ(run({"can-update"}), 0);
    EXPECT_EQ(Text(dir.file("output")), "1\n");
    EXPECT_FALSE(Exists(app + "/update_test.tmp"));

    // CanWriteFolder is false both for a path that does not exist and for a path that is a regular
    // file.
    EXPECT_FALSE(CanWriteFolder(dir.file("missing")));
    ASSERT_TRUE(writeFile(dir.file("a file"), std::string("x")));
    EXPECT_FALSE(CanWriteFolder(dir.file("a file")));
}

TEST(OpenUrl, OnlyWebAddressesAreOpened) {
    for (const char* url : {"", "/etc/passwd", "mailto:someone@example.org", "file:///etc/passwd", "javascript:alert(1)",
                            "http:/x", " https://x", "ftp://x"}) {
        EXPECT_FALSE(IsWebAddress(url)) << url;
        EXPECT_FALSE(UpdateInstaller::OpenUrl(url)) << url;
    }
    for (const char* url : {"http://x", "HTTPS://x/y", "hTtP://x"}) EXPECT_TRUE(IsWebAddress(url)) << url;
}
