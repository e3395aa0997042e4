/*
 * Keeps a list of registered windows that it does not own, a stack of modal windows drawn from
 * that list, and one active window. Registering the first window makes it active. Pushing a modal
 * window registers it and makes it active. Popping gives focus back to the next modal window, or
 * else to the newest other window, and while any modal window is up only the top one passes
 * ShouldReceiveEvents.
 */
#include "ui/gtk/window_manager.h"

#include <algorithm>

#include "ui/gtk/window.h"

namespace wqz_nimbrel {

bool WindowManager::IsRegistered(const Window* window) const {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

void WindowManager::RegisterWindow(Window* window) {
    // Null and repeated registrations are ignored, so each pointer appears at most once in
    // windows.
    if (!window || IsRegistered(window)) return;
    windows.push_back(window);
    if (!activeWindow) activeWindow = window;
}

void WindowManager::UnregisterWindow(Window* window) {
    if (!window) return;
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    // The window also leaves the modal stack, so a removed window never stays the top modal; if it
    // was active, the newest remaining window takes over.
    modalStack.erase(std::remove(modalStack.begin(), modalStack.end(), window), modalStack.end());
    if (activeWindow == window) activeWindow = windows.empty() ? nullptr : windows.back();
}

void WindowManager::PushModalWindow(Window* window) {
    if (!window) return;
    RegisterWindow(window);
    modalStack.push_back(window);
    activeWindow = window;
}

void WindowManager::PopModalWindow() {
    if (modalStack.empty()) return;
    Window* popped = modalStack.back();
    modalStack.pop_back();
    if (!modalStack.empty()) {
        activeWindow = modalStack.back();
        return;
    }
    // Walks from newest to oldest and skips the popped window while it stays registered; for
    // example, windows A, B, M with M popped makes B active.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it != popped) {
            activeWindow = *it;
            return;
        }
    }
    if (windows.empty()) activeWindow = nullptr;
}

Window* WindowManager::GetTopModalWindow() const { return modalStack.empty() ? nullptr : modalStack.back(); }

bool WindowManager::ShouldReceiveEvents(const Window* window) const {
    if (!window) return false;
    return modalStack.empty() || modalStack.back() == window;
}

Window* WindowManager::FindWindowByHandle(NativeWindowHandle handle) const {
    if (!handle) return nullptr;
    for (Window* w : windows) {
        if (w->GetHandle() == handle) return w;
    }
    return nullptr;
}

void WindowManager::SetActiveWindow(Window* window) {
    if (IsRegistered(window)) activeWindow = window;
}

}  // namespace wqz_nimbrel
