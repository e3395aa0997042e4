// A push or toggle button that its owner draws each frame and that reports a completed click (a
// left press inside followed by a left release inside) through onClick.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/framework/mouse_target.h"

namespace wqz_nimbrel {

class Control;

class Button : public IMouseTarget {
public:
    explicit Button(Control* control);
    ~Button() override = default;

    void SetText(const std::wstring& text) { caption = text; }
    const std::wstring& GetText() const { return caption; }
    void SetToggle(bool value) { toggle = value; }
    bool IsToggle() const { return toggle; }
    void SetToggleState(bool value) { toggleState = value; }
    bool GetToggleState() const { return toggleState; }

    // Stores the rectangle (control coordinates) for the hit tests that follow.
    void Draw(int x, int y, unsigned w, unsigned h, unsigned bgColor, unsigned textColor, unsigned hoverColor,
              const std::wstring& fontName, uint8_t fontSize, uint8_t cornerRadius);

    // Control coordinates.
    bool HitTest(int x, int y) const;

    // IMouseTarget. The button does not test `enabled` itself: the mouse manager skips a disabled
    // button, and owners that forward events decide for themselves.
    bool MouseHitTest(int x, int y) const override;
    bool CanReceiveMouse() const override { return enabled; }
    Control* GetMouseParentControl() const override { return control; }
    int GetMouseZOrder() const override { return zOrder; }
    bool OnMouseDown(int x, int y, int button) override;
    bool OnMouseUp(int x, int y, int button) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseLeave() override;

    std::function<void()> onClick;
    Control* control;
    std::wstring caption;
    bool toggle = false;
    bool toggleState = false;
    bool hovered = false;
    bool pressed = false;
    bool enabled = true;
    int32_t zOrder = 0;
    int32_t rectX = 0;
    int32_t rectY = 0;
    uint32_t rectWidth = 0;
    uint32_t rectHeight = 0;
};

}  // namespace wqz_nimbrel
