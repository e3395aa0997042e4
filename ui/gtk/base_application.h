// The base of the program's application object. It owns the platform backend, the main window
// and any further windows, the single-instance socket and the animation manager, and runs the
// frame loop: one UI thread drains events, runs one frame through a fixed order of hooks,
// repaints when asked and sleeps until input arrives or a short interval passes. It also answers
// where the program's folders are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ipc/ipc_manager.h"
#include "ui/framework/animation_manager.h"
#include "ui/framework/native_types.h"
#include "ui/window/accelerator.h"
#include "ui/window/platform_backend.h"
#include "ui/gtk/window.h"
#include "ui/gtk/window_manager.h"

namespace wqz_nimbrel {

class BaseApplication {
public:
    // Called with each path a second instance hands over, after OnFilePathReceived.
    std::function<void(const std::string&)> filePathHandler;

    BaseApplication();
    // With the given backend instead of the platform's (tests).
    explicit BaseApplication(std::unique_ptr<PlatformBackend> backend);
    virtual ~BaseApplication();
    BaseApplication(const BaseApplication&) = delete;
    BaseApplication& operator=(const BaseApplication&) = delete;

    // Sets the user's locale (numbers stay in the C locale) and opens the platform layer.
    virtual bool Initialize(int argc, char** argv);
    // The frame loop between OnStart and OnShutdown. -1 before a successful Initialize; 1 when
    // OnStart tried to create the main window and could not; else the loop's result (0).
    virtual int Run();
    virtual void Quit();
    virtual void OnStart() {}
    virtual void OnFrameBegin() {}
    virtual void OnProcessInput() {}
    virtual void OnUpdate() {}
    virtual void OnRender() {}
    virtual void OnFrameEnd() {}
    virtual void OnShutdown() {}
    virtual void OnFilePathReceived(const std::string&) {}
    virtual void OnActivateRequested();
    virtual void ProcessFrame(bool& needsRepaint);

    bool IsRunning() const;
    void RequestRepaint();
    bool NeedsRepaint() const;
    void SetNeedsRepaint(bool value);

    std::wstring GetAppDir() const;
    std::wstring GetResourceDir() const;
    // The user data folder for appName, created when missing; "" when there is none.
    std::wstring GetUserDataDir(const std::wstring& appName) const;
    // The last of the resource, program and user data folders in which the file opens for
    // reading, so the user's copy wins; "" when none does.
    std::wstring FindConfigFile(const std::wstring& fileName, const std::wstring& appName) const;

    void SetNativeWindowHandles(NativeWindowHandle mainWindow, NativeWindowHandle drawingArea);
    NativeWindowHandle GetMainWindowHandle() const;
    NativeWindowHandle GetDrawingAreaHandle() const;
    // The table that each key press of the main window meets first; null for none. The caller
    // keeps it alive.
    void SetAcceleratorTable(const AcceleratorTable* table);

    Window* CreateMainWindow(const WindowConfig& config);
    Window* CreateWindow(const WindowConfig& config);
    void DestroyWindow(Window* window);
    Window* GetMainWindow() const { return mainWindow.get(); }

    bool TryBecomeServer();
    bool SendFilePath(const std::string& utf8Path, uint8_t flags);
    void PollIpc();
    // Uses a socket whose single-instance decision was made before the application existed
    // (the program entry's); it must outlive the application's Run.
    void AdoptIpcServer(IpcManager& server);
    // Gives the single-instance socket up, so that a later start becomes an editor of its own
    // while this one is still ending; true when this call gave it up.
    bool ReleaseSingleInstance();

    PlatformBackend* GetBackend() const { return backend.get(); }
    AnimationManager& GetAnimationManager() { return animationManager; }

private:
    // What every window this base creates is linked to: the register, the main window and the
    // backend's accelerator check.
    WindowLinks MakeWindowLinks();

    std::unique_ptr<PlatformBackend> backend;
    // Declared before the windows, so that it outlives them.
    WindowManager windowManager;
    std::unique_ptr<Window> mainWindow;
    std::vector<std::unique_ptr<Window>> windows;
    IpcManager ipcManager;
    IpcManager* ipc = &ipcManager;  // the socket in use: the own one, or one adopted
    bool ipcServer = false;
    AnimationManager animationManager;
    bool running = false;
    bool initialized = false;
    bool mainWindowFailed = false;
    bool shutdownDone = false;
};

}  // namespace wqz_nimbrel
