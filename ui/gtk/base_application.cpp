/*
 * Implements the application base: construction takes a platform backend, Initialize opens it, and
 * Run installs the single-instance and animation callbacks, calls OnStart, hands ProcessFrame to
 * the backend's event loop and calls OnShutdown once the loop returns. Each frame polls the
 * socket, advances animations and runs the hooks in a fixed order. Windows are created through
 * MakeWindowLinks, so each one reaches the same window register, main window query and accelerator
 * check. The backend is told which window is the main one whenever that changes, and is cleared of
 * it before the window is destroyed.
 */
#include "ui/gtk/base_application.h"

#include <clocale>

#include "core/log.h"
#include "core/store_file.h"
#include "core/text_convert.h"
#include "ui/window/folders.h"

namespace wqz_nimbrel {

BaseApplication::BaseApplication() : BaseApplication(PlatformBackend::Create()) {}

BaseApplication::BaseApplication(std::unique_ptr<PlatformBackend> backend) : backend(std::move(backend)) {}

// Members are destroyed in reverse order of declaration, but this clears the windows first, while
// the backend still exists. It also detaches the main window from the backend before resetting it.
BaseApplication::~BaseApplication() {
    if (backend) backend->Shutdown();
    // Windows go before the backend, which must not keep a pointer to the main window.
    windows.clear();
    if (mainWindow) {
        if (backend) backend->SetMainWindow(nullptr);
        mainWindow.reset();
    }
}

bool BaseApplication::Initialize(int, char**) {
    if (initialized) return true;
    // An empty locale name takes the locale from the environment.
    std::setlocale(LC_ALL, "");
    // Numbers are read and written in one format whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!backend || !backend->Initialize()) return false;
    initialized = true;
    return true;
}

int BaseApplication::Run() {
    if (!initialized) return -1;
    // Bit 0 of the flags from the sending instance asks for the main window to be brought to the
    // front. Each path reaches the virtual hook before the plain handler.
    ipc->messageCallback = [this](const std::string& path, uint8_t flags) {
        OnFilePathReceived(path);
        if (filePathHandler) filePathHandler(path);
        if (flags & 1) OnActivateRequested();
        RequestRepaint();
    };
    // The handler is installed before listening starts.
    running = true;
    if (ipcServer) ipc->StartListening();
    animationManager.onFirstStarted = [this] {
        if (!backend) return;
        // While anything animates, the loop waits at most 16 ms between frames.
        backend->SetMaxWaitInterval(0.016);
        backend->RequestRepaint();
    };
    animationManager.onAllFinished = [this] {
        // Replaces the 16 ms bound once no animation remains.
        if (backend) backend->SetMaxWaitInterval(-1.0);
    };

    OnStart();

    int result = 0;
    // The flag is set only by a failed CreateMainWindow and is cleared by a later success. Without
    // an OnStart call to it, the loop still runs.
    if (mainWindowFailed && !mainWindow) {
        // Running on without a window would leave an invisible process behind.
        nimbrel::Log("[BaseApplication] The main window could not be created; exiting");
        result = 1;
    } else if (backend) {
        result = backend->RunEventLoop([this](bool& needsRepaint) { ProcessFrame(needsRepaint); });
    }
    running = false;

    // Keeps OnShutdown to a single call even if Run is entered again.
    if (!shutdownDone) {
        shutdownDone = true;
        OnShutdown();
    }
    // Released after OnShutdown, so a new instance cannot take over the socket while shutdown
    // hooks still run.
    ReleaseSingleInstance();
    return result;
}

bool BaseApplication::ReleaseSingleInstance() {
    if (!ipcServer) return false;
    ipc->Shutdown();
    ipcServer = false;
    return true;
}

void BaseApplication::Quit() {
    running = false;
    if (backend) backend->Quit();
}

void BaseApplication::OnActivateRequested() {
    if (mainWindow) mainWindow->Activate();
}

void BaseApplication::ProcessFrame(bool& needsRepaint) {
    if (ipcServer) ipc->Poll();
    // A running animation forces this frame to be rendered even if nothing else asked.
    if (animationManager.HasAnimations()) {
        animationManager.Update();
        needsRepaint = true;
    }
    OnFrameBegin();
    OnProcessInput();
    OnUpdate();
    // Only repaint frames render; the other hooks run on every frame.
    if (needsRepaint) OnRender();
    OnFrameEnd();
    // Asks for the next frame now, so animations keep advancing without new input.
    if (animationManager.HasAnimations() && backend) backend->RequestRepaint();
}

// True only while this object, the backend and its loop all report running.
bool BaseApplication::IsRunning() const { return running && backend && backend->IsRunning(); }

void BaseApplication::RequestRepaint() {
    if (backend) backend->RequestRepaint();
}

bool BaseApplication::NeedsRepaint() const { return backend && backend->NeedsRepaint(); }

void BaseApplication::SetNeedsRepaint(bool value) {
    if (backend) backend->SetNeedsRepaint(value);
}

std::wstring BaseApplication::GetAppDir() const { return backend ? backend->GetAppDir() : std::wstring(); }

std::wstring BaseApplication::GetResourceDir() const { return GetAppDir(); }

// Round-trips through UTF-8, because UserDataFolder takes and returns narrow strings.
std::wstring BaseApplication::GetUserDataDir(const std::wstring& appName) const {
    return s2ws(UserDataFolder(ws2s(appName)));
}

std::wstring BaseApplication::FindConfigFile(const std::wstring& fileName, const std::wstring& appName) const {
    std::vector<std::wstring> folders;
    const std::wstring resourceDir = GetResourceDir();
    const std::wstring appDir = GetAppDir();
    if (!resourceDir.empty()) folders.push_back(resourceDir);
    // GetResourceDir currently returns GetAppDir, so this push is skipped and the folder is
    // searched only once.
    if (!appDir.empty() && appDir != resourceDir) folders.push_back(appDir);
    const std::wstring userDir = GetUserDataDir(appName);
    if (!userDir.empty()) folders.push_back(userDir);

    std::wstring found;
    // Each match overwrites the previous one, so the last folder wins. For example, with the file
    // in both the program folder and the user folder, the user folder's path is returned.
    for (const auto& folder : folders) {
        const std::wstring candidate = folder + L"/" + fileName;
        // Only a regular file counts, opened without blocking: a FIFO here once hung the start.
        if (opensAsRegularFile(ws2s(candidate))) found = candidate;
    }
    return found;
}

void BaseApplication::SetNativeWindowHandles(NativeWindowHandle main, NativeWindowHandle area) {
    if (backend) backend->SetNativeWindowHandles(main, area);
}

NativeWindowHandle BaseApplication::GetMainWindowHandle() const {
    return backend ? backend->GetMainWindowHandle() : nullptr;
}

NativeWindowHandle BaseApplication::GetDrawingAreaHandle() const {
    return backend ? backend->GetDrawingAreaHandle() : nullptr;
}

void BaseApplication::SetAcceleratorTable(const AcceleratorTable* table) {
    if (backend) backend->SetAcceleratorTable(table);
}

WindowLinks BaseApplication::MakeWindowLinks() {
    WindowLinks links;
    links.windows = &windowManager;
    links.mainWindow = [this] { return backend ? backend->GetMainWindow() : nullptr; };
    links.accelerator = [this](NativeWindowHandle window, const AcceleratorKey& key) {
        return backend && backend->TranslateAccelerator(window, key);
    };
    return links;
}

Window* BaseApplication::CreateMainWindow(const WindowConfig& config) {
    // A second call returns the existing window and ignores the new config.
    if (mainWindow) return mainWindow.get();
    auto window = std::make_unique<Window>(MakeWindowLinks());
    if (!window->Create(config)) {
        // Run reads this flag to exit with 1 instead of looping without a window.
        mainWindowFailed = true;
        return nullptr;
    }
    mainWindow = std::move(window);
    mainWindowFailed = false;
    // The backend uses the main window for its close check, refresh and dialog owner.
    if (backend) backend->SetMainWindow(mainWindow.get());
    return mainWindow.get();
}

Window* BaseApplication::CreateWindow(const WindowConfig& config) {
    auto window = std::make_unique<Window>(MakeWindowLinks());
    if (!window->Create(config)) return nullptr;
    windows.push_back(std::move(window));
    return windows.back().get();
}

void BaseApplication::DestroyWindow(Window* window) {
    if (!window) return;
    // The backend's pointer is cleared before the reset, so it never holds a destroyed window.
    if (window == mainWindow.get()) {
        mainWindow->Close();
        if (backend) backend->SetMainWindow(nullptr);
        mainWindow.reset();
        return;
    }
    // A pointer this object does not own is ignored. Close runs before erase, which destroys the
    // window.
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->get() == window) {
            window->Close();
            windows.erase(it);
            return;
        }
    }
}

bool BaseApplication::TryBecomeServer() {
    // Uses whichever socket is in use, the own one or an adopted one.
    ipcServer = ipc->TryBecomeServer();
    return ipcServer;
}

bool BaseApplication::SendFilePath(const std::string& utf8Path, uint8_t flags) {
    return ipc->SendFilePath(utf8Path, flags);
}

void BaseApplication::AdoptIpcServer(IpcManager& server) {
    ipc = &server;
    // The server state is copied from the adopted socket rather than decided again.
    ipcServer = server.IsServer();
}

void BaseApplication::PollIpc() {
    if (ipcServer) ipc->Poll();
}

}  // namespace wqz_nimbrel
