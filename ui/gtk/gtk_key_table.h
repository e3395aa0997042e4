// The platform's key table: GDK keyvals to the program's key codes.
#pragma once

#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

// A GDK keyval to a key code; InputKey::None for keys the program has no code for (function
// keys and keypad digits among them: their characters still arrive as typed characters).
InputKey TranslateKeyCode(unsigned keyval);

}  // namespace wqz_nimbrel
