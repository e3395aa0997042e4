// The search bar and the results list inside the editor, without a window: the "Find" command,
// the callbacks to the hex view and the status bar, the layout, Escape and Tab, and the searches
// stopped before their document goes or another takes its place.
#include <chrono>
#include <thread>

#include "app/shell/menu_table.h"
#include "search/panel/search_history.h"
#include "search/panel/search_panel.h"
#include "search/panel/search_results_panel.h"
#include "search/panel/selection_query.h"
#include "tests/app/shell/app_fixture.h"
#include "ui/controls/edit.h"
#include "ui/controls/status_bar.h"
#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "ui/window/input_state.h"

namespace app_test {
namespace {

class SearchTest : public AppTest {
protected:
    SearchPanel& Panel() { return *app->searchPanel; }
    SearchResultsPanel& Results() { return *app->searchResultsPanel; }
    FocusManager& Focus() { return *app->hexViewControl->GetFocusManager(); }
    std::wstring Status() { return app->statusBar->sections.at(SB_SECTION_STATUS).text; }

    void Find() { app->HandleMenuAction(CMD_FIND); }
    void Frame(InputState& input) {
        input.BeginFrame();
        app->RouteKeyboard(input.Snapshot());
        app->RouteMouse(input.Snapshot());
        app->UpdateSearchTimer();
        input.ConsumeInputChars();
    }
    void Type(const std::wstring& text) {
        InputState input;
        for (wchar_t c : text) input.Char(c);
        Frame(input);
    }
    void Press(InputKey key, bool shift = false) {
        InputState input;
        input.SetModifiers(shift, false, false);
        input.KeyDown(key);
        // Without a window the root control keeps the modifier state itself.
        app->hexViewControl->UpdateModifiers(InputKey::Shift, shift);
        Frame(input);
        app->hexViewControl->UpdateModifiers(InputKey::Shift, false);
    }
    // Frames until the search bar has collected its searches; a hang fails, not a speed.
    bool Settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Panel().liveWorker.IsSearching() || Panel().liveWorker.IsCompleted() || Panel().IsSearchInProgress()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->UpdateSearchTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app->OnWindowsDraw(nullptr);
        return true;
    }
};

TEST_F(SearchTest, FindTypeStepAndFindAll) {
    Open("a.bin", "xx cat yy cat zz cat");
    app->hexView->SetSelection(7, 7);
    Find();
    ASSERT_TRUE(Panel().IsOpen());
    EXPECT_EQ(Focus().GetFocused(), Panel().GetQueryEdit());
    Panel().SetSearchType(SearchType::Text);
    Type(L"cat");
    ASSERT_TRUE(Settle());
    // The first match after the caret is selected and every match is highlighted.
    EXPECT_EQ(app->hexView->GetSelectionStart(), 10u);
    EXPECT_TRUE(app->hexView->searchSelectionMode);
    EXPECT_TRUE(app->hexView->showSearchHighlights);
    EXPECT_EQ(Status(), L"2 of 3 matches");

    // The bar sits above the status bar, the view ends above it.
    const int P = static_cast<int>(Panel().GetHeight()), S = static_cast<int>(app->statusBar->GetHeight());
    EXPECT_EQ(app->searchPanelSubControl->GetPosY(), 600 - S - P);
    EXPECT_EQ(static_cast<int>(app->hexViewSubControl->GetHeight()), 600 - S - P - static_cast<int>(Tabs().GetHeight()));

    Press(InputKey::Enter);
    EXPECT_EQ(app->hexView->GetSelectionStart(), 17u);
    Press(InputKey::Enter, true);
    EXPECT_EQ(app->hexView->GetSelectionStart(), 10u);

    Panel().FindAll();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Results().IsOpen());
    EXPECT_EQ(Status(), L"3 results found");
    const int R = static_cast<int>(Results().GetPanelWidth());
    EXPECT_EQ(app->searchResultsSubControl->GetPosX(), 800 - R);
    EXPECT_EQ(static_cast<int>(app->hexViewSubControl->GetWidth()), 800 - R);
    // Tab walks the focus while the bar is open, and Shift+Tab walks back.
    Press(InputKey::Tab);
    EXPECT_NE(Focus().GetFocused(), Panel().GetQueryEdit());
    Press(InputKey::Tab, true);
    EXPECT_EQ(Focus().GetFocused(), Panel().GetQueryEdit());
    // Stepping keeps the list's selection in step; a row picked in the list moves the view.
    Press(InputKey::Enter);
    EXPECT_EQ(Results().GetSelectedIndex(), 2);
    Results().SelectResult(0);
    EXPECT_EQ(app->hexView->GetSelectionStart(), 3u);
    Press(InputKey::Enter);
    EXPECT_EQ(app->hexView->GetSelectionStart(), 10u);

    // The submitted query is in the history file.
    SearchHistory saved(app->GetUserDataDir());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetSearches().at(0).text, L"cat");

    // Escape closes the bar and the list; the keys go back to the view.
    Press(InputKey::Escape);
    EXPECT_FALSE(Panel().IsOpen());
    EXPECT_FALSE(Results().IsOpen());
    EXPECT_FALSE(app->hexView->searchSelectionMode);
    EXPECT_EQ(Focus().GetFocused(), app->hexView.get());
    app->OnWindowsDraw(nullptr);
    EXPECT_EQ(static_cast<int>(app->hexViewSubControl->GetWidth()), 800);
}

TEST_F(SearchTest, FindAllKeepsItsListWhenTheQueryChangesWhileItRuns) {
    Open("a.bin", "xx cat yy cat zz");
    Find();
    Panel().SetSearchType(SearchType::Text);
    Type(L"cat");
    ASSERT_TRUE(Settle());
    Panel().FindAll();
    // A key typed before Find All is collected: both searches end before the next frame polls.
    InputState input;
    input.Char(L'z');
    input.BeginFrame();
    app->RouteKeyboard(input.Snapshot());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Panel().liveWorker.IsSearching() || Panel().findAllWorker.IsSearching()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Settle());
    // Find All reports its own matches; the older live search behind it does not close the list.
    ASSERT_TRUE(Results().IsOpen());
    EXPECT_EQ(Results().GetResults().size(), 2u);
    EXPECT_EQ(Status(), L"2 results found");
    EXPECT_TRUE(Panel().GetLiveResults().empty()) << "stepping follows the query in the field";

    // The next edit is newer than the list: its live search refreshes the list as usual.
    Press(InputKey::Backspace);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Results().IsOpen());
    EXPECT_EQ(Status(), L"1 of 2 matches");
    Type(L"q");
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Results().IsOpen());
    EXPECT_EQ(Status(), L"Not found");
}

TEST_F(SearchTest, FindFillsTheQueryFromALargeSelection) {
    std::string bytes(1 << 20, 'q');
    Open("big.bin", bytes);
    app->hexView->SetSelection(0, bytes.size() - 1);
    Find();
    const std::wstring query = Panel().GetQueryEdit()->GetText();
    EXPECT_EQ(Panel().GetSearchType(), SearchType::Hex);
    EXPECT_EQ(query.size(), kMaxQueryHexBytes * 3 - 1);
    EXPECT_EQ(query.substr(0, 5), L"71 71");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Status().substr(0, 5), L"1 of ");

    // One byte selected leaves the query as it was.
    Press(InputKey::Escape);
    app->hexView->SetSelection(5, 5);
    Find();
    EXPECT_EQ(Panel().GetQueryEdit()->GetText(), query);
    Press(InputKey::Escape);
}

TEST_F(SearchTest, TabSwitchRebindsTheSearch) {
    Open("a.bin", "..cat..cat..");
    Open("b.bin", "cat");
    app->SwitchToTab(0);
    Find();
    Panel().SetSearchType(SearchType::Text);
    Type(L"cat");
    ASSERT_TRUE(Settle());
    Panel().FindAll();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Results().IsOpen());

    app->SwitchToTab(1);
    EXPECT_FALSE(Results().IsOpen());
    EXPECT_EQ(Panel().GetFile(), app->GetCurrentFile());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Status(), L"1 matches");
    EXPECT_EQ(Panel().GetLiveResults().size(), 1u);

    // Emptying the query puts the caret back where it was in this document, not in the other.
    for (int i = 0; i < 3; ++i) Press(InputKey::Backspace);
    EXPECT_EQ(app->hexView->GetSelectionStart(), 0u);
}

TEST_F(SearchTest, DocumentsGoOnlyAfterTheirSearchesStop) {
    // Large enough to be searched by several threads while the document closes.
    std::string bytes(24 << 20, 'a');
    Open("big.bin", bytes);
    Find();
    Type(L"61");
    Panel().FindAll();
    app->CloseCurrentTab();
    EXPECT_EQ(Panel().GetFile(), app->GetCurrentFile());
    EXPECT_FALSE(Panel().IsSearchInProgress());
    EXPECT_FALSE(Panel().liveWorker.IsSearching());

    // Shut-down with searches running stops them before the documents are deleted.
    Open("big.bin", bytes);
    Find();
    Panel().FindAll();
    app->DeinitApp();
    EXPECT_EQ(app->searchPanel, nullptr);
}

// Find on a selection in the text column: the query is the selection read in the bar's encoding
// and finds it; bytes that read as no text (or not as themselves) become a hex query of them.
TEST_F(SearchTest, FindOnATextSelectionReadsItInTheBarsEncoding) {
    using namespace std::string_literals;
    struct Case {
        std::string encoding;
        std::string bytes;  // the selection is [0, length) and occurs once more after it
        uint64_t length;
        std::wstring query;
        SearchType type;
    } cases[] = {
        {"UTF-8", "caf\xC3\xA9 / caf\xC3\xA9", 5, L"caf\u00E9", SearchType::Text},
        {"ISO-8859-1", "caf\xE9 / caf\xE9", 4, L"caf\u00E9", SearchType::Text},
        {"UTF-16LE", "\xE9\0x\0 / \xE9\0x\0"s, 4, L"\u00E9x", SearchType::Text},
        {"UTF-8", "ab\xFF\xFE / ab\xFF\xFE", 4, L"61 62 FF FE", SearchType::Hex},  // not UTF-8
        {"UTF-8", "caf\xC3\xA9 / caf\xC3\xA9", 4, L"63 61 66 C3", SearchType::Hex},  // half a character
        {"UTF-8", "a\tb / a\tb", 3, L"61 09 62", SearchType::Hex},  // a control character the field cannot show
    };
    int n = 0;
    for (const Case& c : cases) {
        Open("sel" + std::to_string(n++) + ".bin", c.bytes);
        Panel().SetEncoding(c.encoding);
        TabState state;
        state.selectionEnd = c.length;
        state.activeColumn = 1;
        app->hexView->RestoreState(state);
        Find();
        EXPECT_EQ(Panel().GetQueryEdit()->GetText(), c.query) << c.encoding;
        EXPECT_EQ(Panel().GetSearchType(), c.type) << c.encoding;
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Status(), L"1 of 2 matches") << c.encoding;
        EXPECT_EQ(app->hexView->GetSelectionStart(), 0u) << c.encoding;
        EXPECT_EQ(app->hexView->GetSelectionSize(), c.length) << c.encoding;
        Press(InputKey::Escape);
    }
}

// A tab chosen in the switcher is a tab switch like any other: the open bar's query runs on it.
TEST_F(SearchTest, ATabCommittedFromTheSwitcherIsSearchedAgain) {
    Open("alpha.bin", "zzzz");
    Open("beta.bin", "ne ne ne");
    app->SwitchToTab(0);
    Find();
    Type(L"6E65");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Status(), L"Not found");
    app->HandleMenuAction(CMD_GOTO_FILE);
    Type(L"beta");
    Press(InputKey::Enter);
    ASSERT_EQ(Tabs().GetTab(Tabs().GetActiveTab()).title, L"beta.bin");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Panel().GetLiveResults().size(), 3u);
    EXPECT_EQ(Status(), L"3 matches");
    Panel().FindNext();
    EXPECT_EQ(Status(), L"1 of 3 matches");
}

// Emptying the query takes the caret back only to a place Find recorded since the last reset.
TEST_F(SearchTest, EmptyingTheQueryAfterAResetLeavesTheCaret) {
    Open("a.bin", std::string(64, 'x') + "ne");
    app->hexView->SetSelection(20, 20);
    Find();
    Type(L"6E");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(app->hexView->GetSelectionStart(), 64u);
    Press(InputKey::Backspace);
    Press(InputKey::Backspace);
    EXPECT_EQ(app->hexView->GetCaretPos(), 20u);

    // Opening the switcher and leaving it with Escape resets the search.
    app->HandleMenuAction(CMD_GOTO_FILE);
    Press(InputKey::Escape);
    Focus().SetFocus(Panel().GetQueryEdit());
    app->hexView->SetSelection(30, 30);
    Type(L"6E");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(app->hexView->GetSelectionStart(), 64u);
    Press(InputKey::Backspace);
    Press(InputKey::Backspace);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app->hexView->GetCaretPos(), 64u);
}

TEST_F(SearchTest, ClosedPanelsKeepNoKeyboard) {
    Open("a.bin", "0123456789");
    Find();
    // The bar's own close button: the next frame hands the keys back to the view.
    Panel().Close();
    Type(L"ab");
    EXPECT_EQ(Focus().GetFocused(), app->hexView.get());
    EXPECT_EQ(Panel().GetQueryEdit()->GetText(), L"");
    uint8_t byte = 0;
    app->GetCurrentFile()->getByte(0, byte);
    EXPECT_EQ(byte, 0xAB);
}

}  // namespace
}  // namespace app_test
