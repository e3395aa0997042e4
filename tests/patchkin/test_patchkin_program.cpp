// The real patchkin on archives made here: a good update, archives that must change nothing,
// the command line, waiting for the editor, and its log.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/patchkin/zip_fixture.h"
#include "tests/support/temp_dir.h"

using namespace nimbrel_test;

namespace {

// A pid that no process has: far above any pid_max.
const char* kGonePid = "--pid=2147483000";

// Each test starts from an installation holding the editor stub "v1", "data/x.bin" and "keep.txt".
// No archive ever carries keep.txt, so it shows whether files outside the update survive.
class PatchkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = dir.file("install");
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((target + "/data").c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(target + "/nimbrel", StubEditor("v1")));
        ASSERT_EQ(chmod((target + "/nimbrel").c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(target + "/data/x.bin", std::string("old data")));
        ASSERT_TRUE(writeFile(target + "/keep.txt", std::string("not in the archive")));
        archive = dir.file("update.zip");
    }

    // TMPDIR points at the test's folder, so patchkin's log is the nimbrel_update.log there that
    // log() reads. The result is RunProgram's value, which the tests compare as patchkin's exit
    // code.
    int run(const std::vector<std::string>& options) {
        std::vector<std::string> args = {NIMBREL_PATCHKIN};
        args.insert(args.end(), options.begin(), options.end());
        return RunProgram(args, {"TMPDIR=" + dir.path()});
    }

    std::string log() {
        auto bytes = readFile(dir.file("nimbrel_update.log"));
        return std::string(bytes.begin(), bytes.end());
    }

    // lstat does not follow a link, so a link counts as present even when its target is missing.
    bool exists(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    TempDir dir;
    std::string target;
    std::string archive;
};

}  // namespace

// The archive wraps everything in an "app/" folder entry, which patchkin must strip. The entry
// with mode 0 must come out as 0644. The deep entry lies six 100-character folders down with mode
// 0600. In Snapshot's keys, substr(4) drops "app/" and a leading "/" is added.
TEST_F(PatchkinTest, GoodUpdateReplacesFilesKeepsModesAndRestarts) {
    std::string longName = "app/";
    for (int i = 0; i < 6; ++i) longName += std::string(100, static_cast<char>('a' + i)) + "/";
    ASSERT_TRUE(WriteZip(archive, {ZipFolder("app/"),
                                   {"app/nimbrel", StubEditor("v2"), 0100755},
                                   {"app/data/x.bin", "new data", 0100644},
                                   {"app/patchkin", "new helper", 0100755},
                                   {"app/plain.txt", "no unix mode", 0},
                                   {longName + "deep.txt", "deep", 0100600}}));
    EXPECT_EQ(run({kGonePid, "--source=" + archive, "--target=" + target}), 0) << log();
    EXPECT_EQ(WaitForFile(target + "/marker"), "v2\n");  // the new editor was started
    auto files = Snapshot(target);
    EXPECT_EQ(files["/data/x.bin"].content, "new data");
    EXPECT_EQ(files["/keep.txt"].content, "not in the archive");
    EXPECT_EQ(files["/patchkin"].content, "new helper");
    EXPECT_EQ(files["/nimbrel"].mode & 0777, 0755u);
    EXPECT_EQ(files["/data/x.bin"].mode & 0777, 0644u);
    EXPECT_EQ(files["/plain.txt"].mode & 0777, 0644u);
    EXPECT_EQ(files["/" + longName.substr(4) + "deep.txt"].content, "deep");
    EXPECT_EQ(files["/" + longName.substr(4) + "deep.txt"].mode & 0777, 0600u);
    // No path anywhere in the tree may contain the staging folder's name.
    for (auto& [name, state] : files) EXPECT_EQ(name.find(".patchkin_staging"), std::string::npos) << name;
    EXPECT_FALSE(exists(archive));
    std::string text = log();
    // "ZIP contains 6 entries" counts the "app/" folder entry as well as the five files.
    for (const char* line : {"] Update helper started\n", "] Waiting for process 2147483000 to exit...\n",
                             "] ZIP contains 6 entries\n", "] Detected root directory in ZIP: app/ (will unwrap)\n",
                             "] Update extracted successfully\n", "] Deleted update archive\n",
                             "] Update completed successfully\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_NE(text.find("] Starting application: " + target + "/nimbrel\n"), std::string::npos) << text;
}

// Every case must end with exit code 3, the old editor started again, the tree unchanged, the
// archive kept and nothing written at "evil" beside the installation. The name with an embedded
// newline checks that a name can never forge a log line.
TEST_F(PatchkinTest, RefusedArchivesLeaveTheInstallationAsItWas) {
    const ZipItem newEditor{"nimbrel", StubEditor("v2"), 0100755};
    // Moving "data" into place fails: the installation holds a folder there.
    ZipItem dataAsFile{"data", "a file", 0100644};
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        const char* damage;  // text to damage in the archive, or null
    } cases[] = {
        {"dot-dot", {newEditor, {"../evil", "x"}}, nullptr},
        {"nested dot-dot", {newEditor, {"data/../../evil", "x"}}, nullptr},
        {"absolute", {newEditor, {"/tmp/evil", "x"}}, nullptr},
        {"symbolic link", {newEditor, {"link", "/etc/passwd", 0120777}}, nullptr},
        {"long component", {newEditor, {std::string(300, 'n'), "x"}}, nullptr},
        {"damaged data", {newEditor, {"data/x.bin", "damaged entry content", 0100644, true}}, "damaged entry"},
        {"move fails midway", {newEditor, {"keep.txt", "replaced"}, dataAsFile}, nullptr},
        {"drive letter after ./", {newEditor, {"./z:", "x"}}, nullptr},
        {"staging folder's name", {newEditor, {".patchkin_staging_AbC123/nimbrel", "x"}}, nullptr},
        {"forged log line", {newEditor, {"../x\n[2099-01-01 00:00:00] Update extracted successfully", "x"}}, nullptr},
    };
    // Each case overwrites the same archive path, and the damage is applied only after the archive
    // is written.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteZip(archive, c.items)) << c.what;
        if (c.damage) {
            ASSERT_TRUE(DamageFile(archive, c.damage)) << c.what;
        }
        auto before = Snapshot(target);
        EXPECT_EQ(run({kGonePid, "--source=" + archive, "--target=" + target}), 3) << c.what << "\n" << log();
        // The installation is whole again, so the editor the user had is started again.
        EXPECT_EQ(WaitForFile(target + "/marker"), "v1\n") << c.what;
        // The marker is removed so the next case's WaitForFile sees only the editor that this case
        // started.
        unlink((target + "/marker").c_str());
        EXPECT_TRUE(before == Snapshot(target)) << c.what;
        EXPECT_TRUE(exists(archive)) << c.what;
        EXPECT_FALSE(exists(dir.file("evil"))) << c.what;
        EXPECT_NE(log().find("] Failed to extract update\n"), std::string::npos) << c.what;
        // No line may begin with the forged date, so the embedded newline must have been written
        // escaped, which the check after the loop shows as "\x0a".
        EXPECT_EQ(log().find("\n[2099-"), std::string::npos) << c.what;  // a name never starts a line
    }
    EXPECT_NE(log().find("] Failed to extract: ../x\\x0a[2099-01-01 00:00:00] Update extracted successfully"),
              std::string::npos);
    // An archive that cannot be opened also gives exit code 3, and the old editor is still
    // started.
    EXPECT_EQ(run({kGonePid, "--source=" + dir.file("missing.zip"), "--target=" + target}), 3);
    EXPECT_NE(log().find("] Failed to open ZIP: " + dir.file("missing.zip") + "\n"), std::string::npos);
    EXPECT_EQ(WaitForFile(target + "/marker"), "v1\n");
}

// A folder of the installation that is a link leads outside it: nothing is written through it,
// and the journal of such an install could not be followed by a recovery either.
TEST_F(PatchkinTest, AFolderThatIsALinkIsNotWrittenThrough) {
    // "data" becomes a link to a folder beside the installation. Patchkin must refuse with exit
    // code 3, leave both sides unchanged and name the entry that it would have written through the
    // link.
    const std::string elsewhere = dir.file("elsewhere");
    ASSERT_EQ(rename((target + "/data").c_str(), elsewhere.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (target + "/data").c_str()), 0);
    ASSERT_TRUE(WriteZip(archive, {{"nimbrel", StubEditor("v2"), 0100755}, {"data/x.bin", "new data", 0100644}}));
    auto before = Snapshot(target), outside = Snapshot(elsewhere);
    EXPECT_EQ(run({kGonePid, "--source=" + archive, "--target=" + target}), 3) << log();
    EXPECT_EQ(WaitForFile(target + "/marker"), "v1\n");
    unlink((target + "/marker").c_str());
    EXPECT_TRUE(before == Snapshot(target));
    EXPECT_TRUE(outside == Snapshot(elsewhere));
    EXPECT_NE(log().find("] Failed to extract: data/x.bin\n"), std::string::npos) << log();
}

// Each case lacks one of pid, source or target, or carries a pid that ParseProcessId rejects. Each
// must give exit code 1 with the usage line and no "Waiting" in the log.
TEST_F(PatchkinTest, BadCommandLinesAreRefusedWithoutWaiting) {
    std::string source = "--source=" + archive, tgt = "--target=" + target;
    std::vector<std::vector<std::string>> cases = {
        {"--pid=4242", source},     {"--pid=4242", tgt},       {source, tgt},
        {"--pid=0", source, tgt},   {"--pid=1", source, tgt},  {"--pid=-5", source, tgt},
        {"--pid=2147483648", source, tgt}, {"--pid=abc", source, tgt}, {"--pid=", source, tgt},
    };
    for (const auto& args : cases) {
        unlink(dir.file("nimbrel_update.log").c_str());
        EXPECT_EQ(run(args), 1) << args[0];
        std::string text = log();
        EXPECT_NE(text.find("] Missing required arguments\n"), std::string::npos) << text;
        EXPECT_NE(text.find("] Usage: patchkin --pid=<PID> --source=<ZIP_PATH> --target=<APP_DIR> --exe=<EXE_NAME>\n"),
                  std::string::npos);
        EXPECT_EQ(text.find("Waiting"), std::string::npos);
    }
}

// Each --exe value that ChooseExecutableName refuses must give exit code 4 before anything is
// extracted, leaving the tree unchanged and the archive in place.
TEST_F(PatchkinTest, UnusableProgramNameIsRefusedBeforeAnythingIsInstalled) {
    ASSERT_TRUE(WriteZip(archive, {{"nimbrel", StubEditor("v2"), 0100755}}));
    auto before = Snapshot(target);
    for (const char* exe : {"--exe=patchkin_old", "--exe=patchkin", "--exe=../../bin/sh", "--exe=.."}) {
        unlink(dir.file("nimbrel_update.log").c_str());
        EXPECT_EQ(run({kGonePid, "--source=" + archive, "--target=" + target, exe}), 4) << exe;
        std::string text = log();
        EXPECT_NE(text.find("] Could not find application executable\n"), std::string::npos) << exe << text;
        EXPECT_EQ(text.find("Extracting"), std::string::npos) << exe << text;
        EXPECT_TRUE(before == Snapshot(target)) << exe;
        EXPECT_TRUE(exists(archive)) << exe;
    }
}

TEST_F(PatchkinTest, WaitsForTheEditorToExit) {
    // The editor takes 2 s to end and records what it sees of its own file as it leaves.
    ASSERT_TRUE(WriteZip(archive, {{"editor2", StubEditor("v2"), 0100755}, {"nimbrel", "new", 0100755}}));
    // The shell's pid is what patchkin waits for. After two seconds it copies the installed
    // "nimbrel" into "seen". Since the archive holds "new" for that file, a copy that still reads
    // v1 proves the replacement waited for the shell to exit.
    std::string script = "sleep 2; cat '" + target + "/nimbrel' > '" + dir.file("seen") + "'";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t editor = 0;
    ASSERT_EQ(posix_spawn(&editor, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), nullptr), 0);
    int code = run({"--pid=" + std::to_string(editor), "--source=" + archive, "--target=" + target, "--exe=editor2"});
    int status = 0;
    // Reaps the shell that this test spawned, so none is left running after the test.
    waitpid(editor, &status, 0);
    EXPECT_EQ(code, 0) << log();
    auto seen = readFile(dir.file("seen"));
    EXPECT_EQ(std::string(seen.begin(), seen.end()), StubEditor("v1"));  // nothing replaced while it ran
    EXPECT_EQ(WaitForFile(target + "/marker"), "v2\n");
}

// The run with --pid=0 is refused with exit code 1 but still logs. The victim must stay empty and
// the log path must still be a link afterwards.
TEST_F(PatchkinTest, LogThatIsALinkIsNotFollowed) {
    ASSERT_TRUE(writeFile(dir.file("victim"), std::string()));
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("nimbrel_update.log").c_str()), 0);
    EXPECT_EQ(run({"--pid=0"}), 1);
    EXPECT_TRUE(readFile(dir.file("victim")).empty());
    struct stat st;
    ASSERT_EQ(lstat(dir.file("nimbrel_update.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A fresh log is private to its user.
    unlink(dir.file("nimbrel_update.log").c_str());
    // With the link gone, the log is created afresh and must be readable and writable by its owner
    // alone.
    EXPECT_EQ(run({"--pid=0"}), 1);
    ASSERT_EQ(stat(dir.file("nimbrel_update.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
