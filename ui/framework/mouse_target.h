// A view that takes mouse input. Hit tests get root coordinates; OnMouseDown, OnMouseUp and
// OnMouseMove get coordinates relative to GetMouseParentControl() (root ones when that is null).
#pragma once

namespace wqz_nimbrel {

class Control;

class IMouseTarget {
public:
    virtual ~IMouseTarget() = default;
    virtual bool MouseHitTest(int x, int y) const = 0;
    // False takes the target out of hit tests and ends its capture.
    virtual bool CanReceiveMouse() const = 0;
    // A modal target that can receive mouse input wins every hit test.
    virtual bool IsModal() const { return false; }
    virtual Control* GetMouseParentControl() const = 0;
    // Sort key of the mouse manager, ascending; later is on top.
    virtual int GetMouseZOrder() const { return 0; }
    virtual bool OnMouseDown(int x, int y, int button) = 0;
    virtual bool OnMouseUp(int x, int y, int button) = 0;
    virtual bool OnMouseMove(int x, int y) = 0;
    virtual bool OnMouseScroll(float delta, bool precise) {
        (void)delta;
        (void)precise;
        return false;
    }
    virtual bool OnMouseHScroll(float delta) {
        (void)delta;
        return false;
    }
    // The pointer left the target.
    virtual bool OnMouseLeave() { return false; }
};

}  // namespace wqz_nimbrel
