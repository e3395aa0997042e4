// The frame without a window: keyboard and mouse routing from an input snapshot, the layout of
// the areas and the status texts.
#include "tests/app/shell/app_fixture.h"
#include "ui/framework/control.h"
#include "ui/window/input_state.h"
#include "ui/controls/status_bar.h"

namespace app_test {
namespace {

class FrameTest : public AppTest {
protected:
    // One frame: keyboard first, then mouse, both from the same snapshot; characters are consumed
    // only after both have seen it.
    void Frame(InputState& input) {
        input.BeginFrame();
        app->RouteKeyboard(input.Snapshot());
        app->RouteMouse(input.Snapshot());
        input.ConsumeInputChars();
    }
    // Without a window the frame is 800 by 600 content units.
    void Draw() { app->OnWindowsDraw(nullptr); }
    // at() throws on a section index that does not exist.
    std::wstring Section(unsigned i) { return app->statusBar->sections.at(i).text; }
};

// Byte 0 of an all-zero file is typed over as two hex digits, high nibble first. "ab" gives 0xAB;
// in "1", 0x01, DEL, "2", the two control codes are skipped, giving 0x12; with Ctrl held nothing
// is written and the byte stays 0.
TEST_F(FrameTest, EveryTypedCharacterIsRoutedInOrderButNotWithCtrlOrControlCodes) {
    Open("a.bin", std::string(8, '\0'));
    struct Case {
        std::wstring typed;
        bool ctrl;
        std::string expected;
    } cases[] = {
        {L"ab", false, "\xAB"},
        {L"1\x01\x7F" L"2", false, "\x12"},  // control characters and DEL are dropped
        {L"cd", true, std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        // Clearing the edits and resetting the caret to 0 makes each case start from byte 0 = 0.
        app->GetCurrentFile()->getEditBuffer().clear();
        app->hexView->SetFile(app->GetCurrentFile());
        app->hexView->SetSelection(0, 0);
        InputState input;
        input.SetModifiers(false, c.ctrl, false);
        for (wchar_t ch : c.typed) input.Char(ch);
        Frame(input);
        uint8_t byte = 0;
        app->GetCurrentFile()->getByte(0, byte);
        EXPECT_EQ(byte, static_cast<uint8_t>(c.expected[0])) << ws2s(c.typed);
    }
}

TEST_F(FrameTest, CtrlTabWalksTheTabsBothWays) {
    InputState input;
    input.SetModifiers(false, true, false);
    input.KeyDown(InputKey::Tab);
    Frame(input);
    EXPECT_EQ(Tabs().GetActiveTab(), 0) << "one tab: nothing happens";
    Open("a.bin", "a");
    Open("b.bin", "b");
    Open("c.bin", "c");
    app->SwitchToTab(0);
    // Releasing Tab first makes the next KeyDown a new press rather than a held key.
    input.KeyUp(InputKey::Tab);
    input.SetModifiers(true, true, false);
    input.KeyDown(InputKey::Tab);
    Frame(input);
    EXPECT_EQ(Tabs().GetActiveTab(), 2) << "Ctrl+Shift+Tab from the first goes to the last";
    input.KeyUp(InputKey::Tab);
    input.SetModifiers(false, true, false);
    input.KeyDown(InputKey::Tab);
    Frame(input);
    EXPECT_EQ(Tabs().GetActiveTab(), 0);
}

TEST_F(FrameTest, AClickActsWhereTheButtonWentDownNotWhereThePointerIsNow) {
    Open("a.bin", std::string(4096, 'x'));
    Draw();
    // Button down and up at (x, y), then the pointer moves to (pointerX, pointerY) within the same
    // frame; the caret shows where the click acted.
    auto click = [&](int x, int y, int pointerX, int pointerY) {
        app->hexView->SetSelection(0, 0);
        InputState input;
        input.MouseButton(0, true, x, y);
        input.MouseButton(0, false, x, y);
        input.MouseMove(pointerX, pointerY);
        Frame(input);
        return app->hexView->GetCaretPos();
    };
    const uint64_t still = click(300, 200, 300, 200);
    // A nonzero caret shows that (300, 200) lands on a byte of the view.
    EXPECT_NE(still, 0u);
    EXPECT_EQ(click(300, 200, 700, 590), still);
}

// With T = 30 and S = 20 as an example, the view would start at y 30 and be 550 high, leaving the
// bottom 20 units of the 600 for the status bar.
TEST_F(FrameTest, LayoutStacksTabBarViewAndStatusBar) {
    Draw();
    const int T = static_cast<int>(Tabs().GetHeight());
    const int S = static_cast<int>(app->statusBar->GetHeight());
    ASSERT_GT(T, 0);
    ASSERT_GT(S, 0);
    struct Rect {
        const Control* control;
        int x, y, w, h;
    } rects[] = {{app->tabBarSubControl.get(), 0, 0, 800, T},
                 {app->hexViewSubControl.get(), 0, T, 800, 600 - T - S},
                 {app->statusBarSubControl.get(), 0, 600 - S, 800, S}};
    for (const Rect& r : rects) {
        EXPECT_EQ(r.control->GetPosX(), r.x);
        EXPECT_EQ(r.control->GetPosY(), r.y);
        EXPECT_EQ(static_cast<int>(r.control->GetWidth()), r.w);
        EXPECT_EQ(static_cast<int>(r.control->GetHeight()), r.h);
    }
}

TEST_F(FrameTest, StatusTexts) {
    Draw();
    EXPECT_EQ(Section(SB_SECTION_FILE_SIZE), L"No file loaded");
    EXPECT_EQ(Section(SB_SECTION_STATUS), L"");
    EXPECT_EQ(Section(SB_SECTION_CURSOR_POS), L"");

    Open("a.bin", std::string(3000, 'x'));
    app->hexView->SetSelection(0x1AB, 0x1AB);
    Draw();
    EXPECT_EQ(Section(SB_SECTION_FILE_SIZE), L"Size: 3000 bytes");
    // The caret offset is shown in hexadecimal.
    EXPECT_EQ(Section(SB_SECTION_CURSOR_POS), L"Offset: 0x1AB");
    EXPECT_EQ(Section(SB_SECTION_STATUS), L"");
    app->hexView->SetSelection(16, 31);
    Draw();
    // Selection 16 to 31 includes both ends: 31 - 16 + 1 = 16 bytes.
    EXPECT_EQ(Section(SB_SECTION_STATUS), L"Selected 16 bytes");
}

TEST_F(FrameTest, TheViewsRefusalsShowAsTemporaryStatus) {
    Open("a.bin", "abc");
    // The view's status callback writes a temporary text in the status section, not a dialog.
    app->hexView->onStatusMessage(L"Nothing to paste");
    EXPECT_EQ(app->statusBar->temporary.at(SB_SECTION_STATUS).text, L"Nothing to paste");
}

}  // namespace
}  // namespace app_test
