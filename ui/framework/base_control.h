// The base of focusable views that draw into a Control.
#pragma once

#include <memory>

#include "ui/framework/focusable.h"

namespace wqz_nimbrel {

class Control;
class Scrollbar;

// Focusable views that draw into a Control and scroll vertically: each owns its scroll bar,
// made on the same control.
class BaseControl : public IFocusable {
public:
    explicit BaseControl(Control* control);
    ~BaseControl() override;
    BaseControl(const BaseControl&) = delete;
    BaseControl& operator=(const BaseControl&) = delete;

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
    Scrollbar* GetScrollbar() const { return scrollbar.get(); }

protected:
    Control* control;  // where the view draws; not owned
    std::unique_ptr<Scrollbar> scrollbar;
    bool focused = false;
    int focusOrder = 0;
};

}  // namespace wqz_nimbrel
