// Start-up, tabs and files of the application without a display: the placeholder, the ways a
// file opens, saving, the unsaved-changes question, closing, standard input's document and the
// shut-down.
#include <sys/stat.h>
#include <unistd.h>

#include "app/dialogs/update_flow.h"
#include "tests/app/shell/app_fixture.h"
#include "ui/controls/status_bar.h"

namespace app_test {
namespace {

using TabsTest = AppTest;

// The fixture has already started the application, so the first tab is the empty placeholder; the
// view is bound to that same file object, which holds zero bytes.
TEST_F(TabsTest, StartsWithOnePlaceholderBoundToTheView) {
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"(empty)"});
    ASSERT_NE(app->GetCurrentFile(), nullptr);
    EXPECT_EQ(app->hexView->GetFile(), app->GetCurrentFile());
    EXPECT_EQ(app->GetCurrentFile()->getSize(), 0u);
}

// The first file takes over the placeholder's tab; each later file is added after the active tab,
// and since the new tab becomes active, the titles come out in opening order.
TEST_F(TabsTest, OpeningAFileTakesTheReusableTabOrAddsOneAfterTheActive) {
    const std::string a = Open("a.bin", "AAAA");
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"a.bin"}) << "the empty placeholder is replaced";
    // Files opened from disk are watched for changes; compare the missing path in the next test,
    // which is not watched.
    EXPECT_TRUE(app->IsWatching(app->GetCurrentFile()));

    Open("b.bin", "BB");
    Open("c.bin", "C");
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a.bin", L"b.bin", L"c.bin"}));
    EXPECT_EQ(Tabs().GetActiveTab(), 2);
    EXPECT_EQ(Text(*app->hexView->GetFile()), "C");

    // Already open: its tab becomes active, nothing is added.
    app->OpenFileInTab(s2ws(a));
    // Reopening a path that already has a tab only activates that tab: the count stays at 3 and
    // the view is rebound to tab 0's file.
    EXPECT_EQ(Tabs().GetTabCount(), 3);
    EXPECT_EQ(Tabs().GetActiveTab(), 0);
    EXPECT_EQ(app->hexView->GetFile(), Tabs().GetTab(0).file);
}

TEST_F(TabsTest, AMissingPathBecomesANewUnwatchedDocument) {
    // The path does not exist yet, but it still gets a tab under its file name, as a new document.
    app->OpenFileInTab(s2ws(dir.file("later.bin")));
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"later.bin"});
    File* file = app->GetCurrentFile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isNew());
    EXPECT_FALSE(app->IsWatching(file));
    // Saving it asks for a path.
    file->appendByte(0x42);
    // A new document has no path, so PerformSave(0) takes the path queued for the save dialog; the
    // one byte 0x42 reads as "B" on disk.
    dialogs.savePaths.push_back(dir.file("later.bin"));
    EXPECT_TRUE(app->PerformSave(0));
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_EQ(Disk(dir.file("later.bin")), "B");
    EXPECT_TRUE(app->IsWatching(file)) << "watched from its new path on";
}

TEST_F(TabsTest, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
    Open("a.bin", "A");
    // Opening a folder fails: an error box names the path, and the tab list stays as it was.
    app->OpenFileInTab(s2ws(dir.path()));  // a folder is not a document
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"a.bin"});
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Error");
    EXPECT_EQ(dialogs.messages[0], "Cannot open file: " + dir.path());
}

TEST_F(TabsTest, OpenDialogOffersAllAndTextFilters) {
    dialogs.openPaths.push_back(MakeFile("t.txt", "text"));
    // file.open passes its filter list to the open dialog, and the queued path is what that dialog
    // returns.
    app->actionRegistry->ExecuteAction(L"file.open");
    ASSERT_EQ(dialogs.openFilters.size(), 1u);
    const auto& filters = dialogs.openFilters[0];
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "All");
    EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*"});
    EXPECT_EQ(filters[1].name, "Text");
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.txt", "*.TXT"}));
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"t.txt"});
}

TEST_F(TabsTest, SwitchingTabsKeepsEachTabsViewState) {
    Open("a.bin", std::string(64, 'a'));
    app->hexView->SetSelection(5, 5);
    Open("b.bin", std::string(64, 'b'));
    // The selection's end is inclusive: (9, 12) starts at 9 and covers four bytes, as the checks
    // below show.
    app->hexView->SetSelection(9, 12);
    // Each tab keeps its own selection, and switching back restores it into the shared view.
    app->SwitchToTab(0);
    EXPECT_EQ(app->hexView->GetSelectionStart(), 5u);
    app->SwitchToTab(1);
    EXPECT_EQ(app->hexView->GetSelectionStart(), 9u);
    EXPECT_EQ(app->hexView->GetSelectionSize(), 4u);

    Open("c.bin", "c");
    // Previous from the first goes to the last; next from the last to the first.
    app->SwitchToTab(0);
    // With three tabs, "previous" from index 0 wraps to index 2.
    app->actionRegistry->ExecuteAction(L"tab.prev");
    EXPECT_EQ(Tabs().GetActiveTab(), 2);
    app->actionRegistry->ExecuteAction(L"tab.next");
    EXPECT_EQ(Tabs().GetActiveTab(), 0);
}

TEST_F(TabsTest, TheUnsavedChangesQuestionAndEachAnswer) {
    struct Case {
        int answer;  // -1: the dialog is closed
        bool closes;
        std::string disk;
    } cases[] = {{0, true, "Xbc"}, {1, true, "abc"}, {2, false, "abc"}, {-1, false, "abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each round reopens q.bin with the bytes "abc", so a round that keeps the tab must close
        // it before the next round starts.
        const std::string path = Open("q.bin", "abc");
        const int index = Tabs().GetActiveTab();
        app->GetCurrentFile()->modifyByte(0, 'X');
        dialogs.titles.clear();
        // For -1 no choice is queued, which is the case the Case comment describes as the dialog
        // being closed.
        if (c.answer >= 0) dialogs.choices.push_back(c.answer);
        app->actionRegistry->ExecuteAction(L"tab.close");
        ASSERT_EQ(dialogs.titles.size(), 1u);
        EXPECT_EQ(dialogs.titles[0], "Do you want to save changes to \"q.bin\"?");
        EXPECT_EQ(dialogs.messages[0], "Your changes will be lost if you don't save them.");
        EXPECT_EQ(Disk(path), c.disk);
        // The tab survived if the active tab is still titled q.bin.
        const bool stillOpen = Tabs().GetTab(Tabs().GetActiveTab()).title == L"q.bin";
        EXPECT_EQ(stillOpen, !c.closes);
        if (stillOpen) {
            // Undoing the edit lets CloseTab close the tab without asking a second question.
            app->GetCurrentFile()->undo();
            app->CloseTab(index);
        }
    }
}

TEST_F(TabsTest, ClosingTheLastTabLeavesOnePlaceholder) {
    Open("a.bin", "A");
    app->CloseCurrentTab();
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"(empty)"});
    EXPECT_EQ(Tabs().GetActiveTab(), 0);
    EXPECT_EQ(app->hexView->GetFile(), app->GetCurrentFile());
    // Closing the only real file leaves a new placeholder, and no watcher remains.
    EXPECT_TRUE(app->g_fileWatchers.empty());
}

TEST_F(TabsTest, ClosingABackgroundTabKeepsTheActiveOne) {
    Open("a.bin", "A");
    Open("b.bin", "B");
    app->hexView->SetSelection(0, 0);
    // Tab 0 is closed while tab 1 is active, so the view stays on b.bin.
    app->CloseTab(0);
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"b.bin"});
    EXPECT_EQ(Text(*app->hexView->GetFile()), "B");
}

TEST_F(TabsTest, ExitAsksForEachChangedTabAndStopsAtCancel) {
    Open("a.bin", "A");
    app->GetCurrentFile()->modifyByte(0, 'x');
    Open("b.bin", "B");
    app->GetCurrentFile()->modifyByte(0, 'y');
    // Choice 2 cancels at the first changed tab, a.bin, which is activated to be asked about: one
    // question, and the result is false.
    dialogs.choices = {2};
    EXPECT_FALSE(app->ConfirmCloseAllTabs());
    EXPECT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(Tabs().GetActiveTab(), 0) << "the user is shown the tab asked about";
    // Two "Don't Save" answers let both tabs through; the two new questions bring the total to
    // three.
    dialogs.choices = {1, 1};
    EXPECT_TRUE(app->ConfirmCloseAllTabs());
    EXPECT_EQ(dialogs.titles.size(), 3u);
}

// Every way a save can fail says why in its error box, under the path; a save in place that
// fails then offers Save As.
TEST_F(TabsTest, AFailedSaveShowsItsReason) {
    // This text follows the path on a new line in each error message below.
    const std::string why = "\nCreating the temporary file: No such file or directory";
    // A document whose folder is gone: Save, and the disk-change question's "Save Current".
    auto openInGoneFolder = [&](const std::string& name) {
        const std::string folder = dir.file(name), path = folder + "/d.bin";
        mkdir(folder.c_str(), 0700);
        EXPECT_TRUE(nimbrel_test::writeFile(path, std::string("abcd")));
        app->OpenFileInTab(s2ws(path));
        app->GetCurrentFile()->modifyByte(0, 'X');
        EXPECT_EQ(unlink(path.c_str()), 0);
        EXPECT_EQ(rmdir(folder.c_str()), 0);
        return path;
    };
    std::string path = openInGoneFolder("save");
    dialogs.savePaths.push_back(dir.file("elsewhere.bin"));
    // The save in place fails, but PerformSave still returns true: the error box is shown, then
    // Save As writes the edited bytes to elsewhere.bin.
    EXPECT_TRUE(app->PerformSave(Tabs().GetActiveTab()));
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{"Error"});
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Cannot save file: " + path + why});
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_EQ(Disk(dir.file("elsewhere.bin")), "Xbcd");

    path = openInGoneFolder("current");
    dialogs.choices = {2};  // Save Current; its Save As is cancelled
    app->HandleFileChangedOnDisk(app->GetCurrentFile());
    // The titles are not cleared: the first error stays at 0, the disk-change question is at 1,
    // and this save's error is at 2.
    ASSERT_EQ(dialogs.titles.size(), 3u);
    EXPECT_EQ(dialogs.titles[2], "Error");
    EXPECT_EQ(dialogs.messages[2], "Cannot save file: " + path + why);
    EXPECT_EQ(dialogs.saveDialogs, 2);

    // Save As into a folder that does not exist.
    const std::string missing = dir.file("missing/x.bin");
    dialogs.savePaths.push_back(missing);
    // Save As into a missing folder returns false and adds a fourth title.
    EXPECT_FALSE(app->PerformSaveAs(Tabs().GetActiveTab()));
    ASSERT_EQ(dialogs.titles.size(), 4u);
    EXPECT_EQ(dialogs.titles[3], "Error");
    EXPECT_EQ(dialogs.messages[3], "Cannot save file: " + missing + why);
}

TEST_F(TabsTest, ASecondDeinitDoesNothing) {
    Open("a.bin", "A");
    app->DeinitApp();
    // The first DeinitApp clears the tab bar and the view control; the second call and later input
    // then find nothing to act on.
    EXPECT_EQ(app->tabBar, nullptr);
    EXPECT_EQ(app->hexViewControl, nullptr);
    app->DeinitApp();
    app->OnProcessInput();  // nothing left to route
}

TEST_F(TabsTest, UndoAndRedoRebindTheView) {
    Open("a.bin", "abc");
    app->GetCurrentFile()->appendAndModifyByte('d');
    // The byte is appended directly on the file, so SetFile makes the view take the grown size
    // before the caret is placed at 4.
    app->hexView->SetFile(app->GetCurrentFile());
    app->hexView->SetSelection(4, 4);
    app->actionRegistry->ExecuteAction(L"edit.undo");
    EXPECT_EQ(Text(*app->GetCurrentFile()), "abc");
    EXPECT_LE(app->hexView->GetCaretPos(), 3u) << "the view took the smaller size";
    app->actionRegistry->ExecuteAction(L"edit.redo");
    EXPECT_EQ(Text(*app->GetCurrentFile()), "abcd");
}

class StdinTest : public AppTest {
protected:
    void SetUp() override {
        const std::vector<uint8_t> bytes = {'A', 'B'};
        // Two bytes are given as standard input, so the application starts with a stdin tab.
        Start(&bytes);
    }
};

TEST_F(StdinTest, ItsTabGoesToStandardOutputWhenClosedWithoutAQuestion) {
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"(stdin)"});
    EXPECT_EQ(Text(*app->GetCurrentFile()), "AB");
    app->GetCurrentFile()->modifyByte(1, 'C');
    // Closing the stdin tab asks nothing: its bytes, including the edit, are written to standard
    // output, and a placeholder replaces the tab.
    app->CloseCurrentTab();
    EXPECT_TRUE(dialogs.titles.empty());
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"(empty)"});
    // Wait blocks until the writer is done and reports how it ended.
    EXPECT_EQ(app->stdoutWriter->Wait(), StdoutWriter::State::Written);
    EXPECT_EQ(stdoutBytes, "AC");
    // Deinit does not write the stdin bytes a second time.
    app->DeinitApp();
    EXPECT_EQ(stdoutBytes, "AC") << "written once";
}

TEST_F(StdinTest, ItsBytesGoToStandardOutputWhenTheEditorReallyEnds) {
    Open("a.bin", "x");
    // The unedited stdin tab and a.bin raise no question; the stdin bytes are written only at
    // DeinitApp.
    EXPECT_TRUE(app->ConfirmCloseAllTabs());
    EXPECT_TRUE(dialogs.titles.empty());
    app->DeinitApp();
    EXPECT_EQ(stdoutBytes, "AB");
}

TEST_F(StdinTest, AnUpdateHandOverThatDoesNotHappenLeavesItOpenAndUnwritten) {
    // The hand-over asks before it installs; the installation then fails and the editor goes on.
    ASSERT_TRUE(app->MakeUpdateHandOver().confirmCloseAll());
    EXPECT_TRUE(stdoutBytes.empty());
    app->GetCurrentFile()->modifyByte(1, 'C');
    app->DeinitApp();
    EXPECT_EQ(stdoutBytes, "AC");
}

TEST_F(StdinTest, WhenItsReaderGoesAwayTheBytesComeBackInATabOfTheirOwn) {
    // The fixture's standard output now fails, so the writer ends as Failed.
    stdoutFails = true;
    app->GetCurrentFile()->modifyByte(1, 'C');
    app->CloseCurrentTab();
    EXPECT_EQ(app->stdoutWriter->Wait(), StdoutWriter::State::Failed);
    // ProcessDialogs shows the error and puts the bytes back in a new stdin tab after the
    // placeholder.
    app->ProcessDialogs();
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{"Error"});
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"(empty)", L"(stdin)"}));
    EXPECT_EQ(Text(*app->GetCurrentFile()), "AC");
    // Its bytes are only in that tab now, so leaving asks about them.
    dialogs.choices = {1};
    EXPECT_TRUE(app->ConfirmCloseAllTabs());
    EXPECT_EQ(dialogs.titles.size(), 2u);
    app->DeinitApp();
    EXPECT_TRUE(stdoutBytes.empty());
}

TEST_F(TabsTest, ResetStateDropsTheEditsAndTheSelection) {
    Open("a.bin", "abcdef");
    app->GetCurrentFile()->modifyByte(2, 'Z');
    app->hexView->SetSelection(1, 4);
    // ResetState drops the edit and sets the selection to one byte at offset 0.
    app->ResetState();
    EXPECT_EQ(Text(*app->GetCurrentFile()), "abcdef");
    EXPECT_EQ(app->hexView->GetSelectionStart(), 0u);
    EXPECT_EQ(app->hexView->GetSelectionSize(), 1u);
}


// The user's settings file as the next start reads it.
class SettingsStartTest : public AppTest {
protected:
    // Nothing is started here; each test starts through StartWith after writing its own settings.
    void SetUp() override {}
    void StartWith(const std::string& json) {
        // The user's settings file lives in a Nimbrel folder under XDG_CONFIG_HOME, which must be
        // set.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        const std::string folder = std::string(config) + "/Nimbrel";
        // The result of mkdir is not checked, so a folder left by an earlier test still works.
        mkdir(folder.c_str(), 0700);
        userFile = folder + "/settings_user.json";
        ASSERT_TRUE(nimbrel_test::writeFile(userFile, json));
        Start();
    }
    void TearDown() override {
        // The application is destroyed first; removing the user's file then lets later tests start
        // without these settings.
        app.reset();
        if (!userFile.empty()) unlink(userFile.c_str());
    }
    std::string userFile;
};

TEST_F(SettingsStartTest, AnimationsOffLeaveTheTabBarAndViewStillButTheStatusBarFades) {
    // A memoryLoadThreshold of 0 makes even the six-byte file below mapped.
    StartWith(R"({"enableAnimations": false, "memoryLoadThreshold": 0})");
    EXPECT_EQ(app->tabBar->animationManager, nullptr);
    EXPECT_EQ(app->hexView->animationManager, nullptr);
    EXPECT_NE(app->statusBar->animationManager, nullptr);
    Open("a.bin", "mapped");
    EXPECT_TRUE(app->GetCurrentFile()->isMapped()) << "the threshold came from the user's file";
}


TEST_F(TabsTest, TheCommandLineFileOpensAtStartEvenWithoutAWindow) {
    const std::string path = MakeFile("cli.bin", "from the command line");
    // The path is set before OnStart, because OnStart is what opens it.
    app->initialFilePath = path;
    app->OnStart();  // no display: the window steps are skipped, the file still opens
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"cli.bin"});
    EXPECT_EQ(Text(*app->hexView->GetFile()), "from the command line");
}

}  // namespace
}  // namespace app_test
