// The pair of input managers inside every control; only the root's pair is used.
#pragma once

#include "ui/framework/focus_manager.h"
#include "ui/framework/mouse_manager.h"

namespace wqz_nimbrel {

struct ComponentRegistry {
    MouseManager mouseManager;
    FocusManager focusManager;

    // A left press on a mouse target is also a click-to-focus.
    ComponentRegistry() { mouseManager.SetFocusManager(&focusManager); }
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;
};

}  // namespace wqz_nimbrel
