// The hex view's caret, selection, typing, mouse, clipboard and per-tab state, on real documents.
#include <gtest/gtest.h>

#include <unistd.h>

#include "hex_view_fixture.h"
#include "ui/window/input_state.h"
#include "ui/framework/mouse_manager.h"

using namespace hexview_test;

namespace {

struct Sel {
    uint64_t caret, start, end, anchor;
    bool operator==(const Sel&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sel& s) {
    return os << "{caret " << s.caret << ", [" << s.start << ", " << s.end << "), anchor " << s.anchor << "}";
}

Sel SelOf(const ViewFixture& f) {
    const TabState s = f.state();
    return {s.caretPos, s.selectionStart, s.selectionEnd, s.anchor};
}

}  // namespace

TEST(HexViewTyping, EmptyDocumentAppendsInBothColumns) {
    ViewFixture f;
    File* doc = f.openEmpty();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(SelOf(f), (Sel{0, 0, 1, 0}));
    EXPECT_FALSE(f.view.SelectAll());

    f.type(L"4");
    EXPECT_EQ(f.bytesOf(doc), (std::vector<uint8_t>{0x40}));
    EXPECT_EQ(f.view.GetCaretPos(), 0u);
    EXPECT_EQ(f.state().nibblePhase, 1);
    f.type(L"1");
    EXPECT_EQ(f.bytesOf(doc), (std::vector<uint8_t>{0x41}));
    EXPECT_EQ(SelOf(f), (Sel{1, 1, 2, 1}));
    EXPECT_EQ(f.state().nibblePhase, 0);

    // Characters that are not hex digits are refused and change nothing.
    EXPECT_FALSE(f.view.OnInputChar(L'g'));
    EXPECT_FALSE(f.view.OnInputChar(L' '));

    ASSERT_TRUE(f.key(InputKey::Tab));
    EXPECT_FALSE(f.view.IsHexColumnActive());
    f.type(L"Az");
    EXPECT_TRUE(f.view.OnInputChar(static_cast<wchar_t>(InputKey::Digit7)));
    EXPECT_FALSE(f.view.OnInputChar(static_cast<wchar_t>(0xE9)));  // outside 32-126
    EXPECT_EQ(f.bytesOf(doc), (std::vector<uint8_t>{0x41, 'A', 'z', '7'}));
    EXPECT_EQ(SelOf(f), (Sel{4, 4, 5, 4}));
    EXPECT_TRUE(doc->undo());
    EXPECT_EQ(doc->getSize(), 3u);  // every byte is its own step
}

TEST(HexViewTyping, FullDocumentOverwritesAndSelectionCollapses) {
    ViewFixture f;
    File* doc = f.open(Iota(32));
    ASSERT_NE(doc, nullptr);
    f.view.SetSelection(3, 3);
    f.type(L"aB");
    EXPECT_EQ(f.bytesOf(doc)[3], 0xAB);
    EXPECT_EQ(f.view.GetCaretPos(), 4u);
    EXPECT_EQ(doc->getSize(), 32u);

    // Typing over a wider selection writes at the caret and leaves the caret on the last
    // selected byte.
    f.view.SetSelection(10, 13);
    f.type(L"ff");
    EXPECT_EQ(f.bytesOf(doc)[10], 0xFF);
    EXPECT_EQ(f.bytesOf(doc)[11], 11);
    EXPECT_EQ(SelOf(f), (Sel{13, 13, 14, 13}));

    // The last byte, then the append position.
    f.view.SetSelection(31, 31);
    f.type(L"1234");
    EXPECT_EQ(doc->getSize(), 33u);
    EXPECT_EQ(f.bytesOf(doc)[31], 0x12);
    EXPECT_EQ(f.bytesOf(doc)[32], 0x34);
    EXPECT_EQ(f.view.GetCaretPos(), 33u);
}

TEST(HexViewTyping, NothingWithoutADocumentAndNothingPastTheEnd) {
    ViewFixture f;
    EXPECT_FALSE(f.view.OnInputChar(L'1'));
    EXPECT_FALSE(f.view.ModifyByteAtCaret(1));
    EXPECT_FALSE(f.view.Copy());
    EXPECT_FALSE(f.view.Paste());
    EXPECT_FALSE(f.view.PasteInsert());
    EXPECT_TRUE(f.key(InputKey::Right));  // keys still move within a size of 0
    EXPECT_EQ(f.view.GetCaretPos(), 0u);

    // A state saved for a longer document never lets an edit land past the end.
    File* doc = f.open(Iota(8));
    TabState far;
    far.caretPos = far.selectionStart = far.anchor = 100;
    far.selectionEnd = 101;
    f.view.RestoreState(far);
    EXPECT_EQ(SelOf(f), (Sel{8, 8, 8, 8}));
    f.type(L"77");
    EXPECT_EQ(doc->getSize(), 9u);
    EXPECT_EQ(f.bytesOf(doc)[8], 0x77);
}

TEST(HexViewKeys, CaretMotionTable) {
    ViewFixture f;
    ASSERT_NE(f.open(Iota(100)), nullptr);
    struct Step {
        InputKey key;
        bool shift;
        Sel expected;
    };
    const Step steps[] = {
        {InputKey::Left, false, {0, 0, 1, 0}},           // stays at 0
        {InputKey::Right, false, {1, 1, 2, 1}},
        {InputKey::Down, false, {17, 17, 18, 17}},
        {InputKey::Up, false, {1, 1, 2, 1}},
        {InputKey::Right, true, {2, 1, 3, 1}},           // Shift extends from the anchor
        {InputKey::Right, true, {3, 1, 4, 1}},
        {InputKey::Left, false, {1, 1, 2, 1}},           // collapse to the first byte
        {InputKey::Escape, false, {1, 1, 1, 1}},         // empty at the caret
        {InputKey::Right, false, {2, 2, 3, 2}},
        {InputKey::Left, false, {1, 1, 2, 1}},
        {InputKey::End, false, {99, 99, 100, 99}},       // the last byte, not the append position
        {InputKey::Right, false, {100, 100, 101, 100}},  // the append position
        {InputKey::Right, false, {100, 100, 101, 100}},
        {InputKey::PageUp, false, {0, 0, 1, 0}},
        {InputKey::PageDown, false, {100, 100, 101, 100}},  // stops at the append position
        {InputKey::Home, false, {0, 0, 1, 0}},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(f.key(s.key, s.shift));
        EXPECT_EQ(SelOf(f), s.expected) << "key " << static_cast<int>(s.key);
    }
    EXPECT_FALSE(f.key(InputKey::Enter));

    // Shift+Right from byte 10 selects 10 and 11; Shift+Home then selects 0 to the anchor.
    f.view.SetSelection(10, 10);
    f.key(InputKey::Right, true);
    EXPECT_EQ(SelOf(f), (Sel{11, 10, 12, 10}));
    f.key(InputKey::Home, true);
    EXPECT_EQ(SelOf(f), (Sel{0, 0, 11, 10}));
    f.key(InputKey::End, true);
    EXPECT_EQ(SelOf(f), (Sel{99, 10, 100, 10}));
    // A second Escape is not handled.
    EXPECT_TRUE(f.key(InputKey::Escape));
    EXPECT_FALSE(f.key(InputKey::Escape));

    // Collapse to the last byte of a selection, then a further step.
    f.view.SetSelection(20, 30);
    f.key(InputKey::Right);
    EXPECT_EQ(SelOf(f), (Sel{30, 30, 31, 30}));
    f.key(InputKey::Right);
    EXPECT_EQ(SelOf(f), (Sel{31, 31, 32, 31}));
}

TEST(HexViewKeys, EmptyDocument) {
    ViewFixture f;
    ASSERT_NE(f.openEmpty(), nullptr);
    f.key(InputKey::Right);
    f.key(InputKey::PageDown);
    EXPECT_EQ(SelOf(f), (Sel{0, 0, 1, 0}));
    f.key(InputKey::End);
    EXPECT_EQ(SelOf(f), (Sel{0, 0, 1, 0}));
}

TEST(HexViewSelection, SetSelectionClampsToTheDocument) {
    ViewFixture f;
    ASSERT_NE(f.open(Iota(100)), nullptr);
    struct Case {
        uint64_t a, b;
        Sel expected;
    } cases[] = {
        {20, 10, {10, 10, 21, 10}},
        {5, 1000, {5, 5, 100, 5}},
        {500, 1000, {99, 99, 100, 99}},
        {~0ull, ~0ull, {99, 99, 100, 99}},
        {0, 99, {0, 0, 100, 0}},
    };
    for (const Case& c : cases) {
        f.view.SetSearchSelection(c.a, c.b);
        EXPECT_TRUE(f.view.searchSelectionMode);
        f.view.SetSelection(c.a, c.b);
        EXPECT_FALSE(f.view.searchSelectionMode);
        EXPECT_EQ(SelOf(f), c.expected) << c.a << ", " << c.b;
    }

    // An empty document has only the append position to select.
    ASSERT_NE(f.openEmpty(), nullptr);
    f.view.SetSelection(5, 9);
    EXPECT_EQ(SelOf(f), (Sel{0, 0, 1, 0}));
    EXPECT_EQ(f.view.GetSelectionSize(), 1u);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(f.view.GetSelectedBytes(bytes));
}

TEST(HexViewSelection, SelectedBytesAsTextAndHex) {
    ViewFixture f;
    File* doc = f.open({'H', 'i', 0x00, 0xFF, 0x0A});
    ASSERT_NE(doc, nullptr);
    f.view.SetSelection(0, 4);
    EXPECT_EQ(f.view.GetSelectionAsHexString(), L"48 69 00 FF 0A");
    EXPECT_EQ(f.view.GetSelectionAsTextString(), std::wstring(L"Hi\0\xFF\n", 5));
    ASSERT_TRUE(f.view.SelectAll());
    EXPECT_EQ(f.view.GetSelectionSize(), 5u);
    // The ordinary selection at the append position reaches past the end: no bytes.
    f.key(InputKey::End);
    f.key(InputKey::Right);
    EXPECT_EQ(f.view.GetSelectionAsHexString(), L"");
}

TEST(HexViewMouse, PressMapsToBytesAtColumnEdges) {
    ViewFixture f;
    ASSERT_NE(f.open(Iota(40)), nullptr);
    ASSERT_TRUE(f.paint());
    struct Case {
        int x, y;
        Sel expected;
        bool textColumn;
    } cases[] = {
        {kHexX, RowY(0), {0, 0, 1, 0}, false},
        {kHexX + 2 * kCw, RowY(0), {0, 0, 1, 0}, false},           // the space after byte 0's digits
        {kHexX + 3 * kCw, RowY(1), {17, 17, 18, 17}, false},
        {kHexX + 47 * kCw, RowY(1), {31, 31, 32, 31}, false},      // the column's right edge
        {kTextX, RowY(1), {16, 16, 17, 16}, true},
        {kTextX + 16 * kCw, RowY(0), {15, 15, 16, 15}, true},      // the text column's right edge
        {HexXOf(10), RowY(2), {40, 40, 41, 40}, false},            // past the last byte: append
        {HexXOf(3), RowY(9), {40, 40, 41, 40}, false},             // far below
    };
    for (const Case& c : cases) {
        f.view.SetSelection(5, 5);
        EXPECT_TRUE(f.view.OnMouseDown(c.x, c.y, 0));
        EXPECT_TRUE(f.view.OnMouseUp(c.x, c.y, 0));
        EXPECT_EQ(SelOf(f), c.expected) << "x " << c.x << " y " << c.y;
        EXPECT_EQ(f.view.IsHexColumnActive(), !c.textColumn);
    }
    // The offset column, the gaps and the label area take the press and change nothing.
    for (int x : {kMargin + 5, kHexX - 3, kTextX - 3, kLabelX + 20}) {
        f.view.SetSelection(5, 5);
        EXPECT_TRUE(f.view.OnMouseDown(x, RowY(1), 0)) << x;
        EXPECT_EQ(SelOf(f), (Sel{5, 5, 6, 5})) << x;
        EXPECT_FALSE(f.view.OnMouseUp(x, RowY(1), 0));
    }
    // Other buttons are taken without effect.
    EXPECT_TRUE(f.view.OnMouseDown(HexXOf(1), RowY(0), 1));
    EXPECT_EQ(SelOf(f), (Sel{5, 5, 6, 5}));
}

TEST(HexViewMouse, DragShiftPressAndAutoScroll) {
    ViewFixture f;
    ASSERT_NE(f.open(Iota(4096)), nullptr);
    f.area.SetSize(800, 200);
    ASSERT_TRUE(f.paint());
    f.view.SetSearchSelection(9, 9);
    // A plain press starts a drag and leaves search-selection mode; moves extend from it.
    ASSERT_TRUE(f.view.OnMouseDown(HexXOf(2), RowY(1), 0));
    EXPECT_FALSE(f.view.searchSelectionMode);
    EXPECT_TRUE(f.state().dragging);
    EXPECT_TRUE(f.view.OnMouseMove(TextXOf(5), RowY(3)));
    EXPECT_EQ(SelOf(f), (Sel{53, 18, 54, 18}));
    EXPECT_TRUE(f.view.OnMouseMove(HexXOf(0), RowY(0)));
    EXPECT_EQ(SelOf(f), (Sel{0, 0, 19, 18}));
    EXPECT_FALSE(f.view.OnMouseMove(kLabelX + 10, RowY(2)));  // outside the columns

    // Below the view the auto-scroll moves one third of a line per pass and extends the selection.
    f.view.OnMouseMove(HexXOf(4), 250);
    EXPECT_TRUE(f.view.UpdateDragAutoScroll());
    EXPECT_EQ(f.view.GetScrollbar()->GetScrollPos(), kLh / 3);
    EXPECT_EQ(f.view.GetCaretPos(), static_cast<uint64_t>((kLh / 3 + 250 - kMargin) / kLh * 16 + 4));
    EXPECT_TRUE(f.view.OnMouseUp(HexXOf(4), 250, 0));
    EXPECT_FALSE(f.state().dragging);
    EXPECT_FALSE(f.view.UpdateDragAutoScroll());

    // Shift+press extends from the anchor and starts no drag.
    f.view.SetSelection(20, 20);
    f.setShift(true);
    f.view.OnMouseDown(HexXOf(0), RowY(0) + kLh / 3, 0);
    f.setShift(false);
    EXPECT_EQ(SelOf(f), (Sel{16, 16, 21, 20}));
    EXPECT_FALSE(f.state().dragging);
}

TEST(HexViewMouse, AReleaseInTheFrameOfTheLastMoveEndsTheSelectionThere) {
    // The window's own dispatch routes the pointer first; the application's frame routes the
    // buttons at the pointer and the move after them. Either way the last move and the release
    // arrive in one snapshot, and the selection must end where the button went up.
    using Route = void (*)(ViewFixture&, const InputState&);
    const std::pair<const char*, Route> routes[] = {
        {"dispatch", [](ViewFixture& f, const InputState& in) { in.Dispatch(f.root); }},
        {"frame",
         [](ViewFixture& f, const InputState& in) {
             const InputSnapshot& s = in.Snapshot();
             MouseManager* mouse = f.root.GetMouseManager();
             if (s.mouseButtonsPressed[0]) mouse->HandleMouseDown(s.mouseX, s.mouseY, 0);
             if (s.mouseButtonsReleased[0]) mouse->HandleMouseUp(s.mouseX, s.mouseY, 0);
             mouse->HandleMouseMove(s.mouseX, s.mouseY);
         }},
    };
    for (const auto& [name, route] : routes) {
        ViewFixture f;
        ASSERT_NE(f.open(Iota(4096)), nullptr);
        ASSERT_TRUE(f.paint());
        f.root.GetMouseManager()->RegisterTarget(&f.view);
        InputState in;
        auto frame = [&] {
            in.BeginFrame();
            route(f, in);
        };
        in.MouseMove(HexXOf(3), RowY(1));
        in.MouseButton(0, true, HexXOf(3), RowY(1));
        frame();
        in.MouseMove(HexXOf(6), RowY(2));
        frame();
        EXPECT_EQ(f.view.GetCaretPos(), 38u) << name;
        in.MouseMove(HexXOf(8), RowY(2));
        in.MouseMove(HexXOf(10), RowY(2));
        in.MouseButton(0, false, HexXOf(10), RowY(2));
        frame();
        EXPECT_EQ(SelOf(f), (Sel{42, 19, 43, 19})) << name;
        EXPECT_FALSE(f.state().dragging) << name;
    }
}

TEST(HexViewClipboard, PasteOverwritesAppendsAndIsOneUndoStep) {
    ViewFixture f;
    File* doc = f.open(Iota(20));
    ASSERT_NE(doc, nullptr);
    const std::vector<uint8_t> ten = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
    f.clipboard.put(ten);

    // Overwrite inside the document.
    f.view.SetSelection(2, 2);
    ASSERT_TRUE(f.view.Paste());
    std::vector<uint8_t> expected = Iota(20);
    std::copy(ten.begin(), ten.end(), expected.begin() + 2);
    EXPECT_EQ(f.bytesOf(doc), expected);
    EXPECT_EQ(SelOf(f), (Sel{2, 2, 3, 2}));  // caret and selection stay

    // Four bytes before the end: four overwritten, six appended; one undo removes all of it.
    ASSERT_TRUE(doc->undo());
    f.view.SetSelection(16, 16);
    ASSERT_TRUE(f.view.Paste());
    expected = Iota(16);
    expected.insert(expected.end(), ten.begin(), ten.end());
    EXPECT_EQ(f.bytesOf(doc), expected);
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(f.bytesOf(doc), Iota(20));

    // At the append position everything is appended.
    f.view.SetFile(doc);
    f.view.SetSelection(19, 19);
    f.key(InputKey::Right);
    ASSERT_EQ(f.view.GetCaretPos(), 20u);
    ASSERT_TRUE(f.view.Paste());
    expected = Iota(20);
    expected.insert(expected.end(), ten.begin(), ten.end());
    EXPECT_EQ(f.bytesOf(doc), expected);

    // An empty clipboard does nothing.
    f.clipboard.put({});
    EXPECT_FALSE(f.view.Paste());
    EXPECT_FALSE(f.view.PasteInsert());
}

TEST(HexViewClipboard, PasteInsertKeepsTheLength) {
    ViewFixture f;
    File* doc = f.open({0x00, 0x11, 0x22, 0x33, 0x44});
    ASSERT_NE(doc, nullptr);
    f.clipboard.put({0xA, 0xB, 0xC});
    f.view.SetSelection(2, 2);
    ASSERT_TRUE(f.view.PasteInsert());
    EXPECT_EQ(f.bytesOf(doc), (std::vector<uint8_t>{0x00, 0x11, 0xA, 0xB, 0xC}));
    EXPECT_EQ(SelOf(f), (Sel{2, 2, 3, 2}));
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(f.bytesOf(doc), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44}));

    // Edited bytes move as the document reads them; more clipboard than room is cut.
    ASSERT_TRUE(doc->modifyByte(1, 0x99));
    f.clipboard.put({0xE});
    f.view.SetSelection(0, 0);
    ASSERT_TRUE(f.view.PasteInsert());
    EXPECT_EQ(f.bytesOf(doc), (std::vector<uint8_t>{0x0E, 0x00, 0x99, 0x22, 0x33}));
    f.clipboard.put(Iota(9));
    f.view.SetSelection(3, 3);
    ASSERT_TRUE(f.view.PasteInsert());
    EXPECT_EQ(f.bytesOf(doc), (std::vector<uint8_t>{0x0E, 0x00, 0x99, 0x00, 0x01}));

    // At the append position nothing changes.
    f.view.SetSelection(4, 4);
    f.key(InputKey::Right);
    EXPECT_FALSE(f.view.PasteInsert());
    EXPECT_EQ(doc->getSize(), 5u);
}

TEST(HexViewClipboard, CopyTakesEditsAndAppendedBytes) {
    ViewFixture f;
    File* doc = f.open(Iota(8));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->modifyByte(6, 0xEE));
    ASSERT_TRUE(doc->appendAndModifyByte(0x77));
    f.view.SetFile(doc);
    f.view.SetSelection(5, 8);
    ASSERT_TRUE(f.view.Copy());
    EXPECT_EQ(f.clipboard.bytes(), (std::vector<uint8_t>{5, 0xEE, 7, 0x77}));
    // An empty selection copies nothing.
    f.key(InputKey::Escape);
    f.clipboard.put({1});
    EXPECT_FALSE(f.view.Copy());
    EXPECT_EQ(f.clipboard.bytes(), (std::vector<uint8_t>{1}));
}

TEST(HexViewClipboard, HugeCopiesAndMovesAreRefusedWithAMessage) {
    ViewFixture f;
    // A sparse 300 MiB file, mapped: no memory is spent on it until something reads it.
    const std::string path = f.dir.file("sparse.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, std::vector<uint8_t>{}));
    ASSERT_EQ(truncate(path.c_str(), 300ll << 20), 0);
    File* doc = f.openPath(path, true);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->isMapped());
    std::vector<std::wstring> messages;
    f.view.onStatusMessage = [&](const std::wstring& text) { messages.push_back(text); };

    ASSERT_TRUE(f.view.SelectAll());
    EXPECT_FALSE(f.view.Copy());
    f.clipboard.put({1, 2});
    f.view.SetSelection(0, 0);
    EXPECT_FALSE(f.view.PasteInsert());
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"Selection too large to copy",
                                                   L"Too many bytes to move for Paste and Insert"}));
    EXPECT_FALSE(doc->hasUnsavedChanges());

    // Near the end a paste and insert moves little and is made.
    f.view.SetSelection((300ull << 20) - 4, (300ull << 20) - 4);
    EXPECT_TRUE(f.view.PasteInsert());
    EXPECT_EQ(doc->getSize(), 300ull << 20);
}

TEST(HexViewState, SaveSetSmallerFileAndRestore) {
    ViewFixture f;
    File* big = f.open(Iota(200), false, "big.bin");
    ASSERT_NE(big, nullptr);
    f.view.SetSelection(150, 170);
    f.type(L"3");  // half a byte typed
    f.key(InputKey::Tab);
    const std::string schema = f.dir.file("s.json");
    ASSERT_TRUE(nimbrel_test::writeFile(schema, std::string(R"({"version": 1, "tags": [{"name": "a", "length": 4}]})")));
    ASSERT_TRUE(f.view.LoadSchemaFromFile(schema));
    ASSERT_TRUE(f.paint());
    TabState saved = f.state();
    EXPECT_EQ(saved.activeColumn, 1);
    EXPECT_EQ(saved.schemaPath, schema);
    EXPECT_GT(saved.contentHeight, 0);

    // A smaller document pulls everything to its end.
    File* small = f.open(Iota(10), false, "small.bin");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(SelOf(f), (Sel{10, 10, 10, 10}));
    EXPECT_EQ(f.state().nibblePhase, 0);
    TabState fresh;
    f.view.RestoreState(fresh);
    EXPECT_EQ(SelOf(f), (Sel{0, 0, 1, 0}));
    EXPECT_TRUE(f.state().schemaPath.empty());
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(f.view.GetNumEvaluatedTags(), 0u);

    // The big document's state comes back whole, without its drag and with its schema.
    f.view.SetFile(big);
    saved.dragging = true;
    f.view.RestoreState(saved);
    const TabState back = f.state();
    EXPECT_EQ(SelOf(f), (Sel{150, 150, 171, 150}));
    EXPECT_FALSE(back.dragging);
    EXPECT_EQ(back.activeColumn, 1);
    EXPECT_EQ(back.schemaPath, schema);
    EXPECT_EQ(back.scrollPos, saved.scrollPos);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(f.view.GetNumEvaluatedTags(), 1u);

    // The same state restored on the small document is clamped to it.
    f.view.SetFile(small);
    f.view.RestoreState(saved);
    EXPECT_EQ(SelOf(f), (Sel{10, 10, 10, 10}));
    f.type(L"5");
    EXPECT_EQ(small->getSize(), 11u);  // appended at the end, nothing beyond it

    // An empty document: the selection is the append position.
    f.openEmpty();
    f.view.RestoreState(saved);
    EXPECT_EQ(SelOf(f), (Sel{0, 0, 1, 0}));
}

TEST(HexViewScrolling, WheelExtendsAndReversesTheAnimation) {
    AnimationManager animations;  // outlives the view, as the application's does
    ViewFixture f;
    ASSERT_NE(f.open(Iota(64 * 1024)), nullptr);
    auto now = AnimationManager::Clock::now();
    animations.SetClock([&] { return now; });
    f.view.animationManager = &animations;
    ASSERT_TRUE(f.paint());
    Scrollbar* bar = f.view.GetScrollbar();
    ASSERT_NE(bar, nullptr);

    // Without animation a wheel moves at once; precise input always does.
    EXPECT_TRUE(f.view.OnMouseScroll(30, true));
    EXPECT_EQ(bar->GetScrollPos(), 30);
    EXPECT_TRUE(f.view.OnMouseScroll(72, false));
    EXPECT_EQ(bar->GetScrollPos(), 30);  // animated: nothing until the next frame
    EXPECT_TRUE(animations.HasAnimations());
    now += std::chrono::milliseconds(50);
    ASSERT_TRUE(f.paint());
    const int64_t midway = bar->GetScrollPos();
    EXPECT_GT(midway, 30);
    EXPECT_LT(midway, 102);
    // A second notch while the first runs extends its target.
    EXPECT_TRUE(f.view.OnMouseScroll(72, false));
    now += std::chrono::milliseconds(200);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(bar->GetScrollPos(), 30 + 144);
    // A reversal starts from where the view is.
    EXPECT_TRUE(f.view.OnMouseScroll(72, false));
    now += std::chrono::milliseconds(30);
    ASSERT_TRUE(f.paint());
    const int64_t there = bar->GetScrollPos();
    EXPECT_TRUE(f.view.OnMouseScroll(-72, false));
    now += std::chrono::milliseconds(200);
    ASSERT_TRUE(f.paint());
    EXPECT_NEAR(static_cast<double>(bar->GetScrollPos()), static_cast<double>(there - 72), 1.0);

    // The wheel does not snap back to the caret at the next paint.
    f.key(InputKey::Right);
    f.view.OnMouseScroll(500, true);
    const int64_t away = bar->GetScrollPos();
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(bar->GetScrollPos(), away);
}
