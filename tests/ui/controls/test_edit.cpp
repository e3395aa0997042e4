// The edit field: typing and the maximum length, the keys and the selection, the buffer's growth
// and shrinking, copy and paste through an in-memory clipboard, the mouse, scrolling and drawing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/framework/controls_fixture.h"
#include "ui/window/clipboard.h"
#include "ui/controls/edit.h"
#include "ui/framework/input_key.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;
using Op = RecordingRenderer::Op;

namespace {

// The field is drawn at (10, 5), 200 x 24, in a 13-point font: padding 6, so the text starts
// at x 16 and shows 188 pixels; the recording renderer makes every character 7 pixels wide.
constexpr int kTextX = 16;

struct EditFixture : ControlsFixture {
    Edit edit{&root, 256};
    std::optional<std::string> clipboard;
    int changes = 0;
    int submits = 0;

    EditFixture() {
        ClipboardBackend backend;
        backend.set = [this](const std::optional<std::string>&, const std::string& text) { clipboard = text; };
        backend.getText = [this] { return clipboard; };
        SetClipboardBackend(backend);
        edit.onTextChanged = [this] { ++changes; };
        edit.onSubmit = [this] { ++submits; };
        edit.SetFocus(true);
        Draw();
    }
    ~EditFixture() { SetClipboardBackend({}); }

    void Draw() {
        edit.Draw(10, 5, 200, 24, 0xFF101010, 0xFFEEEEEE, 0xFF808080, 0xFFFFFFFF, 0xFF604020, L"Menlo", 13, 2);
    }
    void Type(const std::wstring& text) {
        for (wchar_t c : text) edit.OnInputChar(c);
    }
    void Key(InputKey key, bool shift = false) {
        root.UpdateModifiers(InputKey::Shift, shift);
        edit.OnKeyDown(key);
        root.UpdateModifiers(InputKey::Shift, false);
    }
    std::wstring Selected() {
        if (!edit.HasSelection()) return L"<none>";
        unsigned lo = std::min(edit.GetSelectionStart(), edit.GetSelectionEnd());
        unsigned hi = std::max(edit.GetSelectionStart(), edit.GetSelectionEnd());
        return edit.GetText().substr(lo, hi - lo);
    }
};

}  // namespace

TEST(Edit, TypingUpToTheMaximumLength) {
    EditFixture f;
    f.edit.SetMaxLength(5);
    f.Type(L"abcde");
    EXPECT_EQ(f.changes, 5);
    EXPECT_TRUE(f.edit.OnInputChar(L'f'));  // full: nothing changes, the callback still fires
    EXPECT_EQ(f.edit.GetText(), L"abcde");
    EXPECT_EQ(f.changes, 6);

    f.edit.SetText(L"");
    for (wchar_t c : {L'\n', L'\t', wchar_t(0), wchar_t(27), wchar_t(127), wchar_t(0xF700), wchar_t(0xF73B),
                      wchar_t(0xDC80)})
        EXPECT_FALSE(f.edit.OnInputChar(c)) << unsigned(c);
    EXPECT_TRUE(f.edit.OnInputChar(wchar_t(0x1F600)));  // a character beyond 16 bits is one character
    EXPECT_EQ(f.edit.GetText().size(), 1u);

    f.edit.SetFocus(false);
    EXPECT_FALSE(f.edit.OnInputChar(L'x'));
    EXPECT_FALSE(f.edit.OnKeyDown(InputKey::Left));
}

TEST(Edit, SetTextAndMaxLength) {
    EditFixture f;
    f.edit.SetMaxLength(4);
    f.edit.SetText(L"abcdefgh");
    EXPECT_EQ(f.edit.GetText(), L"abcd");
    EXPECT_EQ(f.changes, 0);
    f.edit.MoveCursorToEnd();
    f.edit.SelectAll();
    f.edit.SetMaxLength(2);
    EXPECT_EQ(f.edit.GetText(), L"ab");
    EXPECT_EQ(f.edit.GetCursorPosition(), 2u);
    EXPECT_EQ(f.edit.GetSelectionEnd(), 2u);
    EXPECT_EQ(f.edit.SetCursorPosition(9), 2u);
    EXPECT_EQ(f.edit.GetMaxLength(), 2u);
}

TEST(Edit, CaretKeysAndSelection) {
    EditFixture f;
    f.Type(L"hello");
    f.Key(InputKey::Left);
    f.Key(InputKey::Left, true);
    f.Key(InputKey::Left, true);
    EXPECT_EQ(f.Selected(), L"ll");
    EXPECT_EQ(f.edit.GetCursorPosition(), 2u);
    f.Key(InputKey::Right);  // to the selection's upper end
    EXPECT_FALSE(f.edit.HasSelection());
    EXPECT_EQ(f.edit.GetCursorPosition(), 4u);
    f.Key(InputKey::Home, true);
    EXPECT_EQ(f.Selected(), L"hell");
    f.Key(InputKey::Left);  // to the lower end
    EXPECT_EQ(f.edit.GetCursorPosition(), 0u);
    f.Key(InputKey::End, true);
    EXPECT_EQ(f.Selected(), L"hello");
    f.Key(InputKey::Up);
    EXPECT_EQ(f.edit.GetCursorPosition(), 0u);
    EXPECT_FALSE(f.edit.HasSelection());
    f.Key(InputKey::Down);
    EXPECT_EQ(f.edit.GetCursorPosition(), 5u);
    f.Key(InputKey::Right);  // not past the end
    EXPECT_EQ(f.edit.GetCursorPosition(), 5u);

    // Shift+Left at the start: a selection that selects nothing.
    f.Key(InputKey::Home);
    f.Key(InputKey::Left, true);
    EXPECT_TRUE(f.edit.HasSelection());
    EXPECT_EQ(f.Selected(), L"");
    EXPECT_FALSE(f.edit.Copy());

    EXPECT_EQ(f.changes, 5);
    EXPECT_TRUE(f.edit.OnKeyDown(InputKey::Enter));
    EXPECT_EQ(f.submits, 1);
    EXPECT_EQ(f.changes, 5);  // Enter never changes the text
    EXPECT_FALSE(f.edit.OnKeyDown(InputKey::Tab));
    EXPECT_FALSE(f.edit.OnKeyDown(InputKey::Escape));
    EXPECT_FALSE(f.edit.OnKeyUp(InputKey::Left));
}

TEST(Edit, DeletingKeys) {
    EditFixture f;
    f.Type(L"abcdef");
    f.Key(InputKey::Home);
    EXPECT_TRUE(f.edit.OnKeyDown(InputKey::Backspace));  // at 0: nothing removed, still reported
    EXPECT_EQ(f.changes, 7);
    EXPECT_EQ(f.edit.GetText(), L"abcdef");
    f.Key(InputKey::Delete);
    EXPECT_EQ(f.edit.GetText(), L"bcdef");
    f.Key(InputKey::End);
    f.Key(InputKey::Backspace);
    EXPECT_EQ(f.edit.GetText(), L"bcde");
    f.Key(InputKey::Left, true);
    f.Key(InputKey::Left, true);
    f.Key(InputKey::Delete);
    EXPECT_EQ(f.edit.GetText(), L"bc");
    EXPECT_EQ(f.edit.GetCursorPosition(), 2u);
    // Shift+Left then Shift+Right leaves an empty selection; Backspace still deletes a character.
    f.Key(InputKey::Left, true);
    f.Key(InputKey::Right, true);
    f.Key(InputKey::Backspace);
    EXPECT_EQ(f.edit.GetText(), L"b");

    // A typed character replaces the selection at its lower end.
    f.edit.SetText(L"one two");
    f.edit.SetCursorPosition(7);
    for (int i = 0; i < 3; ++i) f.Key(InputKey::Left, true);
    f.Type(L"X");
    EXPECT_EQ(f.edit.GetText(), L"one X");
    EXPECT_EQ(f.edit.GetCursorPosition(), 5u);

    // The key filter sees every key first.
    f.edit.keyFilter = [](InputKey key) { return key == InputKey::Backspace; };
    EXPECT_TRUE(f.edit.OnKeyDown(InputKey::Backspace));
    EXPECT_EQ(f.edit.GetText(), L"one X");
}

TEST(Edit, BufferGrowsAndShrinksInStepsOf16) {
    EditFixture f;
    EXPECT_EQ(f.edit.GetCapacity(), 16u);
    f.Type(std::wstring(15, L'a'));
    EXPECT_EQ(f.edit.GetCapacity(), 16u);
    f.Type(L"a");
    EXPECT_EQ(f.edit.GetCapacity(), 32u);
    f.Type(std::wstring(84, L'a'));
    EXPECT_EQ(f.edit.GetCapacity(), 112u);
    for (int i = 0; i < 90; ++i) f.Key(InputKey::Backspace);
    EXPECT_EQ(f.edit.GetText().size(), 10u);
    EXPECT_EQ(f.edit.GetCapacity(), 16u);

    f.Type(std::wstring(40, L'b'));  // 50 characters: 64
    EXPECT_EQ(f.edit.GetCapacity(), 64u);
    f.edit.Clear();
    EXPECT_EQ(f.edit.GetCapacity(), 16u);
    f.Type(std::wstring(40, L'c'));  // 48
    EXPECT_EQ(f.edit.GetCapacity(), 48u);
    f.edit.Clear();
    EXPECT_EQ(f.edit.GetCapacity(), 48u);
    EXPECT_EQ(f.edit.GetText(), L"");
    EXPECT_EQ(f.edit.GetCursorPosition(), 0u);
}

TEST(Edit, PasteKeepsOnlyValidText) {
    EditFixture f;
    struct Case {
        std::string clipboard;
        std::wstring inserted;
    } cases[] = {
        {"a\nb", L"ab"},                                   // line breaks are dropped
        {"a\tb\r", L"a\tb"},                               // tabs are kept
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", L"caf\u00E9 \u20AC \U0001F600"},
        {"x\xFFy\xC3", L"xy"},                             // a stray byte, a truncated sequence
        {"\xED\xA0\x80z\xC0\xAF", L"z"},                   // an encoded surrogate, an overlong '/'
        {"\x80\x80q", L"q"},                               // stray continuation bytes
    };
    for (const Case& c : cases) {
        f.edit.SetText(L"");
        f.clipboard = c.clipboard;
        int before = f.changes;
        EXPECT_TRUE(f.edit.Paste());
        EXPECT_EQ(f.edit.GetText(), c.inserted);
        EXPECT_EQ(f.changes, before + 1);
    }
    // A selection is replaced; the text stops growing at the maximum length.
    f.edit.SetText(L"0123456789");
    f.edit.SetMaxLength(12);
    f.edit.SetCursorPosition(2);
    f.Key(InputKey::Right, true);
    f.Key(InputKey::Right, true);
    f.clipboard = "ABCDEFG";
    f.edit.Paste();
    EXPECT_EQ(f.edit.GetText(), L"01ABCD456789");
    EXPECT_EQ(f.edit.GetCursorPosition(), 6u);

    f.clipboard.reset();
    EXPECT_FALSE(f.edit.Paste());
    f.clipboard = "";
    EXPECT_FALSE(f.edit.Paste());
}

TEST(Edit, CopyGivesValidUtf8) {
    EditFixture f;
    EXPECT_FALSE(f.edit.Copy());  // empty
    EXPECT_FALSE(f.edit.SelectAll());
    f.edit.SetText(L"a\u00E9\U0001F600b");
    EXPECT_FALSE(f.edit.Copy());  // no selection
    EXPECT_TRUE(f.edit.SelectAll());
    EXPECT_EQ(f.edit.GetCursorPosition(), 4u);
    EXPECT_TRUE(f.edit.Copy());
    EXPECT_EQ(f.clipboard, "a\xC3\xA9\xF0\x9F\x98\x80" "b");
    // A text that carries the escape of an invalid byte copies it as U+FFFD.
    f.edit.SetText(std::wstring(L"x") + wchar_t(0xDCFF) + L"y");
    f.edit.SelectAll();
    f.edit.Copy();
    EXPECT_EQ(f.clipboard, "x\xEF\xBF\xBDy");
    // And the round trip through the clipboard changes nothing.
    f.edit.SetText(L"tab\there \u20AC");
    f.edit.SelectAll();
    f.edit.Copy();
    f.edit.Clear();
    f.edit.Paste();
    EXPECT_EQ(f.edit.GetText(), L"tab\there \u20AC");
}

TEST(Edit, ClipboardThroughTheFocusManager) {
    EditFixture f;
    FocusManager* focus = f.root.GetFocusManager();
    focus->RegisterFocusable(&f.edit);
    focus->SetFocus(&f.edit);
    EXPECT_EQ(f.edit.GetFocusOrder(), 100);
    f.root.HandleInputChar(L'h');
    f.root.HandleInputChar(L'i');
    EXPECT_TRUE(focus->RouteSelectAll());
    EXPECT_TRUE(focus->RouteCopy());
    EXPECT_EQ(f.clipboard, "hi");
    f.root.HandleKeyDown(InputKey::End);
    EXPECT_TRUE(focus->RoutePaste());
    EXPECT_EQ(f.edit.GetText(), L"hihi");
}

TEST(Edit, MousePlacesTheCaretAndSelects) {
    EditFixture f;
    f.edit.SetText(L"abcdef");
    f.Draw();
    struct Case {
        int x;
        unsigned caret;
    } cases[] = {
        {kTextX + 17, 2},  // left of the middle of "c" (14..21)
        {kTextX + 18, 3},  // just right of it
        {kTextX + 14, 2},
        {kTextX, 0},       {0 + 10, 0},  // on the padding
        {kTextX + 41, 6},  // the right half of the last character
        {kTextX + 150, 6},  // right of the text
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.edit.OnMouseDown(c.x, 10, 0)) << c.x;
        EXPECT_EQ(f.edit.GetCursorPosition(), c.caret) << c.x;
        f.edit.OnMouseUp(c.x, 10, 0);
    }

    EXPECT_TRUE(f.edit.OnMouseDown(kTextX + 8, 10, 0));
    EXPECT_TRUE(f.edit.IsDragging());
    EXPECT_TRUE(f.edit.OnMouseMove(kTextX + 29, 10));
    EXPECT_EQ(f.Selected(), L"bcd");
    EXPECT_TRUE(f.edit.OnMouseMove(kTextX + 8, 10));
    EXPECT_FALSE(f.edit.HasSelection());  // back at the anchor
    f.edit.OnMouseMove(kTextX + 1, 10);
    EXPECT_EQ(f.Selected(), L"a");
    EXPECT_FALSE(f.edit.OnMouseUp(kTextX, 10, 1));
    EXPECT_TRUE(f.edit.OnMouseUp(kTextX, 10, 0));
    EXPECT_FALSE(f.edit.OnMouseMove(kTextX + 29, 10));
    // A release that reaches the field before the last move ends the selection where it is.
    EXPECT_TRUE(f.edit.OnMouseDown(kTextX + 8, 10, 0));
    EXPECT_TRUE(f.edit.OnMouseMove(kTextX + 15, 10));
    EXPECT_TRUE(f.edit.OnMouseUp(kTextX + 29, 10, 0));
    EXPECT_EQ(f.Selected(), L"bcd");
    EXPECT_EQ(f.edit.GetCursorPosition(), 4u);
    EXPECT_FALSE(f.edit.IsDragging());

    // A press outside drops the focus and the selection.
    EXPECT_FALSE(f.edit.OnMouseDown(300, 10, 0));
    EXPECT_FALSE(f.edit.HasFocus());
    EXPECT_FALSE(f.edit.HasSelection());
    EXPECT_TRUE(f.edit.OnMouseDown(20, 10, 0));
    EXPECT_TRUE(f.edit.HasFocus());
    EXPECT_FALSE(f.edit.OnMouseDown(20, 10, 2));

    // Root coordinates for click-to-focus.
    Control child(&f.root, 100, 50, 300, 40);
    Edit other(&child, 10);
    other.Draw(0, 0, 100, 20, 0, 0, 0, 0, 0, L"Menlo", 13, 0);
    EXPECT_TRUE(other.HitTest(150, 60));
    EXPECT_FALSE(other.HitTest(50, 10));
}

TEST(Edit, ScrollFollowsTheCaret) {
    EditFixture f;
    f.Type(std::wstring(100, L'w'));  // 700 pixels in 188
    f.Draw();
    EXPECT_EQ(f.edit.GetScrollOffset(), 700 - 188);
    // A wheel scroll may take the caret out of view until the next key.
    EXPECT_TRUE(f.edit.OnScroll(-100));
    f.Draw();
    EXPECT_EQ(f.edit.GetScrollOffset(), 412);
    f.edit.OnScroll(-1000);
    EXPECT_EQ(f.edit.GetScrollOffset(), 0);
    f.edit.OnScroll(5000);
    EXPECT_EQ(f.edit.GetScrollOffset(), 512);
    f.Key(InputKey::Home);
    f.Draw();
    EXPECT_EQ(f.edit.GetScrollOffset(), 0);
    f.edit.SetCursorPosition(40);
    f.Key(InputKey::Right);
    f.Draw();
    EXPECT_EQ(f.edit.GetScrollOffset(), 41 * 7 - 188);

    f.edit.Clear();
    EXPECT_FALSE(f.edit.OnScroll(10));
    EXPECT_EQ(f.edit.GetScrollOffset(), 0);
}

TEST(Edit, DragPastTheEdgeScrollsUntilTheEndIsVisible) {
    EditFixture f;
    f.Type(std::wstring(100, L'w'));
    f.Key(InputKey::Home);
    f.Draw();
    ASSERT_EQ(f.edit.GetScrollOffset(), 0);
    f.edit.OnMouseDown(kTextX + 3, 10, 0);
    f.edit.OnMouseMove(250, 10);  // held right of the field
    int passes = 0;
    int repaintsBefore = f.repaints;
    while (f.edit.UpdateDragAutoScroll() && passes < 1000) ++passes;
    EXPECT_EQ(passes, 256);  // 512 pixels by a third of "W" (2)
    EXPECT_EQ(f.edit.GetScrollOffset(), 512);
    EXPECT_EQ(f.repaints - repaintsBefore, 256);
    EXPECT_EQ(f.edit.GetCursorPosition(), 100u);
    EXPECT_EQ(f.Selected(), std::wstring(100, L'w'));
    // And back to the left edge.
    f.edit.OnMouseMove(0, 10);
    while (f.edit.UpdateDragAutoScroll() && passes < 2000) ++passes;
    EXPECT_EQ(f.edit.GetScrollOffset(), 0);
    f.edit.OnMouseUp(0, 10, 0);
    EXPECT_FALSE(f.edit.UpdateDragAutoScroll());
}

TEST(Edit, Drawing) {
    EditFixture f;
    f.edit.SetPlaceholder(L"Search");
    f.rec->Clear();
    f.Draw();
    auto texts = f.rec->CallsOf(Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"Search");
    EXPECT_EQ(texts[0].colour, 0xFF808080u);
    EXPECT_EQ(texts[0].x, kTextX);
    EXPECT_EQ(texts[0].y, 5 + (24 - 16) / 2);
    auto caret = f.rec->CallsOf(Op::Rect);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(caret[0].x, kTextX);
    EXPECT_EQ(caret[0].w, 1);
    EXPECT_EQ(caret[0].h, 16);

    f.edit.SetText(L"abcdef");
    f.edit.SetCursorPosition(4);
    f.Key(InputKey::Left, true);
    f.Key(InputKey::Left, true);
    f.rec->Clear();
    f.Draw();
    ASSERT_GE(f.rec->calls.size(), 6u);
    EXPECT_EQ(f.rec->calls[0].op, Op::RoundedRect);  // background
    EXPECT_EQ(f.rec->calls[0].colour, 0xFF101010u);
    EXPECT_EQ(f.rec->calls[1].op, Op::PushClip);
    EXPECT_EQ(f.rec->calls[2].op, Op::RoundedRect);  // selection under "cd"
    EXPECT_EQ(f.rec->calls[2].x, kTextX + 14);
    EXPECT_EQ(f.rec->calls[2].w, 14);
    EXPECT_EQ(f.rec->calls[3].text, L"abcdef");
    EXPECT_EQ(f.rec->calls[4].op, Op::Rect);  // the caret at the moving end
    EXPECT_EQ(f.rec->calls[4].x, kTextX + 14);
    EXPECT_EQ(f.rec->calls.back().op, Op::PopClip);

    f.edit.SetFocus(false);
    f.rec->Clear();
    f.Draw();
    EXPECT_TRUE(f.rec->CallsOf(Op::Rect).empty());  // no caret without the focus
}
