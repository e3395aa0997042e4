// The root control of a window: the top of the control tree that draws into the window and
// reads the window's scale, paint target and modifier keys.
#pragma once

#include <memory>

#include "ui/framework/control.h"
#include "ui/framework/renderer.h"
#include "ui/gtk/window.h"

namespace wqz_nimbrel {

// A root control over `window`, drawing through `renderer`. The window keeps no pointer to it:
// routing the window's input to it (Window::eventHandler or the owner's own frame) stays the
// owner's choice.
std::unique_ptr<Control> AttachRootControl(Window& window, std::unique_ptr<IRenderer> renderer);

}  // namespace wqz_nimbrel
