// A view that can take keyboard focus. Input operations answer false for "not handled".
#pragma once

#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

class IFocusable {
public:
    virtual ~IFocusable() = default;
    virtual void SetFocus(bool focused) = 0;
    virtual bool HasFocus() const = 0;
    virtual bool CanFocus() const = 0;
    // Sort key of the focus manager, ascending.
    virtual int GetFocusOrder() const = 0;
    // For click-to-focus; root coordinates.
    virtual bool HitTest(int x, int y) const = 0;
    virtual bool OnKeyDown(InputKey key) = 0;
    virtual bool OnKeyUp(InputKey key) = 0;
    virtual bool OnInputChar(wchar_t character) = 0;
    virtual bool OnMouseDown(int x, int y, int button) = 0;
    virtual bool OnMouseUp(int x, int y, int button) = 0;
    virtual bool OnMouseMove(int x, int y) = 0;
    virtual bool Copy() { return false; }
    virtual bool Paste() { return false; }
    virtual bool SelectAll() { return false; }
};

}  // namespace wqz_nimbrel
