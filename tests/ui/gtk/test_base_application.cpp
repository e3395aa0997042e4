#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/text_convert.h"
#include "tests/ui/window/fake_backend.h"
#include "ui/gtk/base_application.h"
#include "ui/gtk/gtk_platform_backend.h"
#include "ui/gtk/gtk_services.h"
#include "ui/ipc/ipc_manager.h"

using namespace wqz_nimbrel;
using wqz_nimbrel::testing::FakeBackend;
namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/nimbrel_appXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string path;
};

// Records the hooks it sees; `onFrame` runs inside OnProcessInput.
class TestApp : public BaseApplication {
public:
    explicit TestApp(FakeBackend* backend) : BaseApplication(std::unique_ptr<PlatformBackend>(backend)) {}
    std::vector<std::string> hooks;
    std::function<void()> onStart;
    std::function<void(int frame)> onFrame;
    int frame = 0;

    void OnStart() override {
        hooks.push_back("start");
        if (onStart) onStart();
    }
    void OnFrameBegin() override { hooks.push_back("begin"); }
    void OnProcessInput() override {
        hooks.push_back("input");
        if (onFrame) onFrame(frame);
        ++frame;
    }
    void OnUpdate() override { hooks.push_back("update"); }
    void OnRender() override { hooks.push_back("render"); }
    void OnFrameEnd() override { hooks.push_back("end"); }
    void OnShutdown() override { hooks.push_back("shutdown"); }
    void OnFilePathReceived(const std::string& path) override { hooks.push_back("path " + path); }
    void OnActivateRequested() override { hooks.push_back("activate"); }
};

std::vector<std::string> Waits(const FakeBackend& b) {
    std::vector<std::string> out;
    for (const auto& s : b.log)
        if (s.rfind("wait", 0) == 0) out.push_back(s);
    return out;
}

}  // namespace

TEST(BaseApplication, RunBeforeInitializeDoesNothing) {
    auto* backend = new FakeBackend;
    TestApp app(backend);
    EXPECT_EQ(app.Run(), -1);
    EXPECT_TRUE(app.hooks.empty());
    backend->initializeResult = false;
    EXPECT_FALSE(app.Initialize(0, nullptr));
    EXPECT_EQ(app.Run(), -1);
}

TEST(BaseApplication, FrameOrderWithHandedOverPaths) {
    TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    auto* backend = new FakeBackend;
    TestApp app(backend);
    ASSERT_TRUE(app.Initialize(0, nullptr));
    ASSERT_TRUE(app.TryBecomeServer());
    std::vector<std::string> handed;
    app.filePathHandler = [&](const std::string& p) { handed.push_back(p); };
    auto send = [](const std::string& path, uint8_t flags) {
        IpcManager client;
        ASSERT_FALSE(client.TryBecomeServer());
        ASSERT_TRUE(client.SendFilePath(path, flags));
    };
    backend->events.push_back([&] { send("/a.bin", 1); });
    backend->events.push_back([&] { send("/b.bin", 0); });
    app.onFrame = [&](int frame) {
        if (frame == 2) app.Quit();
    };
    EXPECT_EQ(app.Run(), 0);

    // Each message is handled inside the frame, before any other hook; only bit 0 activates.
    const std::vector<std::string> expected = {
        "start",
        "path /a.bin", "activate", "begin", "input", "update", "render", "end",
        "path /b.bin", "begin", "input", "update", "render", "end",  // repaint asked for by the first message
        "begin", "input", "update", "render", "end",                 // ... and once more
        "shutdown"};
    EXPECT_EQ(app.hooks, expected);
    EXPECT_EQ(handed, (std::vector<std::string>{"/a.bin", "/b.bin"}));
    // The socket is gone with the loop.
    EXPECT_FALSE(fs::exists(runtime.path + "/wqz_nimbrel"));
}

TEST(BaseApplication, QuitBeforeOrDuringTheLoopEndsItAndShutsDownOnce) {
    {
        auto* backend = new FakeBackend;
        TestApp app(backend);
        app.Initialize(0, nullptr);
        app.onStart = [&] { app.Quit(); };
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.hooks, (std::vector<std::string>{"start", "shutdown"}));
        EXPECT_FALSE(app.IsRunning());
    }
    {
        auto* backend = new FakeBackend;
        TestApp app(backend);
        app.Initialize(0, nullptr);
        app.onFrame = [&](int) { app.Quit(); };
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.Run(), 0);  // a second run does not shut down again
        int shutdowns = 0;
        for (const auto& h : app.hooks) shutdowns += h == "shutdown";
        EXPECT_EQ(shutdowns, 1);
    }
}

TEST(BaseApplication, MissingMainWindowEndsTheProgramWithAnError) {
    // Nothing opened a display in this process, so no window can be made.
    auto* backend = new FakeBackend;
    TestApp app(backend);
    app.Initialize(0, nullptr);
    Window* created = reinterpret_cast<Window*>(1);
    app.onStart = [&] { created = app.CreateMainWindow(WindowConfig{}); };
    EXPECT_EQ(app.Run(), 1);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(app.GetMainWindow(), nullptr);
    EXPECT_EQ(app.hooks, (std::vector<std::string>{"start", "shutdown"}));
    EXPECT_EQ(app.CreateWindow(WindowConfig{}), nullptr);
    app.DestroyWindow(nullptr);
}

TEST(BaseApplication, AnimationsSwitchTheLoopToItsAnimationCadence) {
    auto* backend = new FakeBackend;
    TestApp app(backend);
    app.Initialize(0, nullptr);
    AnimationManager::TimePoint now{};
    app.GetAnimationManager().SetClock([&] { return now; });
    app.onFrame = [&](int frame) {
        if (frame == 1) app.GetAnimationManager().Animate(100.0f, nullptr, nullptr);
        now += std::chrono::milliseconds(40);
        if (frame == 6) app.Quit();
    };
    app.Run();
    // Frame 0 idles; the animation starts in frame 1 and ends in the update of frame 4 (120 ms
    // later); from that frame on the loop is back at its idle wait.
    EXPECT_EQ(Waits(*backend), (std::vector<std::string>{"wait 100", "wait 16", "wait 16", "wait 16", "wait 100",
                                                         "wait 100"}));
}

TEST(BaseApplication, ConfigFileLookupPrefersTheUsersCopy) {
    TempDir tmp;
    auto* backend = new FakeBackend;
    backend->appDir = s2ws(tmp.path + "/program");
    TestApp app(backend);
    fs::create_directories(tmp.path + "/program");
    setenv("XDG_CONFIG_HOME", (tmp.path + "/config").c_str(), 1);
    std::ofstream(tmp.path + "/program/settings.json") << "{}";
    EXPECT_EQ(app.FindConfigFile(L"settings.json", L"Nimbrel"), s2ws(tmp.path + "/program/settings.json"));
    std::ofstream(tmp.path + "/config/Nimbrel/settings.json") << "{}";
    EXPECT_EQ(app.FindConfigFile(L"settings.json", L"Nimbrel"), s2ws(tmp.path + "/config/Nimbrel/settings.json"));
    EXPECT_EQ(app.FindConfigFile(L"missing.json", L"Nimbrel"), L"");

    // A FIFO (or anything else that is not a regular file) is no configuration file: looking
    // must not block the start for ever, and the program's own copy is used.
    fs::remove(tmp.path + "/config/Nimbrel/settings.json");
    ASSERT_EQ(mkfifo((tmp.path + "/config/Nimbrel/settings.json").c_str(), 0600), 0);
    fs::create_directories(tmp.path + "/config/Nimbrel/theme.json");
    std::ofstream(tmp.path + "/program/theme.json") << "{}";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);  // a blocked open ends the child instead of the test run
        const bool ok = app.FindConfigFile(L"settings.json", L"Nimbrel") == s2ws(tmp.path + "/program/settings.json") &&
                        app.FindConfigFile(L"theme.json", L"Nimbrel") == s2ws(tmp.path + "/program/theme.json");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    // Without a user data folder only the program folder is searched.
    setenv("XDG_CONFIG_HOME", "/dev/null/none", 1);
    EXPECT_EQ(app.GetUserDataDir(L"Nimbrel"), L"");
    EXPECT_EQ(app.FindConfigFile(L"settings.json", L"Nimbrel"), s2ws(tmp.path + "/program/settings.json"));
    EXPECT_EQ(app.GetResourceDir(), app.GetAppDir());
}


// A background thread's repaint request ends the loop's wait at once: an idle editor sleeps
// instead of polling, and a result from another thread is shown without delay.
TEST(GtkPlatformBackend, RepaintRequestFromAnotherThreadWakesTheWait) {
    GtkPlatformBackend backend;  // the wait is GLib's; no display is needed
    backend.SetNeedsRepaint(false);
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        backend.RequestRepaint();
    });
    const bool woken = WaitForEventsOrTimeout(5000);
    worker.join();
    EXPECT_TRUE(woken);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_TRUE(backend.NeedsRepaint());
}
