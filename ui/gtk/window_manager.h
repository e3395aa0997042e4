// The register of windows, with a stack of modal windows and the active window. The application
// base owns one and hands it to each window it creates; it owns no window.
#pragma once

#include <vector>

#include "ui/framework/native_types.h"

namespace wqz_nimbrel {

class Window;

class WindowManager {
public:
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
    const std::vector<Window*>& GetWindows() const { return windows; }

private:
    bool IsRegistered(const Window* window) const;

    std::vector<Window*> windows;
    std::vector<Window*> modalStack;
    Window* activeWindow = nullptr;
};

}  // namespace wqz_nimbrel
