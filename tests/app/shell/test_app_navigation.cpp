// The palette and the switcher in the application, without a display: the three commands and
// Escape, typing and Enter through the frame, what a commit records in the tab history and the
// tabs' view states, the switcher closing when the tabs change, and the tags of the document
// shown.
#include <unistd.h>

#include "app/shell/menu_table.h"
#include "tests/app/shell/app_fixture.h"
#include "ui/controls/edit.h"
#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "ui/window/input_state.h"
#include "views/navigation/command_palette.h"
#include "views/navigation/file_switcher.h"

namespace app_test {
namespace {

class NavigationTest : public AppTest {
protected:
    // Three tabs opened in this order; gamma.bin is active.
    void OpenThree() {
        Open("alpha.bin", std::string(256, 'a'));
        Open("beta.bin", std::string(256, 'b'));
        Open("gamma.bin", std::string(256, 'c'));
    }
    void Frame(InputState& input) {
        input.BeginFrame();
        app->RouteKeyboard(input.Snapshot());
        app->RouteMouse(input.Snapshot());
        input.ConsumeInputChars();
    }
    void Type(const std::wstring& text) {
        InputState input;
        for (wchar_t c : text) input.Char(c);
        Frame(input);
    }
    void Press(InputKey key) {
        InputState input;
        input.KeyDown(key);
        Frame(input);
    }
    CommandPalette& Palette() { return *app->commandPalette; }
    FileSwitcher& Switcher() { return *app->fileSwitcher; }
    IFocusable* Modal() { return app->hexViewControl->GetFocusManager()->GetModalFocus(); }
    std::wstring ActiveTitle() { return Tabs().GetTab(Tabs().GetActiveTab()).title; }
    int TabOf(const std::wstring& title) {
        for (int i = 0; i < Tabs().GetTabCount(); ++i)
            if (Tabs().GetTab(i).title == title) return i;
        return -1;
    }
};

TEST_F(NavigationTest, CommandsOpenTurnAndCloseTheOverlays) {
    app->HandleMenuAction(CMD_COMMAND_PALETTE);
    EXPECT_TRUE(Palette().IsOpen());
    EXPECT_EQ(Modal(), &Palette());
    app->HandleMenuAction(CMD_COMMAND_PALETTE);
    EXPECT_FALSE(Palette().IsOpen());
    EXPECT_EQ(Modal(), nullptr);

    // Go to File while the palette is open: the palette closes, the switcher opens.
    app->HandleMenuAction(CMD_COMMAND_PALETTE);
    app->HandleMenuAction(CMD_GOTO_FILE);
    EXPECT_FALSE(Palette().IsOpen());
    EXPECT_TRUE(Switcher().IsOpen());
    EXPECT_EQ(Modal(), &Switcher());
    // Go to Symbol turns it to tags, Go to File back to files, and again closes it.
    app->HandleMenuAction(CMD_GOTO_SYMBOL);
    EXPECT_TRUE(Switcher().IsTagMode());
    EXPECT_EQ(Switcher().edit->GetText(), L"@");
    app->HandleMenuAction(CMD_GOTO_FILE);
    EXPECT_TRUE(Switcher().IsOpen());
    EXPECT_FALSE(Switcher().IsTagMode());
    EXPECT_TRUE(Switcher().edit->GetText().empty());
    app->HandleMenuAction(CMD_GOTO_FILE);
    EXPECT_FALSE(Switcher().IsOpen());
    EXPECT_EQ(Modal(), nullptr);

    // Go to Symbol opens in tag mode and closes it from there.
    app->HandleMenuAction(CMD_GOTO_SYMBOL);
    EXPECT_TRUE(Switcher().IsTagMode());
    app->HandleMenuAction(CMD_GOTO_SYMBOL);
    EXPECT_FALSE(Switcher().IsOpen());

    // Escape closes the palette, and only the palette.
    app->HandleMenuAction(CMD_COMMAND_PALETTE);
    Press(InputKey::Escape);
    EXPECT_FALSE(Palette().IsOpen());
    EXPECT_EQ(Modal(), nullptr);
    EXPECT_EQ(app->hexViewControl->GetFocusManager()->GetFocused(), app->hexView.get());
}

TEST_F(NavigationTest, PaletteRunsTheTypedActionOnEnter) {
    app->HandleMenuAction(CMD_COMMAND_PALETTE);
    Type(L"new");
    ASSERT_FALSE(Palette().filteredIndices.empty());
    EXPECT_EQ(Palette().commands[Palette().filteredIndices[0]].id, L"file.new");
    const int before = Tabs().GetTabCount();
    Press(InputKey::Enter);
    EXPECT_FALSE(Palette().IsOpen());
    EXPECT_EQ(Tabs().GetTabCount(), before + 1);
    EXPECT_EQ(ActiveTitle(), L"Untitled");
}

TEST_F(NavigationTest, OffsetMovesTheCaretAndEscapeBringsTheTabBack) {
    OpenThree();
    app->HandleMenuAction(CMD_GOTO_SYMBOL);
    Type(L"0x40");
    EXPECT_EQ(app->hexView->GetCaretPos(), 0x40u);  // previewed
    Press(InputKey::Enter);
    EXPECT_FALSE(Switcher().IsOpen());
    EXPECT_EQ(app->hexView->GetCaretPos(), 0x40u);

    app->HandleMenuAction(CMD_GOTO_FILE);
    Type(L"alp");
    EXPECT_EQ(ActiveTitle(), L"alpha.bin");  // previewed
    Press(InputKey::Escape);
    EXPECT_FALSE(Switcher().IsOpen());
    EXPECT_EQ(ActiveTitle(), L"gamma.bin");
    EXPECT_EQ(app->hexView->GetCaretPos(), 0x40u);
}

// "@offset" reaches every byte of a document larger than 4 GiB, in decimal and in hex.
TEST_F(NavigationTest, OffsetReachesPastFourGiB) {
    const std::string path = MakeFile("sparse.bin", "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(6ull << 30)), 0);
    app->OpenFileInTab(s2ws(path));
    ASSERT_EQ(app->GetCurrentFile()->getSize(), 6ull << 30);
    for (const auto& [text, offset] : {std::pair{L"0x140000010", 0x140000010ull}, {L"6442450943", (6ull << 30) - 1}}) {
        app->HandleMenuAction(CMD_GOTO_SYMBOL);
        Type(text);
        EXPECT_EQ(app->hexView->GetCaretPos(), offset) << text;  // previewed
        Press(InputKey::Enter);
        EXPECT_FALSE(Switcher().IsOpen());
        EXPECT_EQ(app->hexView->GetCaretPos(), offset) << text;
    }
}

TEST_F(NavigationTest, CommitToAPreviewedTabIsRecordedAsASwitch) {
    OpenThree();
    app->hexView->SetSelection(5, 5);
    app->HandleMenuAction(CMD_GOTO_FILE);
    Type(L"alp");
    ASSERT_EQ(ActiveTitle(), L"alpha.bin");  // the preview made it active already
    Press(InputKey::Enter);
    EXPECT_EQ(ActiveTitle(), L"alpha.bin");
    // The tab it came from kept its view state...
    EXPECT_EQ(Tabs().GetTab(TabOf(L"gamma.bin")).state.caretPos, 5u);
    // ...and the history knows alpha.bin: after a switch to beta.bin, Enter right after opening
    // goes back to alpha.bin, the most recently used other tab.
    app->SwitchToTab(TabOf(L"beta.bin"));
    app->HandleMenuAction(CMD_GOTO_FILE);
    Press(InputKey::Enter);
    EXPECT_EQ(ActiveTitle(), L"alpha.bin");
    app->SwitchToTab(TabOf(L"gamma.bin"));
    EXPECT_EQ(app->hexView->GetCaretPos(), 5u);
}

TEST_F(NavigationTest, SwitcherClosesWhenTheTabsChange) {
    OpenThree();
    app->hexView->SetSelection(7, 7);
    // A second start hands a file over while a preview shows alpha.bin.
    app->HandleMenuAction(CMD_GOTO_FILE);
    Type(L"alp");
    const std::string handed = MakeFile("delta.bin", "dddd");
    app->OnFilePathReceived(handed);
    EXPECT_FALSE(Switcher().IsOpen());
    EXPECT_EQ(Modal(), nullptr);
    EXPECT_EQ(ActiveTitle(), L"delta.bin");
    EXPECT_EQ(Tabs().GetTab(TabOf(L"gamma.bin")).state.caretPos, 7u);  // restored, then saved

    // Ctrl+W closes a tab while the switcher previews another: the switcher goes first.
    app->HandleMenuAction(CMD_GOTO_FILE);
    Type(L"bet");
    ASSERT_EQ(ActiveTitle(), L"beta.bin");
    app->HandleMenuAction(CMD_CLOSE_TAB);
    EXPECT_FALSE(Switcher().IsOpen());
    EXPECT_EQ(TabOf(L"delta.bin"), -1);  // the tab it started from was the one closed
    EXPECT_EQ(TabOf(L"beta.bin") >= 0, true);
    Press(InputKey::Enter);  // nothing left to act on a stale index
    EXPECT_EQ(Tabs().GetTabCount(), 3);
    EXPECT_FALSE(Switcher().IsOpen());
}

TEST_F(NavigationTest, TagsAreThoseOfTheDocumentShown) {
    Open("one.bin", std::string(64, '1'));
    const std::string first = MakeFile("one.json", R"({"version": 1, "tags": [{"name": "one_tag", "length": 4}]})");
    ASSERT_TRUE(app->hexView->LoadSchemaFromFile(first));
    app->OnWindowsDraw(nullptr);
    Open("two.bin", std::string(64, '2'));
    const std::string second = MakeFile("two.json", R"({"version": 1, "tags": [{"name": "two_tag", "length": 2}]})");
    ASSERT_TRUE(app->hexView->LoadSchemaFromFile(second));
    app->OnWindowsDraw(nullptr);

    // Back to the first tab and straight to its tags, before any paint evaluated its schema.
    app->SwitchToTab(TabOf(L"one.bin"));
    app->HandleMenuAction(CMD_GOTO_SYMBOL);
    ASSERT_EQ(Switcher().tagItems.size(), 1u);
    EXPECT_EQ(Switcher().tagItems[0].name, L"one_tag");
    Type(L"one");
    Press(InputKey::Enter);
    EXPECT_EQ(app->hexView->GetSelectionStart(), 0u);
    EXPECT_EQ(app->hexView->GetSelectionSize(), 4u);

    // "two@" shows the other tab and its tags; choosing one switches for good.
    app->HandleMenuAction(CMD_GOTO_FILE);
    Type(L"two@two");
    EXPECT_EQ(ActiveTitle(), L"two.bin");
    Press(InputKey::Enter);
    EXPECT_EQ(ActiveTitle(), L"two.bin");
    EXPECT_EQ(app->hexView->GetSelectionSize(), 2u);
    app->HandleMenuAction(CMD_GOTO_FILE);
    Press(InputKey::Enter);  // the most recently used other tab
    EXPECT_EQ(ActiveTitle(), L"one.bin");
}

}  // namespace
}  // namespace app_test
