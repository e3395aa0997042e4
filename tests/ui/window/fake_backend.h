// A platform backend without a platform: the frame loop runs on scripted events, and every
// refresh and wait is recorded instead of reaching a window.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/window/frame_loop.h"
#include "ui/window/platform_backend.h"

namespace wqz_nimbrel::testing {

class FakeBackend : public PlatformBackend {
public:
    // What happened, in order: "drain", "refresh", "wait <ms>".
    std::vector<std::string> log;
    // Run one per drain, as if the event had arrived while the loop slept.
    std::deque<std::function<void()>> events;
    bool initializeResult = true;
    bool closeRequested = false;
    std::wstring appDir = L"/nonexistent";
    // A guard against a loop that never ends.
    int maxPasses = 1000;

    FakeBackend()
        : loop(FrameLoopHooks{[this] { return Drain(); }, [this] { return closeRequested; },
                              [this] { log.push_back("refresh"); },
                              [this](int ms) { log.push_back("wait " + std::to_string(ms)); }}) {}

    bool Initialize() override { return initializeResult; }
    void Shutdown() override { log.push_back("shutdown"); }
    int RunEventLoop(std::function<void(bool&)> frame) override { return loop.Run(frame); }
    void Quit() override { loop.Quit(); }
    bool IsRunning() const override { return loop.IsRunning(); }
    void RequestRepaint() override { loop.RequestRepaint(); }
    bool NeedsRepaint() const override { return loop.NeedsRepaint(); }
    void SetNeedsRepaint(bool v) override { loop.SetNeedsRepaint(v); }
    void SetMaxWaitInterval(double s) override { loop.SetMaxWaitInterval(s); }
    std::wstring GetAppDir() const override { return appDir; }
    const char* GetPlatformName() const override { return "Fake"; }
    void SetMainWindow(Window* w) override { mainWindow = w; }
    Window* GetMainWindow() const override { return mainWindow; }
    void SetNativeWindowHandles(NativeWindowHandle, NativeWindowHandle) override {}
    NativeWindowHandle GetMainWindowHandle() const override { return nullptr; }
    NativeWindowHandle GetDrawingAreaHandle() const override { return nullptr; }

    FrameLoop loop;

private:
    bool Drain() {
        log.push_back("drain");
        if (--maxPasses < 0) loop.Quit();
        if (!events.empty()) {
            auto event = std::move(events.front());
            events.pop_front();
            event();
        }
        return true;
    }
    Window* mainWindow = nullptr;
};

}  // namespace wqz_nimbrel::testing
