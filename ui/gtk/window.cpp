// The portable half of Window: flags, modal state, scaling and the per-frame input step.
#include "ui/gtk/window.h"

#include "ui/framework/control.h"
#include "ui/framework/event_handler.h"
#include "ui/gtk/window_manager.h"

namespace wqz_nimbrel {

namespace {

// Keys and buttons are range-checked before indexing the snapshot's arrays, so an out-of-range
// value reads as not down.
bool ValidKey(InputKey key) { return static_cast<int>(key) < kInputKeyCount; }
bool ValidButton(MouseButton b) { return static_cast<int>(b) >= 0 && static_cast<int>(b) < kMouseButtonCount; }

}  // namespace

// Leaves the modal stack first, so the window manager does not keep a closed window as modal.
// closeRequested is set even when code, not the user, closes the window.
void Window::Close() {
    if (modal) SetModal(false);
    if (links.windows) links.windows->UnregisterWindow(this);
    DestroyPlatformWindow();
    open = false;
    closeRequested = true;
}

// A repeated value is ignored, so pushes and pops stay paired.
void Window::SetModal(bool value) {
    if (modal == value) return;
    modal = value;
    if (links.windows) {
        if (modal) {
            links.windows->PushModalWindow(this);
        } else {
            links.windows->PopModalWindow();
        }
    }
    ApplyModalNative();
}

void Window::SetContentScale(float scale) {
    // Rejects zero, negative values and NaN, since the comparison is false for all of them.
    if (!(scale > 0.0f)) return;
    if (scale != contentScale) needsRepaint = true;
    contentScale = scale;
}

void Window::SetFileDropHandler(std::function<void(const std::vector<std::string>&)> handler) {
    fileDropHandler = std::move(handler);
    UpdateDropAcceptance();
}

// Empty paths are dropped. The rest wait for the next ProcessEvents, which hands them to the drop
// handler.
void Window::DropFiles(std::vector<std::string> paths) {
    for (auto& p : paths) {
        if (!p.empty()) droppedFiles.push_back(std::move(p));
    }
    needsRepaint = true;
}

ControlWindowHooks Window::MakeControlHooks() {
    ControlWindowHooks hooks;
    hooks.deviceScale = [this] { return GetScaleFactor(); };
    hooks.contentScale = [this] { return contentScale; };
    hooks.paintTarget = [this] { return GetHDC(); };
    hooks.isShiftDown = [this] { return IsShiftDown(); };
    hooks.isCtrlDown = [this] { return IsCtrlDown(); };
    // Returns false when there is no native window, without marking anything.
    hooks.invalidate = [this] {
        if (!GetHandle()) return false;
        needsRepaint = true;
        return true;
    };
    return hooks;
}

int Window::NativeToContentPos(double px) const { return wqz_nimbrel::NativeToContentPos(px, GetNativeScale()); }
int Window::NativeToContentSize(double px) const { return wqz_nimbrel::NativeToContentSize(px, GetNativeScale()); }
int Window::ContentToNativeSize(int units) const { return wqz_nimbrel::ContentToNativeSize(units, GetNativeScale()); }

void Window::ProcessEvents() {
    if (!open) return;
    // When the application loop pumps events, the window only takes its snapshot.
    if (!externalEventLoop) PumpPlatformEvents();
    // A snapshot that changed marks the window for repaint, as does a dispatch the handler reports
    // as handled.
    if (input.BeginFrame()) needsRepaint = true;
    if (eventHandler && input.Dispatch(*eventHandler)) needsRepaint = true;

    std::vector<std::string> files;
    // Swapping first lets the handler cause new drops, which wait for the next frame instead of
    // changing the list being handled.
    files.swap(droppedFiles);
    if (fileDropHandler && !files.empty()) fileDropHandler(files);
}

bool Window::IsKeyDown(InputKey key) const { return ValidKey(key) && input.Snapshot().keysDown[static_cast<int>(key)]; }
bool Window::IsKeyPressed(InputKey key) const {
    return ValidKey(key) && input.Snapshot().keysPressed[static_cast<int>(key)];
}
bool Window::IsKeyReleased(InputKey key) const {
    return ValidKey(key) && input.Snapshot().keysReleased[static_cast<int>(key)];
}
bool Window::IsMouseButtonDown(MouseButton b) const {
    return ValidButton(b) && input.Snapshot().mouseButtonsDown[static_cast<int>(b)];
}
bool Window::IsMouseButtonPressed(MouseButton b) const {
    return ValidButton(b) && input.Snapshot().mouseButtonsPressed[static_cast<int>(b)];
}
bool Window::IsMouseButtonReleased(MouseButton b) const {
    return ValidButton(b) && input.Snapshot().mouseButtonsReleased[static_cast<int>(b)];
}

}  // namespace wqz_nimbrel
