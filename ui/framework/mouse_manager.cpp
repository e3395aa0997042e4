/*
 * Keeps the mouse targets sorted by z-order, topmost last, and routes each event given in root
 * coordinates. A left press captures the hit target and also passes to the focus manager; the
 * matching left release and every move then go to the captured target while it can still receive
 * mouse input, wherever the pointer is.
 */
#include "ui/framework/mouse_manager.h"

#include <algorithm>

#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"

namespace wqz_nimbrel {

void MouseManager::RegisterTarget(IMouseTarget* target) {
    if (!target || std::find(targets.begin(), targets.end(), target) != targets.end()) return;
    targets.push_back(target);
    std::stable_sort(targets.begin(), targets.end(), [](const IMouseTarget* a, const IMouseTarget* b) {
        return a->GetMouseZOrder() < b->GetMouseZOrder();
    });
}

void MouseManager::UnregisterTarget(IMouseTarget* target) {
    auto it = std::find(targets.begin(), targets.end(), target);
    if (it == targets.end()) return;
    targets.erase(it);
    if (captured == target) captured = nullptr;
    if (hovered == target) hovered = nullptr;
}

IMouseTarget* MouseManager::HitTest(int x, int y) const {
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        // A modal target wins regardless of position, so the targets beneath it get nothing.
        if ((*it)->IsModal() && (*it)->CanReceiveMouse()) return *it;
    }
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        if ((*it)->CanReceiveMouse() && (*it)->MouseHitTest(x, y)) return *it;
    }
    return nullptr;
}

void MouseManager::TranslateToLocal(const IMouseTarget* target, int x, int y, int& localX, int& localY) const {
    localX = x;
    localY = y;
    // Only the parent control's own position is subtracted; without a parent the coordinates pass
    // through.
    const Control* parent = target ? target->GetMouseParentControl() : nullptr;
    if (parent) {
        localX -= parent->GetPosX();
        localY -= parent->GetPosY();
    }
}

bool MouseManager::HandleMouseDown(int x, int y, int button) {
    int lx, ly;
    if (captured) {
        IMouseTarget* old = captured;
        // A captured target that can no longer receive mouse input just loses the capture, without
        // an up event.
        if (!old->CanReceiveMouse()) {
            captured = nullptr;
        } else if (button == 0) {
            // The release of the previous press never arrived: end that drag first. The capture
            // goes before the call so the target may capture or unregister from inside it.
            captured = nullptr;
            TranslateToLocal(old, x, y, lx, ly);
            old->OnMouseUp(lx, ly, 0);
        }
    }
    IMouseTarget* target = HitTest(x, y);
    if (!target) return false;
    if (button == 0) {
        // Click-to-focus runs before the press reaches the target, so a view hit by both sees the
        // new focus state in its OnMouseDown.
        if (focusManager) focusManager->HandleMouseClick(x, y);
        captured = target;
    }
    TranslateToLocal(target, x, y, lx, ly);
    return target->OnMouseDown(lx, ly, button);
}

bool MouseManager::HandleMouseUp(int x, int y, int button) {
    int lx, ly;
    if (captured) {
        IMouseTarget* target = captured;
        if (!target->CanReceiveMouse()) {
            captured = nullptr;
        } else if (button == 0) {
            captured = nullptr;
            TranslateToLocal(target, x, y, lx, ly);
            // The release goes to the captured target even when the pointer is outside it, in that
            // target's local coordinates.
            return target->OnMouseUp(lx, ly, 0);
        }
    }
    IMouseTarget* target = HitTest(x, y);
    if (!target) return false;
    TranslateToLocal(target, x, y, lx, ly);
    return target->OnMouseUp(lx, ly, button);
}

bool MouseManager::HandleMouseMove(int x, int y) {
    // A move to the last reported position is dropped; the starting -1, -1 lets the first move to
    // any other point through.
    if (x == lastMouseX && y == lastMouseY) return false;
    lastMouseX = x;
    lastMouseY = y;

    IMouseTarget* receiver = nullptr;
    if (captured && captured->CanReceiveMouse()) {
        receiver = captured;
    } else {
        captured = nullptr;
        receiver = HitTest(x, y);
    }

    bool handled = false;
    // On a change of receiver the previous one gets OnMouseLeave before the new one gets its move.
    if (receiver != hovered) {
        IMouseTarget* old = hovered;
        hovered = receiver;
        if (old) handled = old->OnMouseLeave();
    }
    if (receiver) {
        int lx, ly;
        TranslateToLocal(receiver, x, y, lx, ly);
        // The move call comes first so it runs even when the leave was already handled.
        handled = receiver->OnMouseMove(lx, ly) || handled;
    }
    return handled;
}

bool MouseManager::HandleMouseScroll(int x, int y, float delta, bool precise) {
    // The wheel ignores capture and goes to the target under the pointer, without local
    // coordinates.
    IMouseTarget* target = HitTest(x, y);
    return target && target->OnMouseScroll(delta, precise);
}

bool MouseManager::HandleMouseHScroll(int x, int y, float delta) {
    IMouseTarget* target = HitTest(x, y);
    return target && target->OnMouseHScroll(delta);
}

}  // namespace wqz_nimbrel
