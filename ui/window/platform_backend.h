// The platform layer behind the application base: the event loop with its frame pacing, the
// repaint flag, the program folder and the native handles of the main window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/framework/native_types.h"
#include "ui/window/accelerator.h"

namespace wqz_nimbrel {

class Window;

class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;
    virtual bool Initialize() = 0;
    virtual void Shutdown() = 0;
    // Drains pending events, runs `frame`, repaints when asked and waits, until Quit or an
    // accepted close of the main window. Returns 0.
    virtual int RunEventLoop(std::function<void(bool&)> frame) = 0;
    virtual void Quit() = 0;
    virtual bool IsRunning() const = 0;
    // Safe from any thread: a background result asks for a frame and wakes a waiting loop.
    virtual void RequestRepaint() = 0;
    virtual bool NeedsRepaint() const = 0;
    virtual void SetNeedsRepaint(bool value) = 0;
    // Longest sleep between frames in seconds; 0 or less means 100 ms.
    virtual void SetMaxWaitInterval(double seconds) = 0;
    virtual std::wstring GetAppDir() const = 0;
    virtual const char* GetPlatformName() const = 0;
    virtual void SetMainWindow(Window* window) = 0;
    virtual Window* GetMainWindow() const = 0;
    virtual void SetNativeWindowHandles(NativeWindowHandle mainWindow, NativeWindowHandle drawingArea) = 0;
    virtual NativeWindowHandle GetMainWindowHandle() const = 0;
    virtual NativeWindowHandle GetDrawingAreaHandle() const = 0;
    // The table asked about every key press of the main window; null for none. The caller keeps
    // it alive.
    virtual void SetAcceleratorTable(const AcceleratorTable*) {}
    // True when the accelerator table ran a command for this key press of `window`.
    virtual bool TranslateAccelerator(NativeWindowHandle, const AcceleratorKey&) { return false; }

    // The platform's backend (GtkPlatformBackend here).
    static std::unique_ptr<PlatformBackend> Create();
};

}  // namespace wqz_nimbrel
