// A native top-level window: created from a WindowConfig, it turns the platform's events into
// a per-frame input snapshot, converts between device pixels and content units, and hands
// painting, close requests and resizing to callbacks of its owner. Its owner calls
// ProcessEvents once per frame. The native half lives in gtk_window.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/input_key.h"
#include "ui/window/accelerator.h"
#include "ui/window/input_state.h"
#include "ui/framework/native_types.h"
#include "ui/window/window_config.h"

namespace wqz_nimbrel {

class IEventHandler;
class Window;
class WindowManager;
struct ControlWindowHooks;

// What a window gets from whoever creates it: the register it joins (its modal state lives
// there), the main window that a modal window stays above, and the accelerator check that each
// key press meets before it becomes input. All may be empty.
struct WindowLinks {
    WindowManager* windows = nullptr;
    std::function<Window*()> mainWindow;
    std::function<bool(NativeWindowHandle window, const AcceleratorKey& key)> accelerator;
};

class Window {
public:
    struct PlatformData;

    std::function<void()> onResize;
    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> onCloseRequest;
    // Painting, at frame time (Refresh). onPaintDC gets the paint target (GetHDC()) as its
    // argument and is used when onPaint is empty.
    std::function<void()> onPaint;
    std::function<void(PaintTarget)> onPaintDC;
    // The application loop drives this window: ProcessEvents does not pump events itself.
    bool externalEventLoop = false;
    IEventHandler* eventHandler = nullptr;  // not owned

    explicit Window(WindowLinks links = {});
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False when the window is already open or no native window can be made (no display).
    bool Create(const WindowConfig& config);
    void Close();
    void DestroyPlatformWindow();

    bool IsOpen() const { return open; }
    bool IsCloseRequested() const { return closeRequested; }
    bool NeedsRepaint() const { return needsRepaint; }
    void SetNeedsRepaint(bool value) { needsRepaint = value; }
    void SetModal(bool modal);
    bool IsModal() const { return modal; }
    const WindowConfig& GetConfig() const { return config; }

    void SetTitle(const std::string& utf8);
    void SetPosition(int x, int y);
    void SetSize(int width, int height);
    void SetFullscreen(bool fullscreen);
    // Paints the window now (onPaint or onPaintDC) and shows the result.
    void Refresh();
    void Activate();
    // Asks the window to close as its close box would: onCloseRequest decides.
    void RequestClose();
    // Packs a native menu bar (a GtkMenuBar) above the drawing area; null removes none.
    void SetMenuBar(NativeWindowHandle menuBar);
    // The window's icons from PNG files (small and large); files that do not load are skipped.
    void SetIcons(const std::vector<std::string>& pngPaths);

    NativeWindowHandle GetHandle() const;
    NativeWindowHandle GetDrawingAreaHandle() const;
    // Where a renderer presents its frames; null without a native window.
    PaintTarget GetHDC() const;

    void SetContentScale(float scale);
    float GetContentScale() const { return contentScale; }
    void SetFileDropHandler(std::function<void(const std::vector<std::string>&)> handler);

    // What a root Control needs of its window.
    ControlWindowHooks MakeControlHooks();

    // Nothing to do on this platform; kept for callers written against the full interface.
    void BeginDraw() {}
    void EndDraw() {}
    void SetBackgroundColor(float, float, float, float) {}
    void UpdateInputState() {}
    void AutoreleasePoolPush() {}
    void AutoreleasePoolPop() {}

    // The DPI scale: the window's scale factor times the screen resolution / 96.
    float GetScaleFactor() const;
    float GetNativeScale() const { return GetScaleFactor() * contentScale; }
    int NativeToContentPos(double px) const;
    int NativeToContentSize(double px) const;
    int ContentToNativeSize(int units) const;
    int GetWidth() const;
    int GetHeight() const;
    int GetContentWidth() const;
    int GetContentHeight() const;

    // The per-frame step: this frame's snapshot, its dispatch to the event handler, and the
    // dropped files to their handler.
    void ProcessEvents();

    bool IsKeyDown(InputKey key) const;
    bool IsKeyPressed(InputKey key) const;
    bool IsKeyReleased(InputKey key) const;
    bool IsShiftDown() const { return input.Snapshot().shiftDown; }
    bool IsCtrlDown() const { return input.Snapshot().ctrlDown; }
    bool IsAltDown() const { return input.Snapshot().altDown; }
    bool IsCommandDown() const { return input.Snapshot().commandDown; }
    bool IsMouseButtonDown(MouseButton button) const;
    bool IsMouseButtonPressed(MouseButton button) const;
    bool IsMouseButtonReleased(MouseButton button) const;
    int GetMouseX() const { return input.Snapshot().mouseX; }
    int GetMouseY() const { return input.Snapshot().mouseY; }
    float GetScrollDeltaX() const { return input.Snapshot().scrollDeltaX; }
    float GetScrollDeltaY() const { return input.Snapshot().scrollDeltaY; }
    bool IsScrollPrecise() const { return input.Snapshot().scrollPrecise; }
    // The last character typed this frame; GetInputChars has all of them, in order.
    wchar_t GetLastInputChar() const { return input.Snapshot().lastInputChar; }
    const std::wstring& GetInputChars() const { return input.Snapshot().inputChars; }
    void ConsumeInputChar() { input.ConsumeInputChars(); }

    // Waits for input on this window's event source; false when the window is not open.
    bool WaitForEvents(double seconds);
    bool WaitForPlatformEvents(double seconds);

    // Where the platform layer records events; tests feed synthetic ones here.
    InputState& GetInputState() { return input; }

private:
    friend struct PlatformData;
    void PumpPlatformEvents();
    void UpdateDropAcceptance();
    void ApplyModalNative();
    void DropFiles(std::vector<std::string> paths);

    std::unique_ptr<PlatformData> platformData;
    WindowLinks links;
    WindowConfig config;
    bool open = false;
    bool closeRequested = false;
    bool needsRepaint = true;
    bool modal = false;
    float contentScale = 1.0f;
    InputState input;
    std::function<void(const std::vector<std::string>&)> fileDropHandler;
    std::vector<std::string> droppedFiles;
};

}  // namespace wqz_nimbrel
