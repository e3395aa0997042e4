// The session at start and exit: the documents of the last exit come back with their active tab,
// gone files are skipped, and recent files are recorded and offered.
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "app/session/session_manager.h"
#include "app/shell/menu_table.h"
#include "core/path_util.h"
#include "core/platform_file.h"
#include "core/save_journal.h"
#include "core/save_journal_file.h"
#include "search/panel/search_panel.h"
#include "tests/app/shell/app_fixture.h"
#include "ui/controls/status_bar.h"

namespace app_test {
namespace {

class SessionTest : public AppTest {
protected:
    void SetUp() override {}
    std::string SessionPath() { return UserFolder() + "/session.json"; }
    // Starts on a session that names these files with this active index.
    void StartOn(const std::vector<std::string>& files, int active) {
        const nlohmann::json session = {{"openFiles", files}, {"activeTabIndex", active}};
        ASSERT_TRUE(nimbrel_test::writeFile(SessionPath(), session.dump()));
        Start();
    }
    void Restart() {
        app->DeinitApp();
        Start();
    }
    nlohmann::json Saved() { return nlohmann::json::parse(Disk(SessionPath()), nullptr, false); }
    // A file whose save in place a kill interrupted after two of its runs ("ABCDEFG" became
    // "xBCDEFy"), with the journal that the save left beside it.
    std::string MakeInterruptedSave(const std::string& name) {
        const std::string path = MakeFile(name, "xBCDEFy");
        PathInfo info;
        EXPECT_TRUE(queryPath(path, info));
        SaveJournal journal;
        journal.identity = {info.device, info.inode, info.birthTime, info.size};
        journal.add(0, reinterpret_cast<const uint8_t*>("A"), reinterpret_cast<const uint8_t*>("x"), 1);
        journal.add(6, reinterpret_cast<const uint8_t*>("G"), reinterpret_cast<const uint8_t*>("y"), 1);
        const std::string journalPath = SaveJournalFile::pathFor(path);
        EXPECT_TRUE(nimbrel_test::writeFile(journalPath, journal.encode()));
        EXPECT_EQ(chmod(journalPath.c_str(), 0600), 0);
        return path;
    }
};

// The save is undone when the file opens, from the session or later, and the status bar says
// so: the user sees the old contents and knows why.
TEST_F(SessionTest, AFileWhoseSaveWasInterruptedOpensAsBeforeThatSaveAndSaysSo) {
    StartOn({MakeInterruptedSave("doc.bin")}, 0);
    const auto shown = [&](const std::wstring& name) {
        EXPECT_EQ(Text(*app->GetCurrentFile()), "ABCDEFG");
        ASSERT_FALSE(app->statusBar->temporary.empty());
        EXPECT_EQ(app->statusBar->temporary[0].text, L"Undid the interrupted save of \"" + name + L"\"");
    };
    shown(L"doc.bin");
    app->OpenFileInTab(s2ws(MakeInterruptedSave("other.bin")));
    shown(L"other.bin");
}

TEST_F(SessionTest, GoneFilesAreSkippedAndAnActiveIndexOutOfRangeTakesTheFirst) {
    const std::string a = MakeFile("a.bin", "aaaa"), c = MakeFile("c.bin", "cccc");
    StartOn({a, dir.file("gone.bin"), c}, 2);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a.bin", L"c.bin"}));
    EXPECT_EQ(Tabs().GetActiveTab(), 0);
    EXPECT_EQ(app->hexView->GetFile(), app->GetCurrentFile());
    EXPECT_TRUE(app->IsWatching(app->GetCurrentFile()));
}

TEST_F(SessionTest, EveryFileGoneLeavesNoTabUntilOneOpens) {
    StartOn({dir.file("gone1.bin"), dir.file("gone2.bin")}, 1);
    EXPECT_EQ(Tabs().GetTabCount(), 0);
    EXPECT_EQ(app->GetCurrentFile(), nullptr);
    EXPECT_EQ(app->hexView->GetFile(), nullptr);
    app->UpdateLayout();
    app->DrawFrame();  // every consumer copes with no document
    Open("new.bin", "data");
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"new.bin"});
    EXPECT_EQ(Text(*app->hexView->GetFile()), "data");
}

TEST_F(SessionTest, TheCommandLineFileAmongTheSessionsGetsNoSecondTab) {
    const std::string a = MakeFile("a.bin", "aaaa"), b = MakeFile("b.bin", "bbbb");
    StartOn({a, b}, 0);
    app->initialFilePath = b;
    app->OnStart();
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a.bin", L"b.bin"}));
    EXPECT_EQ(Tabs().GetActiveTab(), 1);
}

TEST_F(SessionTest, ExitSavesTheDocumentsWithPathsAndTheActiveOneComesBack) {
    Start();
    const std::string a = Open("a.bin", "aaaa");
    app->NewFileInTab();
    app->GetCurrentFile()->appendByte(7);  // a changed document without a path between the two
    const std::string b = Open("b.bin", "bbbb");
    ASSERT_EQ(Titles(), (std::vector<std::wstring>{L"a.bin", L"Untitled", L"b.bin"}));
    ASSERT_EQ(Tabs().GetActiveTab(), 2);
    Restart();
    EXPECT_EQ(Saved()["openFiles"], nlohmann::json({a, b}));
    EXPECT_EQ(Saved()["activeTabIndex"], 1);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a.bin", L"b.bin"}));
    EXPECT_EQ(Tabs().GetActiveTab(), 1);
    EXPECT_EQ(Text(*app->hexView->GetFile()), "bbbb");

    // A relative path from the command line is stored absolute.
    Restart();
    const std::string cwd = getCurrentWorkingDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    app->OpenFileInTab(L"c.bin");  // missing: a new document with no path
    MakeFile("d.bin", "dddd");
    app->OpenFileInTab(L"d.bin");
    Restart();
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(Saved()["openFiles"], nlohmann::json({a, b, dir.file("d.bin")}));
}

TEST_F(SessionTest, RecentFilesAreRecordedListedAndOpened) {
    Start();
    const std::string a = Open("a.bin", "aaaa");
    const std::string b = Open("b.bin", "bbbb");
    app->OpenFileInTab(s2ws(dir.file("missing.bin")));  // no entry for a path that does not exist
    app->SwitchToTab(0);
    app->OpenFileInTab(s2ws(a));  // already open: a switch, no entry
    EXPECT_EQ(app->sessionManager->data.recentFiles, (std::vector<std::string>{b, a}));

    Restart();
    EXPECT_EQ(Saved()["recentFiles"], nlohmann::json({b, a}));
    ASSERT_EQ(Tabs().GetTabCount(), 2);
    app->CloseTab(1);
    app->CloseTab(0);
    app->HandleMenuAction(kRecentCommandFirst + 1);  // the second entry: a.bin
    EXPECT_EQ(Titles(), std::vector<std::wstring>{L"a.bin"});
    EXPECT_EQ(app->sessionManager->data.recentFiles, (std::vector<std::string>{a, b}));
    app->HandleMenuAction(kRecentCommandFirst + 5);  // past the list: nothing
    EXPECT_EQ(Tabs().GetTabCount(), 1);
}

TEST_F(SessionTest, TheSearchBarKeepsItsModeFormAndEncoding) {
    ASSERT_TRUE(nimbrel_test::writeFile(
        SessionPath(), R"({"searchMode": "text", "searchNormForm": "nfkc", "searchEncoding": "windows-1252"})"));
    Start();
    EXPECT_EQ(app->searchPanel->GetSearchType(), SearchType::Text);
    EXPECT_EQ(app->searchPanel->GetNormForm(), NormForm::NFKC);
    EXPECT_EQ(app->searchPanel->GetEncoding(), "windows-1252");
    app->searchPanel->SetSearchType(SearchType::Hex);
    app->searchPanel->SetNormForm(NormForm::All);
    Restart();
    EXPECT_EQ(Saved()["searchMode"], "hex");
    EXPECT_EQ(Saved()["searchNormForm"], "all");
    EXPECT_EQ(Saved()["searchEncoding"], "windows-1252");
    EXPECT_EQ(app->searchPanel->GetNormForm(), NormForm::All);
}

TEST_F(SessionTest, SaveAsRecordsTheNewPath) {
    Start();
    app->NewFileInTab();
    app->GetCurrentFile()->appendByte(1);
    dialogs.savePaths.push_back(dir.file("saved.bin"));
    ASSERT_TRUE(app->PerformSaveAs(Tabs().GetActiveTab()));
    EXPECT_EQ(app->sessionManager->data.recentFiles, std::vector<std::string>{dir.file("saved.bin")});
}

}  // namespace
}  // namespace app_test
