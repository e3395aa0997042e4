// Changes on disk: the question with each answer, the silent reload, the watcher after our own
// saves, a reload that fails, and a mapped file that another program cut short.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/file_watcher.h"
#include "tests/app/shell/app_fixture.h"
#include "ui/controls/status_bar.h"

// The process environment, passed unchanged to the copy of sleep that RunningProgram spawns.
extern char** environ;

namespace app_test {
namespace {

// Title of the first dialog for every handled change of d.bin; each case checks it as dialog 0.
const std::string kChangedTitle = "The file \"d.bin\" has been changed on disk.";
// Title of the second dialog, which comes only after a merge in which the disk changed the same
// byte as the edit, as "Z123456789" does against the 'X' at byte 0.
const std::string kCollisionTitle = "Cannot merge changes for \"d.bin\"";

class DiskChangeTest : public AppTest {
protected:
    // d.bin "0123456789" open, byte 0 edited to 'X', then the file rewritten on disk.
    File* EditThenRewrite(const std::string& onDisk) {
        // Kept in the member so the checks can read the file on disk afterwards.
        path = Open("d.bin", "0123456789");
        File* file = app->GetCurrentFile();
        // The edit gives the document unsaved changes, so a change on disk leads to a question;
        // without edits the reload is silent, as the second test shows.
        file->modifyByte(0, 'X');
        // Written after the edit, so the disk now differs from what was loaded.
        nimbrel_test::writeFile(path, onDisk);
        return file;
    }

    // Polls the watchers as the frames do until the condition holds (a watcher polls every
    // 500 ms).
    bool PollUntil(const std::function<bool()>& condition) {
        // Ten seconds covers many 500 ms watcher periods; on timeout this returns false, so the
        // caller's ASSERT fails instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Reported changes are handled here, on the test's thread, just as a frame would
            // handle them.
            app->CheckFileWatchers();
            if (condition()) return true;
            // At 50 ms, about ten checks fall within each watcher period.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string path;
};

TEST_F(DiskChangeTest, EachAnswerOfTheQuestion) {
    // Answers are dialog choices, used in order. From the table, the first dialog takes 0 reload,
    // 1 merge, 2 save current and 3 ignore; the collision dialog takes 0 reload and 2 ignore. An
    // empty list acts like closing the dialog, and the result matches ignore. Merge example: the
    // disk changed bytes 5 to 9 to "abcde" and the edit changed byte 0, so the document becomes
    // "X1234abcde" and the disk stays as written.
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::string onDisk;
        std::string document;      // afterwards
        std::string disk;          // afterwards
        size_t questions;
    } cases[] = {
        {"reload", {0}, "0123456789", "0123456789", "0123456789", 1},
        {"merge", {1}, "01234abcde", "X1234abcde", "01234abcde", 1},
        {"merge collision, then reload", {1, 0}, "Z123456789", "Z123456789", "Z123456789", 2},
        {"merge collision, then ignore", {1, 2}, "Z123456789", "X123456789", "Z123456789", 2},
        {"save current", {2}, "0123456789", "X123456789", "X123456789", 1},
        {"ignore", {3}, "abcdefghij", "X123456789", "abcdefghij", 1},
        {"dialog closed", {}, "abcdefghij", "X123456789", "abcdefghij", 1},
    };
    // Each case opens d.bin again and closes its tab at the end, so the cases do not see each
    // other's state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File* file = EditThenRewrite(c.onDisk);
        // Clearing the titles makes the dialog count per case.
        dialogs.titles.clear();
        dialogs.choices = {c.answers.begin(), c.answers.end()};
        app->HandleFileChangedOnDisk(file);
        ASSERT_EQ(dialogs.titles.size(), c.questions);
        EXPECT_EQ(dialogs.titles[0], kChangedTitle);
        EXPECT_EQ(dialogs.messages[0], "Do you want to reload the file, merge your changes, save your version, or ignore?");
        if (c.questions > 1) {
            EXPECT_EQ(dialogs.titles[1], kCollisionTitle);
        }
        EXPECT_EQ(Text(*file), c.document);
        EXPECT_EQ(Disk(path), c.disk);
        // Whatever the answer, the watch on the file is running again afterwards.
        EXPECT_TRUE(app->IsWatching(file)) << "the watch starts again";
        EXPECT_EQ(app->hexView->GetFile(), file);
        // Dropping the edits leaves the tab with no unsaved changes when it closes.
        file->getEditBuffer().clear();
        app->CloseCurrentTab();
    }
}

TEST_F(DiskChangeTest, ADocumentWithoutEditsReloadsSilently) {
    path = Open("d.bin", "old");
    File* file = app->GetCurrentFile();
    nimbrel_test::writeFile(path, "newer");
    ASSERT_TRUE(PollUntil([&] { return Text(*file) == "newer"; }));
    EXPECT_TRUE(dialogs.titles.empty());
    EXPECT_EQ(app->hexView->GetFile(), file);
}

TEST_F(DiskChangeTest, OurOwnSaveIsNotAChangeOnDisk) {
    path = Open("d.bin", "0123456789");
    File* file = app->GetCurrentFile();
    // Byte 0 changed and one byte appended, so the saved file becomes "A123456789!".
    file->modifyByte(0, 'A');
    file->appendAndModifyByte('!');
    ASSERT_TRUE(app->PerformSave(0));
    // An edit right after saving, then two polls of the watcher: no question, no reload.
    file->modifyByte(1, 'B');
    ASSERT_EQ(app->g_fileWatchers.count(file), 1u);
    const FileWatcher& watcher = *app->g_fileWatchers.at(file);
    // Counting polls from here, two more polls give the watcher time to see the save's write.
    const uint64_t polls = watcher.pollCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (watcher.pollCount() < polls + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(watcher.pollCount(), polls + 2);
    // Handles anything the watcher reported.
    app->CheckFileWatchers();
    EXPECT_TRUE(dialogs.titles.empty());
    // The unsaved 'B' stays in the document and is not on disk.
    EXPECT_EQ(Text(*file), "AB23456789!");
    EXPECT_EQ(Disk(path), "A123456789!");
}

TEST_F(DiskChangeTest, TheWatchFollowsSaveAs) {
    path = Open("d.bin", "abc");
    File* file = app->GetCurrentFile();
    file->modifyByte(0, 'z');
    const std::string other = dir.file("e.bin");
    // Queued answer for the save dialog that Save As opens.
    dialogs.savePaths.push_back(other);
    app->actionRegistry->ExecuteAction(L"file.saveas");
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"e.bin"});
    EXPECT_EQ(Disk(other), "zbc");
    // Both files change; the document must take only e.bin's content, with no question.
    nimbrel_test::writeFile(path, "old path changed");
    nimbrel_test::writeFile(other, "new path changed");
    ASSERT_TRUE(PollUntil([&] { return Text(*file) == "new path changed"; }));
    EXPECT_TRUE(dialogs.titles.empty());
}

TEST_F(DiskChangeTest, AFailedReloadKeepsTheDocumentAndSaysSo) {
    path = Open("d.bin", "keep me");
    File* file = app->GetCurrentFile();
    // With the file gone, the reload that the watcher triggers cannot read it.
    ASSERT_EQ(unlink(path.c_str()), 0);
    // Waits for a temporary text in status section 0, where the failure is reported.
    ASSERT_TRUE(PollUntil([&] { return !app->statusBar->temporary.empty() && !app->statusBar->temporary[0].text.empty(); }));
    EXPECT_EQ(app->statusBar->temporary[0].text, s2ws("Cannot reload file: " + path));
    EXPECT_EQ(Text(*file), "keep me");
    EXPECT_EQ(app->GetCurrentFile(), file);
}

// A copy of a small program, running: the system refuses to open it for writing.
class RunningProgram {
public:
    // A copy of /bin/sleep, marked executable and run with "30", stays busy for longer than the
    // test takes.
    explicit RunningProgram(const std::string& copy) : path(copy) {
        const auto bytes = nimbrel_test::readFile("/bin/sleep");
        nimbrel_test::writeFile(copy, bytes);
        chmod(copy.c_str(), 0755);
        char* argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>("30"), nullptr};
        // If the spawn fails, pid is -1, and both the wait loop and the destructor skip the child.
        if (posix_spawn(&pid, copy.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
        // The copy is busy once the child runs it.
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        char target[4096];
        // Waits up to 1000 × 10 ms for /proc/<pid>/exe to name the copy; readlink does not add a
        // terminator, so n gives the length.
        for (int i = 0; pid > 0 && i < 1000; ++i) {
            const ssize_t n = readlink(exe.c_str(), target, sizeof target);
            if (n > 0 && std::string(target, size_t(n)) == copy) break;
            usleep(10000);
        }
    }
    // The child is killed and reaped so it does not outlive the test.
    ~RunningProgram() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string path;
    pid_t pid = -1;
};

TEST_F(DiskChangeTest, SaveCurrentOnAReadOnlyDocumentAsksForAPath) {
    RunningProgram program(dir.file("d.bin"));
    app->OpenFileInTab(s2ws(program.path));
    File* file = app->GetCurrentFile();
    ASSERT_NE(file, nullptr);
    // The test only makes sense when opening the file for writing was refused and the document
    // came up read-only.
    if (!file->isFileReadOnly()) GTEST_SKIP() << "this kernel lets a running program be opened for writing";
    file->modifyByte(0, 0x00);
    const std::string copy = dir.file("copy.bin");
    // Answer 2, save current, cannot write to the busy file, so a save dialog asks for a path and
    // the edit goes to copy.bin.
    dialogs.choices = {2};
    dialogs.savePaths.push_back(copy);
    app->HandleFileChangedOnDisk(file);
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{kChangedTitle});
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_EQ(nimbrel_test::readFile(copy).at(0), 0x00);
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"copy.bin"});
}

TEST_F(DiskChangeTest, ATruncatedMappedFileIsAskedAboutBeforeItIsSaved) {
    // A threshold of 0 makes the 64 KiB file mapped instead of loaded into memory.
    app->settings.memoryLoadThreshold = 0;  // map every file
    path = Open("d.bin", std::string(64 * 1024, 'm'));
    File* file = app->GetCurrentFile();
    ASSERT_TRUE(file->isMapped());
    file->modifyByte(0, 'E');
    // Another program cuts the file to zero bytes while it is mapped.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    uint8_t byte = 0xFF;
    // Offset 40000 lies past the new end of the file.
    file->getByte(40000, byte);  // the lost page reads as zero and flags the document
    ASSERT_TRUE(file->wasTruncatedOnDisk());

    // Ignored: nothing is written, the save reports failure.
    dialogs.choices = {3};
    EXPECT_FALSE(app->PerformSave(0));
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{kChangedTitle});
    EXPECT_EQ(Disk(path), "");

    // Reloaded: the document is the short file.
    dialogs.choices = {0};
    app->PerformSave(0);
    EXPECT_EQ(dialogs.titles.size(), 2u);
    EXPECT_FALSE(file->wasTruncatedOnDisk());
    EXPECT_EQ(file->getSize(), 0u);
}

}  // namespace
}  // namespace app_test
