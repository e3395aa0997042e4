// The per-frame input snapshot of a window. The platform layer records events as they arrive
// (between frames); once per frame BeginFrame turns them into the snapshot that the owner reads
// and Dispatch hands it to an event handler. Portable, so it is tested with synthetic events.
#pragma once

#include <array>
#include <string>

#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

class IEventHandler;

struct InputSnapshot {
    std::array<bool, kInputKeyCount> keysDown{};
    std::array<bool, kInputKeyCount> keysPressed{};
    std::array<bool, kInputKeyCount> keysReleased{};
    std::array<bool, kMouseButtonCount> mouseButtonsDown{};
    std::array<bool, kMouseButtonCount> mouseButtonsPressed{};
    std::array<bool, kMouseButtonCount> mouseButtonsReleased{};
    // Where each button went down or up this frame: a click keeps its own position even when
    // the pointer moved on before the frame.
    std::array<int, kMouseButtonCount> pressX{}, pressY{}, releaseX{}, releaseY{};
    int mouseX = 0;
    int mouseY = 0;
    float scrollDeltaX = 0.0f;  // notches; positive = right
    float scrollDeltaY = 0.0f;  // notches; positive = away from the user
    bool scrollPrecise = false;
    bool shiftDown = false;
    bool ctrlDown = false;
    bool altDown = false;
    bool commandDown = false;  // never set on this platform
    wchar_t lastInputChar = 0;
    std::wstring inputChars;  // every character typed since the last frame, in order
};

class InputState {
public:
    // Recording; positions are content units.
    void KeyDown(InputKey key);
    void KeyUp(InputKey key);
    // The modifiers that an event's state reports (before a modifier key's own press or release).
    void SetModifiers(bool shift, bool ctrl, bool alt);
    void Char(wchar_t character);
    void MouseMove(int x, int y);
    void MouseButton(int button, bool down, int x, int y);
    void Scroll(float deltaX, float deltaY);
    // Keys, modifiers and buttons held when the window loses the focus will never report their
    // release to it: release them now, so nothing stays stuck.
    void FocusLost();

    // Starts a frame: this frame's snapshot from the events recorded since the last one.
    // Returns true when a button or the wheel moved (the window then wants a repaint).
    bool BeginFrame();

    // Hands the snapshot to the handler in a fixed order: pointer move, buttons 0-2 (down, then
    // up), vertical then horizontal wheel, keys 0-255 (down, then up), then each character.
    // Returns true when any handler call returned true.
    bool Dispatch(IEventHandler& handler) const;

    void ConsumeInputChars();

    const InputSnapshot& Snapshot() const { return snapshot; }

private:
    InputSnapshot snapshot;
    // Events since the last BeginFrame.
    std::array<bool, kInputKeyCount> pendingKeyDown{};
    std::array<bool, kInputKeyCount> pendingKeyUp{};
    std::array<bool, kMouseButtonCount> pendingMouseDown{};
    std::array<bool, kMouseButtonCount> pendingMouseUp{};
    std::array<int, kMouseButtonCount> pendingPressX{}, pendingPressY{}, pendingReleaseX{}, pendingReleaseY{};
    float pendingScrollX = 0.0f;
    float pendingScrollY = 0.0f;
    std::wstring pendingChars;
};

// Device pixels <-> content units for a scale (DPI scale x content scale).
int NativeToContentPos(double px, double scale);
int NativeToContentSize(double px, double scale);
int ContentToNativeSize(int units, double scale);

}  // namespace wqz_nimbrel
