// The base of focusable views that draw into a Control.
#pragma once

#include "ui/focusable.h"

namespace wqz_nimbrel {

class Control;

// TODO: own the view's vertical scroll bar once the scroll bar control exists.
class BaseControl : public IFocusable {
public:
    explicit BaseControl(Control* control) : control(control) {}

    void SetFocus(bool value) override { focused = value; }
    bool HasFocus() const override { return focused; }
    bool CanFocus() const override { return true; }
    int GetFocusOrder() const override { return focusOrder; }
    bool HitTest(int x, int y) const override {
        (void)x;
        (void)y;
        return false;
    }
    bool OnMouseDown(int x, int y, int button) override {
        (void)x;
        (void)y;
        (void)button;
        return false;
    }
    bool OnMouseUp(int x, int y, int button) override {
        (void)x;
        (void)y;
        (void)button;
        return false;
    }
    bool OnMouseMove(int x, int y) override {
        (void)x;
        (void)y;
        return false;
    }

    Control* GetControl() const { return control; }

protected:
    Control* control;  // where the view draws; not owned
    bool focused = false;
    int focusOrder = 0;
};

}  // namespace wqz_nimbrel
