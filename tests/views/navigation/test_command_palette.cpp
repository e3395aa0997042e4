// The command palette, headless: listing and filtering the actions, the selection while typing,
// running a row after closing, Escape and clicks, the box geometry and the highlighted runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/framework/controls_fixture.h"
#include "ui/controls/edit.h"
#include "ui/controls/list_view.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/input_key.h"
#include "views/navigation/command_palette.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;

namespace {

// Seven actions are registered in id order, and each action, when run, appends its id to ran and
// records whether the palette was still open at that moment.
struct PaletteFixture : ControlsFixture {
    ActionRegistry registry;
    // The palette is declared after registry, so registry is already constructed when its address
    // is handed over.
    CommandPalette palette{&root, &registry};
    std::vector<std::wstring> ran;
    // Starts true, so a later false can only come from an action that ran after the palette
    // closed.
    bool openWhileRunning = true;

    PaletteFixture() {
        // Ids in another order than the titles, to show the list follows the ids.
        Add(L"app.exit", L"Exit", L"Ctrl+Q");
        Add(L"edit.find", L"Find...", L"Ctrl+F");
        Add(L"file.new", L"New File", L"Ctrl+N");
        Add(L"file.open", L"Open File...", L"Ctrl+O");
        Add(L"file.save", L"Save", L"Ctrl+S");
        Add(L"file.saveAs", L"Save As...", L"");
        Add(L"view.zoomIn", L"Zoom In", L"");
        // Registering lets the focus manager route keys and characters to the palette once Open
        // gives it modal focus.
        root.GetFocusManager()->RegisterFocusable(&palette);
    }

    void Add(const std::wstring& id, const std::wstring& name, const std::wstring& shortcut) {
        // The lambda captures id by value, so each action records its own id even though Add is
        // called many times.
        registry.RegisterAction({id, name, shortcut, [this, id] {
                                     ran.push_back(id);
                                     openWhileRunning = palette.IsOpen();
                                 }});
    }

    void Open() {
        palette.Open();
        // Tests drive input through the focus manager, so the palette must also hold modal focus,
        // not just be open.
        root.GetFocusManager()->SetModalFocus(&palette);
    }

    void Type(const std::wstring& text) {
        // One routed character per call, so the filter runs after every keystroke, as a user would
        // type.
        for (wchar_t c : text) root.GetFocusManager()->RouteInputChar(c);
    }

    std::vector<std::wstring> Listed() const {
        std::vector<std::wstring> names;
        // filteredIndices index into the palette's own commands list, not into the registry, so
        // names are looked up there.
        for (size_t i : palette.filteredIndices) names.push_back(palette.commands[i].name);
        return names;
    }

    int S(unsigned n) const { return palette.Scaled(n); }

    // Centre of listed row `row` in root coordinates, after a Draw.
    std::pair<int, int> RowCentre(int row) const {
        // The rows start below the frame's top part: S(32) and then S(8), the same amounts that
        // make up the frame height in BoxFollowsTheRowsAndTheWindow.
        const int top = palette.boxY + S(32) + S(8);
        // x lies 20 pixels inside the list's left edge at boxX + S(8); y is the middle of the row,
        // with each row S(24) high.
        return {palette.boxX + S(8) + 20, top + row * S(24) + S(12)};
    }
};

}  // namespace

TEST(CommandPalette, OpenListsEveryActionInIdOrder) {
    PaletteFixture f;
    f.Open();
    EXPECT_TRUE(f.palette.IsOpen());
    EXPECT_TRUE(f.palette.edit->HasFocus());
    EXPECT_EQ(f.Listed(), (std::vector<std::wstring>{L"Exit", L"Find...", L"New File", L"Open File...", L"Save",
                                                     L"Save As...", L"Zoom In"}));
    EXPECT_EQ(f.palette.listView->selectedIndex, 0);

    // An action registered while open appears at the next Open only.
    f.Add(L"a.first", L"First", L"");
    // Refiltering works on the command list taken at Open, so the new action is not among the
    // seven rows yet.
    f.palette.FilterCommands();
    EXPECT_EQ(f.Listed().size(), 7u);
    f.palette.Close();
    f.Open();
    // Reopening takes the registry afresh, and "a.first" sorts before "app.exit" because '.' comes
    // before 'p'.
    EXPECT_EQ(f.Listed().front(), L"First");
}

TEST(CommandPalette, TypingFiltersRanksAndKeepsAValidSelection) {
    PaletteFixture f;
    f.Open();
    f.root.GetFocusManager()->RouteKeyDown(InputKey::Down);
    f.root.GetFocusManager()->RouteKeyDown(InputKey::Down);
    ASSERT_EQ(f.palette.listView->selectedIndex, 2);
    // Scrolling first shows that filtering resets the scroll position to 0.
    f.palette.listView->OnScroll(40, true);

    // "e" drops Find... and Zoom In; with five rows left, the selected index 2 is still in range.
    f.Type(L"e");
    EXPECT_EQ(f.Listed(),
              (std::vector<std::wstring>{L"Exit", L"New File", L"Save", L"Open File...", L"Save As..."}));
    EXPECT_EQ(f.palette.listView->selectedIndex, 2);  // still valid: kept
    EXPECT_EQ(f.palette.listView->GetScrollPos(), 0);

    // "ei" leaves three rows, so index 2 still fits and is kept.
    f.Type(L"i");
    EXPECT_EQ(f.Listed(), (std::vector<std::wstring>{L"Exit", L"New File", L"Open File..."}));
    EXPECT_EQ(f.palette.listView->selectedIndex, 2);
    // "eil" leaves two rows, and the former index 2 is clamped to the last row, 1.
    f.Type(L"l");
    EXPECT_EQ(f.Listed(), (std::vector<std::wstring>{L"New File", L"Open File..."}));
    EXPECT_EQ(f.palette.listView->selectedIndex, 1);  // past the end: the last row

    f.Type(L"q");
    EXPECT_TRUE(f.Listed().empty());
    EXPECT_EQ(f.palette.listView->selectedIndex, -1);
    // With no row selected, Enter runs nothing and the palette stays open.
    f.root.GetFocusManager()->RouteKeyDown(InputKey::Enter);
    EXPECT_TRUE(f.ran.empty());
    EXPECT_TRUE(f.palette.IsOpen());

    // Backspace is reported as handled and removes the 'q'; the selection goes from none (-1) to
    // row 0.
    EXPECT_TRUE(f.root.GetFocusManager()->RouteKeyDown(InputKey::Backspace));
    EXPECT_EQ(f.Listed().size(), 2u);
    EXPECT_EQ(f.palette.listView->selectedIndex, 0);  // none: row 0
    EXPECT_FALSE(f.root.GetFocusManager()->RouteKeyDown(InputKey::Delete));  // nothing after the caret
}

TEST(CommandPalette, EnterRunsTheActionAfterClosing) {
    PaletteFixture f;
    f.Open();
    // "nf" ranks New File first, so Enter runs file.new.
    f.Type(L"nf");
    ASSERT_EQ(f.Listed().front(), L"New File");
    f.root.GetFocusManager()->RouteKeyDown(InputKey::Enter);
    EXPECT_EQ(f.ran, (std::vector<std::wstring>{L"file.new"}));
    // The action saw the palette already closed, and the field and filter were emptied for the
    // next Open.
    EXPECT_FALSE(f.openWhileRunning);
    EXPECT_FALSE(f.palette.IsOpen());
    EXPECT_EQ(f.root.GetFocusManager()->GetActiveFocus(), nullptr);  // modal focus ended
    EXPECT_TRUE(f.palette.filterText.empty());
    EXPECT_TRUE(f.palette.edit->GetText().empty());
}

TEST(CommandPalette, EscapeAndAPressOutsideCloseWithoutRunning) {
    PaletteFixture f;
    f.Open();
    EXPECT_TRUE(f.root.GetFocusManager()->RouteKeyDown(InputKey::Escape));
    EXPECT_FALSE(f.palette.IsOpen());

    f.Open();
    // Draw computes boxX and boxY, so the press 5 pixels left of the box lands outside it; it is
    // still consumed.
    f.palette.Draw();
    EXPECT_TRUE(f.palette.OnMouseDown(f.palette.boxX - 5, f.palette.boxY + 5, 0));
    EXPECT_FALSE(f.palette.IsOpen());
    EXPECT_TRUE(f.ran.empty());

    // A closed palette leaves another overlay's modal focus alone.
    PaletteFixture other;
    other.Open();
    ASSERT_EQ(other.root.GetFocusManager()->GetActiveFocus(), &other.palette);
    // The second palette shares the root but was never opened, so its Close must leave
    // other.palette's modal focus in place.
    CommandPalette second(&other.root, &other.registry);
    second.Close();
    EXPECT_EQ(other.root.GetFocusManager()->GetActiveFocus(), &other.palette);
}

TEST(CommandPalette, ClickReleasedOnThePressedRowRunsIt) {
    PaletteFixture f;
    f.Open();
    f.palette.Draw();
    // Row 3 in id order is Open File..., so file.open runs at the end.
    auto [x, y] = f.RowCentre(3);
    EXPECT_TRUE(f.palette.OnMouseDown(x, y, 0));
    EXPECT_EQ(f.palette.listView->selectedIndex, 3);
    EXPECT_TRUE(f.ran.empty());
    // Released on another row: nothing runs.
    auto [x2, y2] = f.RowCentre(4);
    // Pressing selects a row, but a release over a different row runs nothing.
    f.palette.OnMouseUp(x2, y2, 0);
    EXPECT_TRUE(f.ran.empty());
    f.palette.OnMouseDown(x, y, 0);
    f.palette.OnMouseUp(x, y, 0);
    EXPECT_EQ(f.ran, (std::vector<std::wstring>{L"file.open"}));
    EXPECT_FALSE(f.palette.IsOpen());
}

TEST(CommandPalette, FieldTakesTheFocusBackAfterAPressOnTheList) {
    // The press on a row lies outside the field, which drops its focus; once released, typing
    // must filter again.
    PaletteFixture f;
    f.Open();
    f.palette.Draw();
    auto [x, y] = f.RowCentre(1);
    // The press lands outside the field, so the field loses focus until the release.
    f.palette.OnMouseDown(x, y, 0);
    EXPECT_FALSE(f.palette.edit->HasFocus());
    auto [x2, y2] = f.RowCentre(2);
    // Released on another row, so nothing runs and the palette stays open with the field focused
    // again.
    f.palette.OnMouseUp(x2, y2, 0);
    EXPECT_TRUE(f.palette.IsOpen());
    EXPECT_TRUE(f.palette.edit->HasFocus());
    f.Type(L"zo");
    EXPECT_EQ(f.Listed(), (std::vector<std::wstring>{L"Zoom In"}));
}

TEST(CommandPalette, BoxFollowsTheRowsAndTheWindow) {
    PaletteFixture f;
    f.Open();
    f.palette.Draw();
    // The frame is the S(32) field part plus S(8) above and below the rows.
    const int frame = f.S(32) + 2 * f.S(8);
    EXPECT_EQ(f.palette.boxHeight, frame + 7 * f.S(24));
    EXPECT_EQ(f.palette.boxWidth, f.S(500));
    // The box is centred in the root's width of 800.
    EXPECT_EQ(f.palette.boxX, (800 - f.S(500)) / 2);
    EXPECT_EQ(f.palette.boxY, f.S(35) + f.S(8));

    f.Type(L"zoom");
    f.palette.Draw();
    EXPECT_EQ(f.palette.boxHeight, frame + f.S(24));

    // Ids "many.10" to "many.49" all have two digits, so they sort in numeric order; with the
    // seven actions, 47 rows exceed the height cap.
    for (int i = 0; i < 40; ++i) f.Add(L"many." + std::to_wstring(i + 10), L"Many " + std::to_wstring(i), L"");
    f.root.SetSize(300, 600);
    f.palette.Close();
    f.Open();
    f.palette.Draw();
    // The height stops at S(400) instead of growing with 47 rows, and the width is clamped to the
    // 300-wide root.
    EXPECT_EQ(f.palette.boxHeight, f.S(400));
    EXPECT_EQ(f.palette.boxWidth, 300);
    EXPECT_EQ(f.palette.boxX, 0);
    EXPECT_TRUE(f.palette.HitTest(0, f.palette.boxY));
    // HitTest counts the top edge as inside and boxY + boxHeight as outside.
    EXPECT_FALSE(f.palette.HitTest(0, f.palette.boxY + f.palette.boxHeight));

    // The wheel scrolls while there are rows; a closed palette answers false.
    EXPECT_TRUE(f.palette.OnMouseScroll(50, true));
    EXPECT_EQ(f.palette.listView->GetScrollPos(), 50);
    f.palette.Close();
    EXPECT_FALSE(f.palette.OnMouseScroll(50, true));
}

TEST(CommandPalette, MatchedLettersAreDrawnInBoldRuns) {
    PaletteFixture f;
    f.Open();
    f.Type(L"sav");
    // Clearing the recorder leaves only this Draw's text calls, and the loop skips the field's own
    // "sav".
    f.rec->Clear();
    f.palette.Draw();
    std::vector<std::pair<std::wstring, bool>> runs;
    for (const auto& call : f.rec->CallsOf(RecordingRenderer::Op::Text))
        if (call.text != L"sav") runs.push_back({call.text, call.bold});
    // "Save" (one bold run), then "Save As..." with its run and the rest, no shortcut for it.
    ASSERT_GE(runs.size(), 4u);
    // "Save" gives a bold "Sav", a plain "e" and then its shortcut; "Save As..." gives the same
    // two runs and no shortcut, since its shortcut is empty.
    EXPECT_EQ(runs[0], (std::pair<std::wstring, bool>{L"Sav", true}));
    EXPECT_EQ(runs[1], (std::pair<std::wstring, bool>{L"e", false}));
    EXPECT_EQ(runs[2], (std::pair<std::wstring, bool>{L"Ctrl+S", false}));
    EXPECT_EQ(runs[3], (std::pair<std::wstring, bool>{L"Sav", true}));
    EXPECT_EQ(runs[4], (std::pair<std::wstring, bool>{L"e As...", false}));
}

TEST(CommandPalette, WithoutRegistryNothingIsListedOrRun) {
    ControlsFixture f;
    // With a null registry, Open lists nothing, there is no selection, and ExecuteSelected leaves
    // the palette open.
    CommandPalette palette(&f.root, nullptr);
    palette.Open();
    EXPECT_TRUE(palette.filteredIndices.empty());
    EXPECT_EQ(palette.listView->selectedIndex, -1);
    palette.ExecuteSelected();
    EXPECT_TRUE(palette.IsOpen());
}
