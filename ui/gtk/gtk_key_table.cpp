// GDK keyvals to InputKey. Only keysym constants are used here, so the table needs no display.
#include <gdk/gdkkeysyms.h>

#include "ui/gtk/gtk_key_table.h"

namespace wqz_nimbrel {

// Maps letters, digits and a fixed set of named keys by range arithmetic and a switch. The
// arithmetic requires InputKey's A to Z and Digit0 to Digit9 to be consecutive and in order. Both
// letter cases give the same code: GDK_KEY_c and GDK_KEY_C both yield A + 2. GDK_KEY_7 yields
// Digit0 + 7.
InputKey TranslateKeyCode(unsigned keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return static_cast<InputKey>(static_cast<unsigned>(InputKey::A) + (keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return static_cast<InputKey>(static_cast<unsigned>(InputKey::A) + (keyval - GDK_KEY_A));
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return static_cast<InputKey>(static_cast<unsigned>(InputKey::Digit0) + (keyval - GDK_KEY_0));

    switch (keyval) {
        // Keypad navigation (NumLock off) acts like the main block.
        case GDK_KEY_Left: case GDK_KEY_KP_Left: return InputKey::Left;
        case GDK_KEY_Right: case GDK_KEY_KP_Right: return InputKey::Right;
        case GDK_KEY_Up: case GDK_KEY_KP_Up: return InputKey::Up;
        case GDK_KEY_Down: case GDK_KEY_KP_Down: return InputKey::Down;
        case GDK_KEY_Home: case GDK_KEY_KP_Home: return InputKey::Home;
        case GDK_KEY_End: case GDK_KEY_KP_End: return InputKey::End;
        case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return InputKey::PageUp;
        case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return InputKey::PageDown;
        case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return InputKey::Insert;
        case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return InputKey::Delete;

        // Left and right modifiers fold into one code, so the caller cannot tell the sides apart.
        case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return InputKey::Shift;
        case GDK_KEY_Control_L: case GDK_KEY_Control_R: return InputKey::Ctrl;
        // Shift+Alt reports Meta on common keymaps.
        case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Meta_L: case GDK_KEY_Meta_R: return InputKey::Alt;

        case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: return InputKey::Enter;
        // Shift+Tab arrives as ISO_Left_Tab.
        case GDK_KEY_Tab: case GDK_KEY_KP_Tab: case GDK_KEY_ISO_Left_Tab: return InputKey::Tab;
        case GDK_KEY_Escape: return InputKey::Escape;
        case GDK_KEY_BackSpace: return InputKey::Backspace;
        case GDK_KEY_space: case GDK_KEY_KP_Space: return InputKey::Space;

        case GDK_KEY_Select: return InputKey::Select;
        case GDK_KEY_Execute: return InputKey::Execute;
        case GDK_KEY_Print: return InputKey::PrintScreen;
        case GDK_KEY_Help: return InputKey::Help;
        // The two Super keys, unlike the other modifiers, keep separate codes.
        case GDK_KEY_Super_L: return InputKey::SuperLeft;
        case GDK_KEY_Super_R: return InputKey::SuperRight;
        case GDK_KEY_Menu: return InputKey::Menu;
        case GDK_KEY_F15: return InputKey::F15;
        // Any keyval not listed, function keys other than F15 included, maps to None.
        default: return InputKey::None;
    }
}

}  // namespace wqz_nimbrel
