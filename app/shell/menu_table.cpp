/*
 * Holds the menu bar and the accelerator table as function-local statics built once on first use,
 * together with the helpers that read them. MnemonicLabel turns the table's "&" markers into GTK's
 * underscore form; FindAcceleratorCommand scans the accelerator entries in order and returns the
 * first match; CommandTypeForId maps a command id to what the application runs. The shortcut text
 * in the menu table and the chords in the accelerator table are separate lists, so a shortcut
 * changed in one has to be changed in the other.
 */
#include "app/shell/menu_table.h"

namespace wqz_nimbrel {

const std::vector<MenuPopupSpec>& MainMenuTable() {
    // Each empty {} is a separator, with empty text and command id 0; an item with an empty
    // shortcut shows no key text.
    static const std::vector<MenuPopupSpec> table = {
        {"&File",
         {{"&New", "Ctrl+N", ID_FILE_NEW},
          {"&Open...", "Ctrl+O", ID_FILE_OPEN},
          {"Open JSON Schema...", "", ID_FILE_OPEN_SCHEMA},
          {},
          {"&Save", "Ctrl+S", ID_FILE_SAVE},
          {"Save &As...", "Ctrl+Shift+S", ID_FILE_SAVE_AS},
          {},
          {"Command Palette...", "Ctrl+Shift+P", ID_FILE_COMMAND_PALETTE},
          {},
          {"Close Tab", "Ctrl+W", ID_FILE_CLOSE_TAB},
          {"E&xit", "", ID_FILE_EXIT}}},
        {"&Edit",
         {{"&Undo", "Ctrl+Z", ID_EDIT_UNDO},
          {"&Redo", "Ctrl+Y", ID_EDIT_REDO},
          {},
          {"&Find...", "Ctrl+F", ID_EDIT_FIND},
          {},
          {"&Copy", "Ctrl+C", ID_EDIT_COPY},
          {"&Paste", "Ctrl+V", ID_EDIT_PASTE},
          {"Paste and &Insert", "Ctrl+Shift+V", ID_EDIT_PASTE_INSERT},
          {},
          {"Select &All", "Ctrl+A", ID_EDIT_SELECT_ALL}}},
        {"&View",
         {{"Zoom &In", "Ctrl+=", ID_VIEW_ZOOM_IN},
          {"Zoom &Out", "Ctrl+-", ID_VIEW_ZOOM_OUT},
          {"&Reset Zoom", "Ctrl+0", ID_VIEW_ZOOM_RESET}}},
        {"&Goto", {{"&Go to File...", "Ctrl+P", ID_GOTO_FILE}, {"Go to Symbol/Offset...", "Ctrl+G", ID_GOTO_SYMBOL}}},
        {"&Window",
         {{"&Next Tab", "Ctrl+PageDown", ID_WINDOW_NEXT_TAB}, {"&Previous Tab", "Ctrl+PageUp", ID_WINDOW_PREV_TAB}}},
        {"&Help", {{"&About ...", "", ID_HELP_ABOUT}, {"&Check for updates...", "", ID_HELP_CHECK_UPDATES}}},
    };
    return table;
}

// Traced: "Save &As..." gives "Save _As...", "a_b && c" gives "a__b & c", and a lone "&" at the
// end becomes "_" with nothing to mark.
std::string MnemonicLabel(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            // Checked first so that "&&" yields one literal "&" and not an access letter.
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else if (c == '_') {
            // Doubled so that GTK shows the underscore and does not take it as an access marker.
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

const std::vector<AcceleratorEntry>& AcceleratorEntries() {
    // The order counts because the lookup takes the first match; Ctrl+S and Ctrl+Shift+S differ
    // only in the shift flag, as do Ctrl+P and Ctrl+V with their Shift variants.
    static const std::vector<AcceleratorEntry> table = {
        {InputKey::N, 0, true, false, ID_FILE_NEW},
        {InputKey::O, 0, true, false, ID_FILE_OPEN},
        {InputKey::S, 0, true, false, ID_FILE_SAVE},
        {InputKey::S, 0, true, true, ID_FILE_SAVE_AS},
        {InputKey::W, 0, true, false, ID_FILE_CLOSE_TAB},
        {InputKey::P, 0, true, false, ID_GOTO_FILE},
        {InputKey::P, 0, true, true, ID_FILE_COMMAND_PALETTE},
        {InputKey::G, 0, true, false, ID_GOTO_SYMBOL},
        {InputKey::Z, 0, true, false, ID_EDIT_UNDO},
        {InputKey::Y, 0, true, false, ID_EDIT_REDO},
        {InputKey::F, 0, true, false, ID_EDIT_FIND},
        {InputKey::C, 0, true, false, ID_EDIT_COPY},
        {InputKey::V, 0, true, false, ID_EDIT_PASTE},
        {InputKey::V, 0, true, true, ID_EDIT_PASTE_INSERT},
        {InputKey::A, 0, true, false, ID_EDIT_SELECT_ALL},
        {InputKey::PageDown, 0, true, false, ID_WINDOW_NEXT_TAB},
        {InputKey::PageUp, 0, true, false, ID_WINDOW_PREV_TAB},
        // "=" gives "+" with Shift on some layouts, "+" has a key of its own on others (with
        // "*" on Shift); the keypad's + and - give their symbols too.
        {InputKey::None, U'=', true, false, ID_VIEW_ZOOM_IN, true},
        {InputKey::None, U'+', true, false, ID_VIEW_ZOOM_IN, true},
        {InputKey::None, U'-', true, false, ID_VIEW_ZOOM_OUT},
        {InputKey::Digit0, 0, true, false, ID_VIEW_ZOOM_RESET},
    };
    return table;
}

int FindAcceleratorCommand(const AcceleratorKey& chord) {
    // Any chord with Alt matches nothing.
    if (chord.alt) return 0;
    for (const AcceleratorEntry& e : AcceleratorEntries()) {
        // Ctrl must match exactly; Shift must match unless the entry takes either: Ctrl+Shift+"-"
        // skips the "-" entry and returns 0.
        if (e.ctrl != chord.ctrl || (e.shift != chord.shift && !e.eitherShift)) continue;
        // Key entries compare only the key, symbol entries only the symbol: a chord with Ctrl and
        // Shift whose symbol is "+" and whose unshifted symbol is "=" matches the "=" entry
        // through its unshifted symbol and zooms in.
        const bool match = e.key != InputKey::None
                               ? e.key == chord.key
                               : e.symbol == chord.symbol || (e.eitherShift && e.symbol == chord.unshiftedSymbol);
        if (match) return e.commandId;
    }
    return 0;
}

// Menu and accelerator ids map to their command types through the switch; the ids of run-time
// popup entries come back unchanged.
int CommandTypeForId(int id) {
    switch (id) {
        case ID_FILE_OPEN: return CMD_OPEN_FILE;
        case ID_FILE_OPEN_SCHEMA: return CMD_OPEN_SCHEMA;
        case ID_FILE_COMMAND_PALETTE: return CMD_COMMAND_PALETTE;
        case ID_GOTO_FILE: return CMD_GOTO_FILE;
        case ID_EDIT_COPY: return CMD_COPY;
        case ID_EDIT_PASTE: return CMD_PASTE;
        case ID_EDIT_PASTE_INSERT: return CMD_PASTE_INSERT;
        case ID_EDIT_FIND: return CMD_FIND;
        case ID_EDIT_UNDO: return CMD_UNDO;
        case ID_EDIT_REDO: return CMD_REDO;
        case ID_FILE_SAVE: return CMD_SAVE;
        case ID_FILE_SAVE_AS: return CMD_SAVE_AS;
        case ID_FILE_NEW: return CMD_NEW;
        case ID_EDIT_SELECT_ALL: return CMD_SELECT_ALL;
        case ID_WINDOW_NEXT_TAB: return CMD_NEXT_TAB;
        case ID_WINDOW_PREV_TAB: return CMD_PREV_TAB;
        case ID_FILE_CLOSE_TAB: return CMD_CLOSE_TAB;
        case ID_HELP_ABOUT: return CMD_ABOUT;
        case ID_HELP_CHECK_UPDATES: return CMD_CHECK_UPDATES;
        case ID_GOTO_SYMBOL: return CMD_GOTO_SYMBOL;
        case ID_VIEW_ZOOM_IN: return CMD_ZOOM_IN;
        case ID_VIEW_ZOOM_OUT: return CMD_ZOOM_OUT;
        case ID_VIEW_ZOOM_RESET: return CMD_ZOOM_RESET;
        default: break;
    }
    // Schema entries 1000 to 1099 and recent entries 1100 to 1109 pass through as they are, for
    // example 1103 for the fourth recent file; these never collide with the command types 0 to 24.
    if (id >= kSchemaCommandFirst && id <= kSchemaCommandLast) return id;
    if (id >= kRecentCommandFirst && id < kRecentCommandFirst + kMaxRecentMenuEntries) return id;
    return CMD_NONE;
}

}  // namespace wqz_nimbrel
