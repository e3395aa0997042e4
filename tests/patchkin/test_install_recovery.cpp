// An install killed while it moves files into the program folder: whatever moment the kill
// comes, the next run (the library the editor calls at start, or patchkin itself) leaves exactly
// the old installation or the new one, and nothing of the update's own files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "tests/patchkin/zip_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/patchkin/install_staging.h"
#include "update/install/install_moves.h"

using namespace nimbrel_test;

namespace {

// Counted in the forked installer only: renames until this process kills itself, and until
// one rename fails (as a move onto a full or read-only disk would).
long g_renamesBeforeKill = -1;
long g_renamesBeforeFailure = -1;

}  // namespace

// Every rename of the code under test passes here, so a kill lands between two of its steps.
extern "C" int rename(const char* from, const char* to) noexcept {
    if (g_renamesBeforeFailure > 0 && --g_renamesBeforeFailure == 0) {
        errno = EIO;
        return -1;
    }
    int result = static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
    if (g_renamesBeforeKill > 0 && --g_renamesBeforeKill == 0) kill(getpid(), SIGKILL);
    return result;
}

namespace {

using Tree = std::map<std::string, FileState>;

std::string Describe(const FileState& state) {
    return std::to_string(state.mode & 07777) + (S_ISDIR(state.mode) ? " folder" : " \"" + state.content + "\"");
}

// The first few differences, "" when the trees are equal.
std::string Differences(const Tree& have, const Tree& want) {
    std::string text;
    int shown = 0;
    for (const auto& [name, state] : have) {
        auto it = want.find(name);
        if (it == want.end() || it->second != state)
            text += ++shown <= 5 ? name + ": has " + Describe(state) + ", wants " +
                                       (it == want.end() ? "nothing" : Describe(it->second)) + "\n"
                                 : "";
    }
    for (const auto& [name, state] : want)
        if (!have.count(name)) text += ++shown <= 10 ? name + ": missing\n" : "";
    return shown > 0 ? std::to_string(shown) + " differences\n" + text : "";
}

struct NewFile {
    std::string relative;
    int mode;
    std::string content;
};

class InstallRecoveryTest : public ::testing::Test {
protected:
    static constexpr int kOldFiles = 3000;

    void SetUp() override {
        target = dir.file("install");
        // The update replaces two thirds of the files, adds files to old and new folders (one
        // nested, one a folder entry of its own with a mode) and changes some modes.
        for (int i = 0; i < 2000; ++i)
            update.push_back({OldName(i), i % 7 == 0 ? 0755 : -1, "new " + std::to_string(i)});
        for (int i = 0; i < 500; ++i)
            update.push_back({"d" + std::to_string(i % 30) + "/added" + std::to_string(i), 0644, "added"});
        for (int i = 0; i < 500; ++i)
            update.push_back({"n" + std::to_string(i % 5) + (i % 2 ? "/deep/" : "/") + "f" + std::to_string(i), 0600, "fresh"});
        MakeOld();
        if (newTree.empty()) {  // the same for every test: made once
            oldTree = Snapshot(target);
            ASSERT_EQ(Install(-1), 0);  // an install that nothing interrupts
            newTree = Snapshot(target);
            ASSERT_NE(oldTree, newTree);
            ASSERT_EQ(newTree.size(), oldTree.size() + 1000 + 10);  // the added files and folders, no staging
            MakeOld();
        }
    }

    static std::string OldName(int i) { return "d" + std::to_string(i % 30) + "/f" + std::to_string(i); }

    void MakeOld() {
        std::filesystem::remove_all(target);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        for (int k = 0; k < 30; ++k) ASSERT_EQ(mkdir((target + "/d" + std::to_string(k)).c_str(), 0755), 0);
        for (int i = 0; i < kOldFiles; ++i) ASSERT_TRUE(writeFile(target + "/" + OldName(i), "old " + std::to_string(i)));
    }

    // Installs the update in a forked child that kills itself after the given number of
    // renames (0: right before the moves begin, -1: never), and whose rename number failAt
    // fails. Returns the child's exit code (1: the install failed and every file is back, 2:
    // not every file could be put back), or 100 + the signal that ended it.
    int Install(long renamesBeforeKill, long failAt = -1) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            bool ok;
            {
                patchkin::InstallStaging staging(target);
                staging.SetArchive(dir.file("update.zip"));
                ok = staging.Create() && staging.AddFolder("n4", 0700);
                for (const NewFile& file : update) {
                    ok = ok && staging.AddFile(file.relative, file.mode, [&](const auto& write) {
                        return write(file.content.data(), file.content.size());
                    });
                }
                if (renamesBeforeKill == 0) kill(getpid(), SIGKILL);
                g_renamesBeforeKill = renamesBeforeKill;
                g_renamesBeforeFailure = failAt;
                std::string failed;
                bool restored = false;
                ok = ok && staging.Commit(failed, restored);
                if (!ok && !restored) _exit(2);
            }  // the staging folder goes as in patchkin
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

    // Nothing of the update's own: no staging folder, no journal, no temporary journal.
    void ExpectNoLeftovers() {
        for (const auto& entry : std::filesystem::directory_iterator(target))
            EXPECT_FALSE(nimbrel::IsStagingName(entry.path().filename().string())) << entry.path();
    }

    // Names one file that the killed run had staged but not yet moved.
    std::string UnmovedStagedFile() {
        for (const auto& entry : std::filesystem::directory_iterator(target)) {
            std::string name = entry.path().filename().string();
            if (!nimbrel::IsStagingName(name) || !entry.is_directory()) continue;
            for (const auto& file : std::filesystem::recursive_directory_iterator(entry.path().string() + "/new"))
                if (file.is_regular_file()) return file.path().string();
        }
        return "";
    }

    TempDir dir;
    std::string target;
    std::vector<NewFile> update;
    static inline Tree oldTree, newTree;
};

}  // namespace

TEST_F(InstallRecoveryTest, AKillAtAnyMomentLeavesTheOldOrTheNewInstallation) {
    // One rename places the journal, then one per new file and one per file it replaces.
    const long renames = 1 + static_cast<long>(update.size()) + 2000;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<long> kills = {0, 1, 2, renames - 1};
    for (int i = 0; i < 5; ++i) kills.push_back(std::uniform_int_distribution<long>(3, renames - 2)(random));
    for (long kill : kills) {
        SCOPED_TRACE("killed after " + std::to_string(kill) + " renames");
        MakeOld();
        ASSERT_TRUE(writeFile(dir.file("update.zip"), std::string("archive")));
        ASSERT_EQ(Install(kill), 100 + SIGKILL);
        std::string message;
        EXPECT_TRUE(nimbrel::RecoverInstall(target, message));
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(std::filesystem::exists(dir.file("update.zip")), kill == 0);  // gone once installed
        // Staged whole, an install whose journal was written is finished; one cut before
        // that never touched the installation.
        EXPECT_EQ(Differences(Snapshot(target), kill == 0 ? oldTree : newTree), "");
        ExpectNoLeftovers();
        EXPECT_TRUE(nimbrel::RecoverInstall(target, message));
        EXPECT_EQ(message, "");  // nothing left to do
    }
}

TEST_F(InstallRecoveryTest, AMoveThatFailsPutsEveryFileBackEvenIfKilledMeanwhile) {
    const long renames = 1 + static_cast<long>(update.size()) + 2000;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const long failAt = std::uniform_int_distribution<long>(3, renames)(random);
    SCOPED_TRACE("rename " + std::to_string(failAt) + " fails");
    EXPECT_EQ(Install(-1, failAt), 1);
    EXPECT_EQ(Differences(Snapshot(target), oldTree), "");
    ExpectNoLeftovers();
    // Killed while it puts the files back: the next run ends with the old or the new files.
    // Before the failure failAt - 1 renames were made (the journal's among them); putting back
    // takes one for each but the journal's.
    const long killAt = failAt + std::uniform_int_distribution<long>(0, failAt - 3)(random);
    SCOPED_TRACE("killed after " + std::to_string(killAt) + " renames");
    ASSERT_EQ(Install(killAt, failAt), 100 + SIGKILL);
    std::string message;
    EXPECT_TRUE(nimbrel::RecoverInstall(target, message));
    Tree now = Snapshot(target);
    EXPECT_TRUE(now == oldTree || now == newTree) << Differences(now, newTree);
    ExpectNoLeftovers();
}

TEST_F(InstallRecoveryTest, AnIncompleteStagedCopyPutsTheOldFilesBack) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    long kill = std::uniform_int_distribution<long>(2, 3000)(random);
    SCOPED_TRACE("killed after " + std::to_string(kill) + " renames");
    ASSERT_EQ(Install(kill), 100 + SIGKILL);
    std::string lost = UnmovedStagedFile();
    ASSERT_NE(lost, "");
    ASSERT_EQ(unlink(lost.c_str()), 0);
    std::string message;
    EXPECT_TRUE(nimbrel::RecoverInstall(target, message));
    EXPECT_NE(message.find("Undid an interrupted update"), std::string::npos) << message;
    EXPECT_EQ(Differences(Snapshot(target), oldTree), "");
    ExpectNoLeftovers();
}

TEST_F(InstallRecoveryTest, TheNextPatchkinRunFinishesTheMoveFirst) {
    ASSERT_TRUE(writeFile(dir.file("update.zip"), std::string("archive")));
    ASSERT_EQ(Install(1500), 100 + SIGKILL);
    // An editor that finds the folder taken by the installer leaves it alone.
    {
        nimbrel::ProgramFolderLock installer;
        ASSERT_TRUE(installer.Acquire(target, 0));
        EXPECT_EQ(nimbrel::RecoverInterruptedUpdate(target), "");
        EXPECT_FALSE(Snapshot(target) == newTree);
    }
    // patchkin with an archive it cannot open still makes the installation whole first.
    ASSERT_EQ(RunProgram({NIMBREL_PATCHKIN, "--pid=2147483000", "--source=" + dir.file("missing.zip"), "--target=" + target},
                         {"TMPDIR=" + dir.path()}),
              3);
    EXPECT_EQ(Differences(Snapshot(target), newTree), "");
    ExpectNoLeftovers();
    EXPECT_FALSE(std::filesystem::exists(dir.file("update.zip")));
    auto bytes = readFile(dir.file("nimbrel_update.log"));
    std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("] Finished an interrupted update in " + target + "\n"), std::string::npos) << log;
}

TEST_F(InstallRecoveryTest, TheEditorAtStartRemovesAStagingFolderWithoutJournal) {
    ASSERT_EQ(Install(0), 100 + SIGKILL);
    EXPECT_EQ(nimbrel::RecoverInterruptedUpdate(target), "Removed a leftover update staging folder in " + target);
    EXPECT_EQ(Differences(Snapshot(target), oldTree), "");
    ExpectNoLeftovers();
}
