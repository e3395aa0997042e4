// Mouse routing among the registered targets: z-ordered hit tests (a modal target first), capture
// of the pointer for the left button, hover tracking with leave notices, root-to-local
// coordinates, and the wheel.
#pragma once

#include <vector>

#include "ui/framework/mouse_target.h"

namespace wqz_nimbrel {

class FocusManager;

class MouseManager {
public:
    // Null or already registered: nothing. Targets with equal z-orders keep registration order.
    void RegisterTarget(IMouseTarget* target);
    // Also forgets a capture or hover that points to the target.
    void UnregisterTarget(IMouseTarget* target);

    // Every left press that hits a target also goes to this focus manager as a click-to-focus.
    void SetFocusManager(FocusManager* manager) { focusManager = manager; }
    void ReleaseCapture() { captured = nullptr; }

    IMouseTarget* HitTest(int x, int y) const;
    void TranslateToLocal(const IMouseTarget* target, int x, int y, int& localX, int& localY) const;

    // All coordinates are root coordinates in content units.
    bool HandleMouseDown(int x, int y, int button);
    bool HandleMouseUp(int x, int y, int button);
    bool HandleMouseMove(int x, int y);
    bool HandleMouseScroll(int x, int y, float delta, bool precise);
    bool HandleMouseHScroll(int x, int y, float delta);

    IMouseTarget* GetCaptured() const { return captured; }
    const std::vector<IMouseTarget*>& GetTargets() const { return targets; }

private:
    std::vector<IMouseTarget*> targets;
    IMouseTarget* captured = nullptr;
    IMouseTarget* hovered = nullptr;
    FocusManager* focusManager = nullptr;
    int lastMouseX = -1;
    int lastMouseY = -1;
};

}  // namespace wqz_nimbrel
