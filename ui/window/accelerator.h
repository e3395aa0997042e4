// What the main window offers its accelerator table: each key press, before it becomes input.
// The table is the owner's (menus and their shortcuts); the backend only asks it.
#pragma once

#include <functional>

#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

struct AcceleratorKey {
    unsigned keyval = 0;  // the GDK keyval, letters in upper case
    InputKey key = InputKey::None;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    // The character the key gives in the current layout with the Shift state pressed, and the
    // one it gives without Shift (keypad keys give their symbol); 0 for none. Chords named by a
    // symbol ("Ctrl and +") follow the layout through them.
    char32_t symbol = 0;
    char32_t unshiftedSymbol = 0;
};

// Returns true when the key ran a command; the key then is not recorded as input.
// PlatformBackend::SetAcceleratorTable takes a pointer to one of these.
using AcceleratorTable = std::function<bool(const AcceleratorKey&)>;

}  // namespace wqz_nimbrel
