/*
 * Implements the strip that opens and closes: while open it draws a background and a one-pixel top
 * line across the owning control, claims any point inside that control's rectangle, and closes on
 * Escape. Every other key, character and mouse event is declined, so it passes on to other
 * handlers.
 */
#include "ui/controls/panel.h"

#include "ui/framework/control.h"
#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

Panel::Panel(Control* control) : BaseControl(control) {}

bool Panel::HitTest(int x, int y) const {
    if (!isOpen || !control) return false;
    int left = control->GetPosX(), top = control->GetPosY();
    return x >= left && x < left + static_cast<int>(control->GetWidth()) && y >= top &&
           y < top + static_cast<int>(control->GetHeight());
}

bool Panel::OnKeyDown(InputKey key) {
    if (!isOpen || key != InputKey::Escape) return false;
    Close();
    return true;
}

bool Panel::OnKeyUp(InputKey) { return false; }
bool Panel::OnInputChar(wchar_t) { return false; }
bool Panel::OnMouseDown(int, int, int) { return false; }
bool Panel::OnMouseUp(int, int, int) { return false; }
bool Panel::OnMouseMove(int, int) { return false; }

void Panel::Draw() {
    if (isOpen) DrawBackground();
}

void Panel::DrawBackground() {
    // Reset on every draw, so derived panels that lay out from panelY start at the control's top.
    panelY = 0;
    if (!control) return;
    int width = static_cast<int>(control->GetWidth());
    control->DrawRect(backgroundColor, 0, panelY, width, static_cast<int>(GetHeight()));
    control->DrawRect(borderColor, 0, panelY, width, 1);
}

}  // namespace wqz_nimbrel
