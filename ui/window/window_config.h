// The configuration a window is created with.
#pragma once

#include <string>

#include "ui/framework/native_types.h"

namespace wqz_nimbrel {

struct WindowConfig {
    std::string title = "Window";           // UTF-8
    int width = 800;                        // client area, content units
    int height = 600;
    int x = -1;                             // device pixels; negative lets the system choose
    int y = -1;
    bool reservedFlag1 = true;              // stored, no effect
    bool reservedFlag2 = false;             // stored, no effect
    float backgroundColor[4] = {1, 1, 1, 1};  // stored, no effect
    NativeWindowHandle parent = nullptr;    // owner window
    float contentScale = 1.0f;              // greater than 0: the window's content scale
};

}  // namespace wqz_nimbrel
