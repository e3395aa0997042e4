// The main window's menu bar and accelerator table as data: which popups and items exist, the
// shortcut text each item shows, which key chords run which command id, and which command type
// each id stands for. The platform's menu layer builds its widgets from these tables; the
// application runs the commands.
#pragma once

#include <string>
#include <vector>

#include "ui/window/accelerator.h"

namespace wqz_nimbrel {

// Command ids of the menu items and accelerators.
enum MenuCommandId : int {
    ID_HELP_ABOUT = 104,
    ID_FILE_EXIT = 105,
    ID_FILE_NEW = 32770,
    ID_FILE_OPEN = 32771,
    ID_FILE_OPEN_SCHEMA = 32777,
    ID_FILE_SAVE_AS = 32778,
    ID_FILE_SAVE = 32779,
    ID_EDIT_UNDO = 32780,
    ID_EDIT_REDO = 32781,
    ID_EDIT_FIND = 32782,
    ID_EDIT_COPY = 32783,
    ID_EDIT_PASTE = 32784,
    ID_EDIT_PASTE_INSERT = 32785,
    ID_EDIT_SELECT_ALL = 32786,
    ID_WINDOW_NEXT_TAB = 32787,
    ID_WINDOW_PREV_TAB = 32788,
    ID_FILE_CLOSE_TAB = 32789,
    ID_GOTO_FILE = 32790,
    ID_FILE_COMMAND_PALETTE = 32791,
    ID_HELP_CHECK_UPDATES = 32792,
    ID_GOTO_SYMBOL = 32793,
    ID_VIEW_ZOOM_IN = 32794,
    ID_VIEW_ZOOM_OUT = 32795,
    ID_VIEW_ZOOM_RESET = 32796,
};

// Ids of the entries of the two popups that the application fills at run time.
inline constexpr int kSchemaCommandFirst = 1000;   // 1000 + i: schema file i
inline constexpr int kSchemaCommandLast = 1099;
inline constexpr int kRecentCommandFirst = 1100;   // 1100 + i: recent file i
inline constexpr int kMaxRecentMenuEntries = 10;

// The command types that HandleMenuAction runs.
enum CommandType : int {
    CMD_NONE = 0,
    CMD_OPEN_FILE = 1,
    CMD_OPEN_SCHEMA = 2,
    CMD_COMMAND_PALETTE = 3,
    CMD_GOTO_FILE = 4,
    CMD_COPY = 5,
    CMD_PASTE = 6,
    CMD_PASTE_INSERT = 7,
    CMD_FIND = 8,
    CMD_UNDO = 9,
    CMD_REDO = 10,
    CMD_SAVE = 11,
    CMD_SAVE_AS = 12,
    CMD_NEW = 13,
    CMD_SELECT_ALL = 14,
    CMD_NEXT_TAB = 15,
    CMD_PREV_TAB = 16,
    CMD_CLOSE_TAB = 17,
    CMD_ABOUT = 18,
    CMD_CHECK_UPDATES = 19,
    CMD_GOTO_SYMBOL = 20,
    CMD_EXIT = 21,
    CMD_ZOOM_IN = 22,
    CMD_ZOOM_OUT = 23,
    CMD_ZOOM_RESET = 24,
};

struct MenuItemSpec {
    std::string text;      // with "&" before the access letter; empty for a separator
    std::string shortcut;  // display text such as "Ctrl+Shift+S"; empty for none
    int commandId = 0;     // 0 for a separator
};

struct MenuPopupSpec {
    std::string text;
    std::vector<MenuItemSpec> items;
};

// The menu bar: "&File", "&Edit", "&View", "&Goto", "&Window", "&Help".
const std::vector<MenuPopupSpec>& MainMenuTable();

// Where the run-time popups go inside "&File" (positions among its items).
inline constexpr int kRecentMenuPosition = 2;
inline constexpr int kSchemasMenuPosition = 4;
inline constexpr const char* kRecentMenuText = "Open Recent";
inline constexpr const char* kSchemasMenuText = "Schemas";

// A menu text with its access letter marked the toolkit's way: "&" becomes "_", a literal "_"
// is doubled and "&&" stands for one "&".
std::string MnemonicLabel(const std::string& text);

struct AcceleratorEntry {
    InputKey key = InputKey::None;  // letters, main-keyboard digits, PageUp and PageDown
    char32_t symbol = 0;            // else the character the key gives ("=", "+", "-")
    bool ctrl = true;
    bool shift = false;
    int commandId = 0;
    // A symbol chord that also takes the key with Shift, whatever Shift then gives: the key
    // that gives "+" or "=" zooms in on every layout, with or without Shift.
    bool eitherShift = false;
};

// The accelerator table: 21 chords, all with Ctrl; the modifiers must match exactly, except
// Shift on the chords that take either.
const std::vector<AcceleratorEntry>& AcceleratorEntries();

// The command id of a key chord, or 0 when no accelerator has it.
int FindAcceleratorCommand(const AcceleratorKey& chord);

// The command type of a menu or accelerator command id; ids of the run-time popups map to
// themselves; CMD_NONE for ids the program does not know.
int CommandTypeForId(int commandId);

}  // namespace wqz_nimbrel
