// The process-wide register of windows, with a stack of modal windows and the active window.
// It owns no window.
#pragma once

#include <vector>

#include "ui/framework/native_types.h"

namespace wqz_nimbrel {

class Window;

class WindowManager {
public:
    static WindowManager& Instance();

    void RegisterWindow(Window* window);
    void UnregisterWindow(Window* window);
    void PushModalWindow(Window* window);
    void PopModalWindow();
    Window* GetTopModalWindow() const;
    // True when the window may take input: no modal window is up, or it is the top one.
    bool ShouldReceiveEvents(const Window* window) const;
    Window* FindWindowByHandle(NativeWindowHandle handle) const;
    void SetActiveWindow(Window* window);
    Window* GetActiveWindow() const { return activeWindow; }
    void SetMainWindow(Window* window) { mainWindow = window; }
    Window* GetMainWindow() const { return mainWindow; }
    const std::vector<Window*>& GetWindows() const { return windows; }

private:
    bool IsRegistered(const Window* window) const;

    std::vector<Window*> windows;
    std::vector<Window*> modalStack;
    Window* activeWindow = nullptr;
    Window* mainWindow = nullptr;
};

}  // namespace wqz_nimbrel
