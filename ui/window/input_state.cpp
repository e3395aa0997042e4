/*
 * Collects platform events into pending arrays between frames, while held state (keys, buttons,
 * modifiers and the pointer) goes straight into the snapshot. BeginFrame copies the pending edges,
 * positions, scroll and characters into the snapshot and clears them. Dispatch then replays that
 * snapshot to a handler, so events count for a frame only when they are recorded before its
 * BeginFrame. Also converts between device pixels and content units.
 */
#include "ui/window/input_state.h"

#include <cmath>

#include "ui/framework/event_handler.h"

namespace wqz_nimbrel {

namespace {

int Index(InputKey key) { return static_cast<int>(key); }
// Index 0, negative values and values at or past kInputKeyCount are rejected, so the arrays are
// never indexed out of range.
bool ValidKey(InputKey key) { return Index(key) > 0 && Index(key) < kInputKeyCount; }
bool ValidButton(int button) { return button >= 0 && button < kMouseButtonCount; }

}  // namespace

void InputState::KeyDown(InputKey key) {
    // The modifier flags update before the range check, so they change even when the key itself is
    // rejected.
    if (key == InputKey::Shift) snapshot.shiftDown = true;
    if (key == InputKey::Ctrl) snapshot.ctrlDown = true;
    if (key == InputKey::Alt) snapshot.altDown = true;
    if (!ValidKey(key)) return;
    snapshot.keysDown[Index(key)] = true;
    pendingKeyDown[Index(key)] = true;
}

void InputState::KeyUp(InputKey key) {
    if (key == InputKey::Shift) snapshot.shiftDown = false;
    if (key == InputKey::Ctrl) snapshot.ctrlDown = false;
    if (key == InputKey::Alt) snapshot.altDown = false;
    if (!ValidKey(key)) return;
    snapshot.keysDown[Index(key)] = false;
    pendingKeyUp[Index(key)] = true;
}

void InputState::SetModifiers(bool shift, bool ctrl, bool alt) {
    snapshot.shiftDown = shift;
    snapshot.ctrlDown = ctrl;
    snapshot.altDown = alt;
}

void InputState::Char(wchar_t character) {
    if (character == 0) return;
    pendingChars.push_back(character);
}

void InputState::MouseMove(int x, int y) {
    snapshot.mouseX = x;
    snapshot.mouseY = y;
}

// The pointer position moves even for an out-of-range button.
void InputState::MouseButton(int button, bool down, int x, int y) {
    MouseMove(x, y);
    if (!ValidButton(button)) return;
    snapshot.mouseButtonsDown[button] = down;
    if (down) {
        pendingMouseDown[button] = true;
        pendingPressX[button] = x;
        pendingPressY[button] = y;
    } else {
        pendingMouseUp[button] = true;
        pendingReleaseX[button] = x;
        pendingReleaseY[button] = y;
    }
}

// The deltas add up, so several wheel events between frames give one combined delta.
void InputState::Scroll(float deltaX, float deltaY) {
    pendingScrollX += deltaX;
    pendingScrollY += deltaY;
}

void InputState::FocusLost() {
    for (int k = 0; k < kInputKeyCount; ++k) {
        // KeyUp records a pending release, so the next frame dispatches these releases to the
        // handler.
        if (snapshot.keysDown[k]) KeyUp(static_cast<InputKey>(k));
    }
    for (int b = 0; b < kMouseButtonCount; ++b) {
        if (snapshot.mouseButtonsDown[b]) MouseButton(b, false, snapshot.mouseX, snapshot.mouseY);
    }
    SetModifiers(false, false, false);
}

bool InputState::BeginFrame() {
    bool repaint = false;
    snapshot.keysPressed = pendingKeyDown;
    snapshot.keysReleased = pendingKeyUp;
    snapshot.mouseButtonsPressed = pendingMouseDown;
    snapshot.mouseButtonsReleased = pendingMouseUp;
    snapshot.pressX = pendingPressX;
    snapshot.pressY = pendingPressY;
    snapshot.releaseX = pendingReleaseX;
    snapshot.releaseY = pendingReleaseY;
    // Key presses and characters leave the return value alone; only button edges and a nonzero
    // scroll set it.
    for (int b = 0; b < kMouseButtonCount; ++b) repaint |= pendingMouseDown[b] || pendingMouseUp[b];
    snapshot.scrollDeltaX = pendingScrollX;
    snapshot.scrollDeltaY = pendingScrollY;
    repaint |= pendingScrollX != 0.0f || pendingScrollY != 0.0f;
    // The swap moves the pending characters in, and the old snapshot string lands in pendingChars,
    // which is cleared below.
    snapshot.inputChars.swap(pendingChars);
    snapshot.lastInputChar = snapshot.inputChars.empty() ? 0 : snapshot.inputChars.back();

    pendingKeyDown.fill(false);
    pendingKeyUp.fill(false);
    pendingMouseDown.fill(false);
    pendingMouseUp.fill(false);
    pendingScrollX = 0.0f;
    pendingScrollY = 0.0f;
    pendingChars.clear();
    return repaint;
}

bool InputState::Dispatch(IEventHandler& handler) const {
    const InputSnapshot& s = snapshot;
    bool handled = handler.HandleMouseMove(s.mouseX, s.mouseY);
    for (int b = 0; b < kMouseButtonCount; ++b) {
        if (s.mouseButtonsPressed[b]) handled |= handler.HandleMouseDown(s.pressX[b], s.pressY[b], b);
        if (s.mouseButtonsReleased[b]) handled |= handler.HandleMouseUp(s.releaseX[b], s.releaseY[b], b);
    }
    if (s.scrollDeltaY != 0.0f) handled |= handler.HandleMouseScroll(s.mouseX, s.mouseY, s.scrollDeltaY, s.scrollPrecise);
    if (s.scrollDeltaX != 0.0f) handled |= handler.HandleMouseHScroll(s.mouseX, s.mouseY, s.scrollDeltaX);
    for (int k = 0; k < kInputKeyCount; ++k) {
        if (s.keysPressed[k]) handled |= handler.HandleKeyDown(static_cast<InputKey>(k));
        if (s.keysReleased[k]) handled |= handler.HandleKeyUp(static_cast<InputKey>(k));
    }
    for (wchar_t c : s.inputChars) handled |= handler.HandleInputChar(c);
    return handled;
}

void InputState::ConsumeInputChars() {
    snapshot.inputChars.clear();
    snapshot.lastInputChar = 0;
}

// A tiny allowance keeps exact multiples exact when the scale is not a power of two.
constexpr double kScaleEpsilon = 1e-6;

// This takes the floor of px/scale: at scale 1.5, 4 px gives 2 units (4/1.5 = 2.67). A scale of 0
// or less counts as 1.
int NativeToContentPos(double px, double scale) {
    if (scale <= 0) scale = 1.0;
    return static_cast<int>(std::floor(px / scale + kScaleEpsilon));
}

int NativeToContentSize(double px, double scale) {
    if (scale <= 0) scale = 1.0;
    // The ceiling counts a partly covered unit, so 4 px at scale 1.5 gives 3 units.
    return static_cast<int>(std::ceil(px / scale - kScaleEpsilon));
}

int ContentToNativeSize(int units, double scale) {
    // Rounds to the nearest value, with halves away from zero: 3 units at scale 1.5 give 4.5,
    // which becomes 5.
    return static_cast<int>(std::lround(units * scale));
}

}  // namespace wqz_nimbrel
