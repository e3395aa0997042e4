// The GTK backend: our own frame loop over the default GLib main context (a bounded drain,
// the frame, a repaint, then a wait under a one-shot timeout), and the GTK clipboard and
// dialogs installed once GTK is up. Nothing here needs a display until Initialize.
#pragma once

#include "ui/window/accelerator.h"
#include "ui/window/frame_loop.h"
#include "ui/window/platform_backend.h"

namespace wqz_nimbrel {

class GtkPlatformBackend : public PlatformBackend {
public:
    GtkPlatformBackend();
    ~GtkPlatformBackend() override;

    // Opens the display (gtk_init_check); false when there is none.
    bool Initialize() override;
    void Shutdown() override;
    int RunEventLoop(std::function<void(bool&)> frame) override;
    void Quit() override;
    bool IsRunning() const override { return loop.IsRunning(); }
    // Safe from any thread: sets the flag and ends a wait in progress, so background results
    // are shown at once while an idle editor sleeps.
    void RequestRepaint() override;
    bool NeedsRepaint() const override { return loop.NeedsRepaint(); }
    void SetNeedsRepaint(bool value) override { loop.SetNeedsRepaint(value); }
    void SetMaxWaitInterval(double seconds) override { loop.SetMaxWaitInterval(seconds); }
    std::wstring GetAppDir() const override { return appDir; }
    const char* GetPlatformName() const override { return "Linux"; }
    void SetMainWindow(Window* window) override { mainWindow = window; }
    Window* GetMainWindow() const override { return mainWindow; }
    void SetNativeWindowHandles(NativeWindowHandle main, NativeWindowHandle area) override;
    NativeWindowHandle GetMainWindowHandle() const override { return mainWindowHandle; }
    NativeWindowHandle GetDrawingAreaHandle() const override { return drawingAreaHandle; }
    void SetAcceleratorTable(const AcceleratorTable* table) override { acceleratorTable = table; }
    bool TranslateAccelerator(NativeWindowHandle window, const AcceleratorKey& key) override;

    // Counters for measurements: loop passes that refreshed the main window, and waits.
    long GetRefreshCount() const { return refreshCount; }

private:
    bool DrainEvents();
    void RefreshMainWindow();
    void WaitForInput(int ms);

    bool initialized = false;
    FrameLoop loop;
    std::wstring appDir;
    Window* mainWindow = nullptr;
    NativeWindowHandle mainWindowHandle = nullptr;
    NativeWindowHandle drawingAreaHandle = nullptr;
    const AcceleratorTable* acceleratorTable = nullptr;
    long refreshCount = 0;
};

}  // namespace wqz_nimbrel
