/*
 * Paints a button through its Control and turns mouse events into hover, press and click state.
 * Draw records the rectangle that every later hit test uses. Until the first Draw that rectangle
 * is zero-sized, so every test misses. MouseHitTest shifts incoming points by the control's
 * position before testing. The down, up and move handlers take control coordinates directly.
 */
#include "ui/controls/button.h"

#include "ui/framework/control.h"

namespace wqz_nimbrel {

Button::Button(Control* control) : control(control) {}

void Button::Draw(int x, int y, unsigned w, unsigned h, unsigned bgColor, unsigned textColor, unsigned hoverColor,
                  const std::wstring& fontName, uint8_t fontSize, uint8_t cornerRadius) {
    rectX = x;
    rectY = y;
    rectWidth = w;
    rectHeight = h;
    // The rectangle is still stored when there is no control, so hit testing works even though
    // nothing is painted.
    if (!control) return;
    bool lit = pressed || hovered || (toggle && toggleState);
    control->DrawRoundedRect(lit ? hoverColor : bgColor, x, y, static_cast<int>(w), static_cast<int>(h),
                             cornerRadius, 0.0f, 0);
    int textWidth = control->GetTextWidth(caption, fontName, fontSize, false);
    int textHeight = control->GetTextHeight(caption, fontName, fontSize);
    // Centring example: w = 100 and textWidth = 40 place the text at x + 30. Text wider than the
    // button gets a negative offset and overflows evenly on both sides.
    control->Text(caption, textColor, x + (static_cast<int>(w) - textWidth) / 2,
                  y + (static_cast<int>(h) - textHeight) / 2, fontName, fontSize, false);
}

bool Button::HitTest(int x, int y) const {
    // Widening to int64 keeps rectX + rectWidth from overflowing when the rectangle reaches the
    // top of the int32 range.
    return x >= rectX && static_cast<int64_t>(x) < static_cast<int64_t>(rectX) + rectWidth && y >= rectY &&
           static_cast<int64_t>(y) < static_cast<int64_t>(rectY) + rectHeight;
}

bool Button::MouseHitTest(int x, int y) const {
    if (control) {
        x -= control->GetPosX();
        y -= control->GetPosY();
    }
    return HitTest(x, y);
}

bool Button::OnMouseDown(int x, int y, int button) {
    if (button != 0 || !HitTest(x, y)) return false;
    pressed = true;
    return true;
}

bool Button::OnMouseUp(int x, int y, int button) {
    // A release with no earlier press inside is ignored. Because pressed clears before the hit
    // test, dragging out and releasing cancels the click.
    if (button != 0 || !pressed) return false;
    pressed = false;
    if (!HitTest(x, y)) return false;
    if (toggle) toggleState = !toggleState;  // before the callback, which sees the new state
    if (onClick) onClick();
    return true;
}

bool Button::OnMouseMove(int x, int y) {
    bool now = HitTest(x, y);
    // Returns true only when the hover state flips.
    bool changed = now != hovered;
    hovered = now;
    return changed;
}

bool Button::OnMouseLeave() {
    // Reports whether leaving ended a hover.
    bool was = hovered;
    hovered = false;
    return was;
}

}  // namespace wqz_nimbrel
