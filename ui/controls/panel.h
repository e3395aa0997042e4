// The base of strips that open and close (the search panel derives from it): a background with
// a top line, closed by Escape. It takes part in both focus and mouse routing, but never takes
// the keyboard focus itself; derived panels register their own fields for that.
#pragma once

#include <cstdint>

#include "ui/framework/base_control.h"
#include "ui/framework/mouse_target.h"

namespace wqz_nimbrel {

class Panel : public BaseControl, public IMouseTarget {
public:
    explicit Panel(Control* control);
    ~Panel() override = default;

    // IFocusable.
    bool CanFocus() const override { return false; }
    // Root coordinates: while open, inside the owning control's rectangle.
    bool HitTest(int x, int y) const override;
    // Escape closes an open panel.
    bool OnKeyDown(InputKey key) override;
    bool OnKeyUp(InputKey key) override;
    bool OnInputChar(wchar_t character) override;
    bool OnMouseDown(int x, int y, int button) override;
    bool OnMouseUp(int x, int y, int button) override;
    bool OnMouseMove(int x, int y) override;

    // Derived panels override Open and Close and keep the flag through them.
    virtual void Open() { isOpen = true; }
    virtual void Close() { isOpen = false; }
    virtual void Draw();
    virtual uint32_t GetHeight() const { return height; }

    // IMouseTarget.
    bool MouseHitTest(int x, int y) const override { return HitTest(x, y); }
    bool CanReceiveMouse() const override { return isOpen; }
    Control* GetMouseParentControl() const override { return control; }
    int GetMouseZOrder() const override { return 20; }

    bool IsOpen() const { return isOpen; }
    void DrawBackground();

    uint32_t backgroundColor = 0xFF252526;
    uint32_t borderColor = 0xFF3C3C3C;
    bool isOpen = false;
    uint32_t height = 40;
    int32_t panelY = 0;  // derived panels measure their layout and hit tests from it
};

}  // namespace wqz_nimbrel
