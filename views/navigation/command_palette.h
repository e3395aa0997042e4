// The command palette: a modal overlay that lists every named action by its title, narrows the
// list by fuzzy matching as the user types (matched letters in bold) and runs the chosen action
// after closing itself. The action list is a copy taken at each Open.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "views/actions/action_registry.h"
#include "views/navigation/fuzzy_ranking.h"
#include "views/navigation/navigation_overlay.h"

namespace wqz_nimbrel {

// A command that could be listed beside the actions. Nothing lists or runs these yet.
struct PaletteCommand {
    std::wstring name;
    std::wstring description;
    std::function<void()> callback;
};

class CommandPalette : public NavigationOverlay {
public:
    CommandPalette(Control* control, ActionRegistry* registry);

    void SetStyle(const PaletteStyle& newStyle);
    // Shows every action, row 0 selected, the field focused. The caller makes the palette the
    // modal focus.
    void Open();
    // Hides it, clears the filter and ends the modal focus.
    void Close() override;
    void Draw();

    void ReloadActions();
    void FilterCommands();
    // Closes the palette, then runs the selected row's action.
    void ExecuteSelected();
    void AddCommand(const PaletteCommand& command) { paletteCommands.push_back(command); }

    bool OnInputChar(wchar_t character) override { return TypeChar(character); }
    bool Paste() override { return PasteIntoFilter(); }

    ActionRegistry* registry;  // not owned
    std::wstring filterText;
    std::vector<Action> commands;
    std::vector<PaletteCommand> paletteCommands;
    std::vector<size_t> filteredIndices;  // indices into `commands`, in display order
    // The ranked rows and their matched positions (row r lists commands[filteredIndices[r]]).
    FuzzyRanking matchPositions;

protected:
    int BoxHeight() override;
    void DrawRow(const Geometry& g, int row, int y, bool selected) override;
    size_t RowCount() const override { return filteredIndices.size(); }
    void OnFilterEdited() override { FilterCommands(); }
    // Up and Down move the selection, Enter runs it.
    bool OnListKey(InputKey key) override;
};

}  // namespace wqz_nimbrel
