// The input sink of a window: the window dispatches its per-frame input snapshot to it.
#pragma once

#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

// Coordinates are content units of the window's client area; `button` is a MouseButton index
// (0 left, 1 right, 2 middle); wheel deltas are in notches. True means handled (and, for a
// window's handler, "repaint").
class IEventHandler {
public:
    virtual ~IEventHandler() = default;
    virtual bool HandleMouseDown(int x, int y, int button) = 0;
    virtual bool HandleMouseUp(int x, int y, int button) = 0;
    virtual bool HandleMouseMove(int x, int y) = 0;
    virtual bool HandleMouseScroll(int x, int y, float delta, bool precise) = 0;
    virtual bool HandleMouseHScroll(int x, int y, float delta) = 0;
    virtual bool HandleKeyDown(InputKey key) = 0;
    virtual bool HandleKeyUp(InputKey key) = 0;
    // A typed character as a code point, not a key code.
    virtual bool HandleInputChar(wchar_t character) = 0;
};

}  // namespace wqz_nimbrel
