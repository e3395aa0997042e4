// An install killed while it moves files into the program folder: whatever moment the kill
// comes, the next run (the library the editor calls at start, or patchkin itself) leaves exactly
// the old installation or the new one, and nothing of the update's own files. A file lost
// meanwhile never makes it a mix, and a journal that points elsewhere is refused untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "tests/patchkin/zip_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/patchkin/install_staging.h"
#include "update/install/install_moves.h"
#include "update/install/install_recovery.h"
#include "update/shared/download_folder.h"

using namespace nimbrel_test;

namespace {

// Counted in the forked installer only: renames until this process kills itself, and until
// one rename fails (as a move onto a full or read-only disk would).
long g_renamesBeforeKill = -1;
long g_renamesBeforeFailure = -1;
// Removing a journal fails, as on a disk that turned read-only.
bool g_journalsStay = false;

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

extern "C" int unlink(const char* path) noexcept {
    const std::string name = path;
    if (g_journalsStay && name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

namespace {

using Tree = std::map<std::string, FileState>;

std::string Describe(const FileState& state) {
    const std::string content = state.content.size() > 40 ? state.content.substr(0, 40) + "..." : state.content;
    return std::to_string(state.mode & 07777) + (S_ISDIR(state.mode) ? " folder" : " \"" + content + "\"");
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
        // The updater's download folder lies in the temporary folder: this test's own, which
        // the patchkin it starts shares.
        const char* tmp = std::getenv("TMPDIR");
        savedTmpdir = tmp ? tmp : "";
        setenv("TMPDIR", dir.path().c_str(), 1);
        const std::string downloads = nimbrel::CreatePrivateDownloadFolder();
        ASSERT_NE(downloads, "");
        archive = downloads + "/update.zip";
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
        ASSERT_TRUE(PutArchive());
    }

    void TearDown() override {
        if (savedTmpdir.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", savedTmpdir.c_str(), 1);
    }

    // The downloaded archive in its private folder, which goes with it once installed.
    bool PutArchive() {
        const std::string folder = archive.substr(0, archive.rfind('/'));
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        return writeFile(archive, std::string("archive"));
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
    // not every file could be put back, 3: installed, but its journal stays), or 100 + the
    // signal that ended it.
    int Install(long renamesBeforeKill, long failAt = -1, bool journalStays = false) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            nimbrel::InstallResult result;
            {
                patchkin::InstallStaging staging(target);
                staging.SetArchive(archive);
                bool ok = staging.Create() && staging.AddFolder("n4", 0700);
                for (const NewFile& file : update) {
                    ok = ok && staging.AddFile(file.relative, file.mode, [&](const auto& write) {
                        return write(file.content.data(), file.content.size());
                    });
                }
                if (!ok) _exit(10);
                if (renamesBeforeKill == 0) kill(getpid(), SIGKILL);
                g_renamesBeforeKill = renamesBeforeKill;
                g_renamesBeforeFailure = failAt;
                g_journalsStay = journalStays;
                result = staging.Commit();
            }  // the staging folder goes as in patchkin
            _exit(!result.whole ? 2 : !result.installed ? 1 : result.journalStays ? 3 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

    // A recovery in a forked child that kills itself after the given number of renames; 100 +
    // the signal that ended it, or its exit code.
    int RecoverKilledAfter(long renames) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            g_renamesBeforeKill = renames;
            std::string message;
            _exit(nimbrel::RecoverInstall(target, message) ? 0 : 1);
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

    // The staging folder and its journal that a killed run left, as "<target>/.patchkin_staging_XXXXXX".
    std::string StagingFolder() {
        for (const auto& entry : std::filesystem::directory_iterator(target)) {
            const std::string name = entry.path().filename().string();
            if (nimbrel::IsStagingName(name) && name.find('.', 1) == std::string::npos) return entry.path().string();
        }
        return "";
    }

    static bool Recover(const std::string& folder, std::string& message) {
        return nimbrel::RecoverInstall(folder, message);
    }

    TempDir dir;
    std::string savedTmpdir;
    std::string archive;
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
        ASSERT_TRUE(PutArchive());
        ASSERT_EQ(Install(kill), 100 + SIGKILL);
        std::string message;
        EXPECT_TRUE(Recover(target, message));
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(std::filesystem::exists(archive), kill == 0);  // gone once installed
        // Staged whole, an install whose journal was written is finished; one cut before
        // that never touched the installation.
        const Tree now = Snapshot(target);
        EXPECT_EQ(Differences(now, kill == 0 ? oldTree : newTree), "");
        RecordProperty("kill" + std::to_string(kill), now == oldTree ? "old" : now == newTree ? "new" : "mix");
        ExpectNoLeftovers();
        EXPECT_TRUE(Recover(target, message));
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
    EXPECT_TRUE(Recover(target, message));
    Tree now = Snapshot(target);
    EXPECT_TRUE(now == oldTree || now == newTree) << Differences(now, newTree);
    RecordProperty("killWhilePuttingBack", now == oldTree ? "old" : now == newTree ? "new" : "mix");
    ExpectNoLeftovers();
}

// A staged copy lost before its move was made: the install cannot be finished, and undoing it
// leaves every file that was not moved where it is, whatever the folder's listing order, also
// when the undoing is cut short in turn.
TEST_F(InstallRecoveryTest, AnIncompleteStagedCopyPutsTheOldFilesBack) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Moves run in the update's order: 2000 replacing ones (two renames each), then 1000 new
    // files, after the journal's rename.
    struct Case {
        long kill;
        std::string lost;
    } cases[] = {
        {1, update[0].relative},  // right after the journal: no move made yet
        {std::uniform_int_distribution<long>(2, 3998)(random), update[1999].relative},
        {std::uniform_int_distribution<long>(2, 5000)(random), update[2999].relative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("killed after " + std::to_string(c.kill) + " renames, " + c.lost + " lost");
        MakeOld();
        ASSERT_EQ(Install(c.kill), 100 + SIGKILL);
        const std::string staging = StagingFolder();
        ASSERT_EQ(unlink((staging + "/new/" + c.lost).c_str()), 0);
        // Killed again while it puts files back, the recovery is undone by the next one, never
        // finished: the lost file is still lost.
        if (c.kill > 1) {
            ASSERT_EQ(RecoverKilledAfter(c.kill / 2), 100 + SIGKILL);
        }
        std::string message;
        EXPECT_TRUE(Recover(target, message));
        EXPECT_NE(message.find("Undid an interrupted update in " + target), std::string::npos) << message;
        EXPECT_EQ(Differences(Snapshot(target), oldTree), "");
        EXPECT_TRUE(std::filesystem::exists(archive));  // an update not installed keeps its archive
        ExpectNoLeftovers();
        EXPECT_TRUE(Recover(target, message));
        EXPECT_EQ(message, "");
    }
}

// Killed halfway (the first 1000 files replaced), then files of the update's own lost: a lost
// backup alone does not stop the install from being finished; with a staged copy lost too it can
// be neither finished nor undone, and then nothing is touched and the run says so.
TEST_F(InstallRecoveryTest, ALostBackupIsFinishedAndWithALostStagedCopyTooNothingIsTouched) {
    for (bool stagedLostToo : {false, true}) {
        SCOPED_TRACE(stagedLostToo ? "backup and staged copy lost" : "backup lost");
        MakeOld();
        ASSERT_EQ(Install(1 + 2 * 1000), 100 + SIGKILL);
        const std::string staging = StagingFolder();
        ASSERT_EQ(unlink((staging + "/old/0").c_str()), 0);
        if (stagedLostToo) {
            ASSERT_EQ(unlink((staging + "/new/" + update[1500].relative).c_str()), 0);
        }
        const Tree before = Snapshot(target);
        std::string message;
        EXPECT_EQ(Recover(target, message), !stagedLostToo);
        if (!stagedLostToo) {
            EXPECT_EQ(message, "Finished an interrupted update in " + target);
            EXPECT_EQ(Differences(Snapshot(target), newTree), "");
            ExpectNoLeftovers();
            continue;
        }
        EXPECT_EQ(message, "Cannot finish or undo an interrupted update in " + target + " (the new " +
                               update[1500].relative + " is missing; the old " + update[0].relative +
                               " is missing): the folder may be incomplete; the journal " +
                               staging.substr(staging.rfind('/') + 1) + nimbrel::kJournalSuffix + " stays");
        EXPECT_EQ(Differences(Snapshot(target), before), "");
        EXPECT_FALSE(nimbrel::RecoverInterruptedUpdate(target, message));
        EXPECT_EQ(Differences(Snapshot(target), before), "");
    }
}

// Every move made, and then the journal stayed: the staging folder stays with it (its removal
// could not be made lasting), and once it is gone anyway the files in place show the install
// finished.
TEST_F(InstallRecoveryTest, AFinishedInstallWhoseJournalStayedIsFinishedAgain) {
    EXPECT_EQ(Install(-1, -1, true), 3);
    EXPECT_NE(StagingFolder(), "");
    std::string message;
    EXPECT_TRUE(Recover(target, message));
    EXPECT_EQ(message, "Finished an interrupted update in " + target);
    EXPECT_EQ(Differences(Snapshot(target), newTree), "");
    ExpectNoLeftovers();

    MakeOld();
    const long renames = 1 + static_cast<long>(update.size()) + 2000;
    ASSERT_EQ(Install(renames), 100 + SIGKILL);  // after the last move, before the journal goes
    std::filesystem::remove_all(StagingFolder());
    EXPECT_TRUE(Recover(target, message));
    EXPECT_EQ(message, "Finished an interrupted update in " + target);
    EXPECT_EQ(Differences(Snapshot(target), newTree), "");
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_FALSE(std::filesystem::exists(archive.substr(0, archive.rfind('/')))) << "the download folder stayed";
    ExpectNoLeftovers();
}

// A journal that is not this user's own, or that names anything outside the program folder and
// the download folder, is kept and followed in nothing: the folder and everything outside stay
// as they are, and the run says so.
TEST_F(InstallRecoveryTest, AJournalThatPointsElsewhereIsRefusedAndNothingIsTouched) {
    const std::string outside = dir.file("outside");
    auto journalPath = [&] { return StagingFolder() + nimbrel::kJournalSuffix; };
    auto editJournal = [&](const std::function<void(std::string&)>& edit) {
        auto bytes = readFile(journalPath());
        std::string text(bytes.begin(), bytes.end());
        edit(text);
        ASSERT_TRUE(writeFile(journalPath(), text));
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"an archive outside the download folder",
         [&] {
             ASSERT_TRUE(writeFile(outside + "/precious", std::string("keep me")));
             editJournal([&](std::string& text) {
                 size_t line = text.find("\narchive ");
                 if (line != std::string::npos) text.erase(line, text.find('\n', line + 1) - line);
                 text.insert(text.find('\n'), "\narchive " + outside + "/precious");
             });
         },
         "Refused the update journal"},
        {"a staging folder that is a link",
         [&] {
             const std::string staging = StagingFolder();
             ASSERT_EQ(rename(staging.c_str(), (outside + "/staging").c_str()), 0);
             ASSERT_EQ(symlink((outside + "/staging").c_str(), staging.c_str()), 0);
         },
         "Refused the update journal"},
        {"a folder on the way that is a link",
         [&] {
             ASSERT_EQ(rename((target + "/d7").c_str(), (outside + "/d7").c_str()), 0);
             ASSERT_EQ(symlink((outside + "/d7").c_str(), (target + "/d7").c_str()), 0);
         },
         "Refused the update journal"},
        {"a journal that others may write", [&] { ASSERT_EQ(chmod(journalPath().c_str(), 0666), 0); },
         "Cannot use the update journal"},
        {"a journal of another user", [&] { ASSERT_EQ(chown(journalPath().c_str(), 4242, 4242), 0); },
         "Cannot use the update journal"},
        {"a journal that is a link",
         [&] {
             const std::string journal = journalPath();
             ASSERT_EQ(rename(journal.c_str(), (outside + "/journal").c_str()), 0);
             ASSERT_EQ(symlink((outside + "/journal").c_str(), journal.c_str()), 0);
         },
         "Cannot use the update journal"},
        {"a damaged journal", [&] { editJournal([](std::string& text) { text.resize(text.size() / 2); }); },
         "Cannot read the update journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeOld();
        std::filesystem::remove_all(outside);
        ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
        ASSERT_EQ(Install(1), 100 + SIGKILL);
        c.make();
        const Tree before = Snapshot(target), outsideBefore = Snapshot(outside);
        for (int run = 0; run < 2; ++run) {  // and it stays refused
            std::string message;
            EXPECT_FALSE(Recover(target, message));
            EXPECT_EQ(message.rfind(c.said, 0), 0u) << message;
            EXPECT_NE(message.find(" in " + target + ": "), std::string::npos) << message;
            EXPECT_EQ(Differences(Snapshot(target), before), "");
            EXPECT_EQ(Differences(Snapshot(outside), outsideBefore), "");
        }
        EXPECT_TRUE(std::filesystem::exists(archive));
    }
}

TEST_F(InstallRecoveryTest, TheNextPatchkinRunFinishesTheMoveFirst) {
    ASSERT_EQ(Install(1500), 100 + SIGKILL);
    // An editor that finds the folder taken by the installer leaves it alone.
    {
        nimbrel::ProgramFolderLock installer;
        ASSERT_TRUE(installer.Acquire(target, 0));
        std::string message;
        EXPECT_TRUE(nimbrel::RecoverInterruptedUpdate(target, message));
        EXPECT_EQ(message, "");
        EXPECT_FALSE(Snapshot(target) == newTree);
    }
    // patchkin with an archive it cannot open still makes the installation whole first.
    ASSERT_EQ(RunProgram({NIMBREL_PATCHKIN, "--pid=2147483000", "--source=" + dir.file("missing.zip"), "--target=" + target},
                         {"TMPDIR=" + dir.path()}),
              3);
    EXPECT_EQ(Differences(Snapshot(target), newTree), "");
    ExpectNoLeftovers();
    EXPECT_FALSE(std::filesystem::exists(archive));
    auto bytes = readFile(dir.file("nimbrel_update.log"));
    std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("] Finished an interrupted update in " + target + "\n"), std::string::npos) << log;
}

// A journal it cannot follow stops patchkin before it installs anything: its log says why and
// that the installation may be incomplete, its exit code says so too, and no editor is started.
TEST_F(InstallRecoveryTest, PatchkinInstallsNothingOverAJournalItCannotFollow) {
    ASSERT_EQ(Install(1), 100 + SIGKILL);
    const std::string journal = StagingFolder() + nimbrel::kJournalSuffix;
    ASSERT_TRUE(writeFile(journal, std::string("nimbrel install journal\ngarbage\n")));
    ASSERT_TRUE(WriteZip(dir.file("next.zip"), {{"nimbrel", StubEditor("v3"), 0100755}}));
    const Tree before = Snapshot(target);
    EXPECT_EQ(RunProgram({NIMBREL_PATCHKIN, "--pid=2147483000", "--source=" + dir.file("next.zip"),
                          "--target=" + target},
                         {"TMPDIR=" + dir.path()}),
              5);
    EXPECT_EQ(Differences(Snapshot(target), before), "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("next.zip")));
    auto bytes = readFile(dir.file("nimbrel_update.log"));
    std::string log(bytes.begin(), bytes.end());
    const std::string name = journal.substr(journal.rfind('/') + 1);
    EXPECT_NE(log.find("] Cannot read the update journal " + name + " in " + target + ": it is damaged; it stays\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] The update in " + target +
                       " could be neither finished nor undone: the installation may be incomplete\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Starting application"), std::string::npos) << log;
}

TEST_F(InstallRecoveryTest, TheEditorAtStartRemovesAStagingFolderWithoutJournal) {
    ASSERT_EQ(Install(0), 100 + SIGKILL);
    std::string message;
    EXPECT_TRUE(nimbrel::RecoverInterruptedUpdate(target, message));
    EXPECT_EQ(message, "Removed a leftover update staging folder in " + target);
    EXPECT_EQ(Differences(Snapshot(target), oldTree), "");
    ExpectNoLeftovers();
}
