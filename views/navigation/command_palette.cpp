/*
 * Fills the palette's rows from the action registry and turns a chosen row into a registry call.
 * Open copies the actions through ReloadActions, which also hands their names to the fuzzy
 * ranking. FilterCommands then ranks the typed text and rebuilds filteredIndices, the
 * row-to-action map that DrawRow and ExecuteSelected read. Activating a row leads to
 * ExecuteSelected, and every later edit of the field reruns FilterCommands through OnFilterEdited.
 */
#include "views/navigation/command_palette.h"

#include <algorithm>

#include "ui/controls/edit.h"
#include "ui/controls/list_view.h"
#include "ui/framework/control.h"

namespace wqz_nimbrel {

namespace {

constexpr unsigned kRowHeight = 24;  // design units

}  // namespace

CommandPalette::CommandPalette(Control* control, ActionRegistry* registry)
    : NavigationOverlay(control, kRowHeight, L"Type to search..."), registry(registry) {
    // The row number passed in is ignored, so the list view's selectedIndex decides which action
    // runs.
    listView->onItemActivated = [this](int) { ExecuteSelected(); };
}

void CommandPalette::SetStyle(const PaletteStyle& newStyle) {
    style = newStyle;
    // The row height is reapplied in scaled pixels, and the list's content height is refreshed to
    // match it.
    listView->itemHeight = static_cast<uint32_t>(Scaled(kRowHeight));
    listView->UpdateContentHeight();
}

void CommandPalette::Open() {
    isOpen = true;
    openedThisFrame = true;
    filterText.clear();
    edit->Clear();
    edit->SetFocus(true);
    listView->SetSelectedIndex(0);
    ForgetHover();
    listView->ResetScroll();
    // ReloadActions must come before FilterCommands, so that the ranking holds the fresh names
    // when Rank is called on them.
    ReloadActions();
    FilterCommands();
}

void CommandPalette::Close() {
    // A closed palette must not end the modal focus that another overlay holds now.
    if (!isOpen) return;
    isOpen = false;
    filterText.clear();
    edit->Clear();
    edit->SetFocus(false);
    ClearModalFocus();
}

void CommandPalette::ReloadActions() {
    if (!registry) return;
    commands = registry->GetAllActions();
    // The ranking is given each name by its index in `commands`, so the ranked rows' indices can
    // be stored directly in filteredIndices.
    matchPositions.SetTexts(commands.size(), [this](size_t i) -> const std::wstring& { return commands[i].name; });
}

void CommandPalette::FilterCommands() {
    filteredIndices.clear();
    filterText = edit->GetText();
    // Rank is called even on empty text, so the ranking always reflects the text shown; the empty
    // case below then ignores its rows.
    matchPositions.Rank(filterText);
    if (filterText.empty()) {
        filteredIndices.resize(commands.size());
        // No filter lists every action in registry order: with three actions, filteredIndices
        // becomes {0, 1, 2}.
        for (size_t i = 0; i < commands.size(); ++i) filteredIndices[i] = i;
    } else {
        filteredIndices.reserve(matchPositions.Size());
        for (const ScoredMatch& m : matchPositions.Rows()) filteredIndices.push_back(m.index);
    }
    // A still valid selection stays; none becomes row 0; past the end becomes the last row.
    listView->SetItemCount(filteredIndices.size());
    if (listView->selectedIndex < 0 && !filteredIndices.empty()) listView->SetSelectedIndex(0);
    listView->ResetScroll();
}

void CommandPalette::ExecuteSelected() {
    const int row = listView->selectedIndex;
    // Each of these checks guards one of the two indexings below; a palette without a registry
    // runs nothing.
    if (row < 0 || static_cast<size_t>(row) >= filteredIndices.size() || !registry) return;
    const size_t index = filteredIndices[static_cast<size_t>(row)];
    if (index >= commands.size()) return;
    // The palette closes first, so an action that opens another overlay or a dialog finds it closed.
    const std::wstring id = commands[index].id;
    Close();
    registry->ExecuteAction(id);
}

bool CommandPalette::OnListKey(InputKey key) { return listView->OnKeyDown(key); }

int CommandPalette::BoxHeight() {
    // The sum is taken in int64_t so that the row count times the row height cannot overflow int
    // before the cap is applied.
    const int64_t rows = static_cast<int64_t>(filteredIndices.size()) * Scaled(kRowHeight);
    const int64_t height = Scaled(kFieldBand) + rows + 2 * Scaled(kMargin);
    return static_cast<int>(std::min<int64_t>(height, Scaled(kMaxBoxHeight)));
}

void CommandPalette::Draw() {
    if (!isOpen || !control) return;
    const Geometry g = ComputeGeometry();
    DrawFrame(g);
    DrawRows(g);
}

void CommandPalette::DrawRow(const Geometry& g, int row, int y, bool selected) {
    (void)selected;
    const Action& action = commands[filteredIndices[static_cast<size_t>(row)]];
    const int x = g.boxX + 2 * Scaled(kMargin);
    // With a filter, row r is the r-th ranked match, so its positions are asked for by row rather
    // than by action index.
    if (!filterText.empty()) {
        DrawTextWithHighlight(action.name, matchPositions.PositionsOf(static_cast<size_t>(row)), style.textColor,
                              style.matchColor, x, y + Scaled(4), style.fontName, style.fontSize);
    } else {
        control->Text(action.name, style.textColor, x, y + Scaled(4), style.fontName, style.fontSize, false);
    }
    // The shortcut is right-aligned: its measured width is subtracted from the row's right edge.
    if (!action.shortcut.empty()) {
        const int width = control->GetTextWidth(action.shortcut, style.fontName, style.fontSize, false);
        control->Text(action.shortcut, style.shortcutColor, g.boxX + g.rowWidth - width, y + Scaled(6),
                      style.fontName, style.fontSize, false);
    }
}

}  // namespace wqz_nimbrel
