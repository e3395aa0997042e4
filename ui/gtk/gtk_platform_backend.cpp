#include "ui/gtk/gtk_platform_backend.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "core/log.h"
#include "core/text_convert.h"
#include "ui/window/folders.h"
#include "ui/gtk/gtk_services.h"
#include "ui/gtk/window.h"

namespace wqz_nimbrel {

namespace {

constexpr int kMaxEventsPerDrain = 1000;

}  // namespace

void DrainPendingEvents() {
    for (int i = 0; i < kMaxEventsPerDrain && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

bool WaitForEventsOrTimeout(int ms) {
    // A one-shot timeout bounds the blocking iteration; any event or source ends it earlier.
    bool timedOut = false;
    const guint timer = g_timeout_add(static_cast<guint>(std::max(1, ms)), +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &timedOut);
    g_main_context_iteration(nullptr, TRUE);
    if (!timedOut) g_source_remove(timer);
    return !timedOut;
}

std::unique_ptr<PlatformBackend> PlatformBackend::Create() { return std::make_unique<GtkPlatformBackend>(); }

GtkPlatformBackend::GtkPlatformBackend()
    : loop(FrameLoopHooks{[this] { return DrainEvents(); },
                          [this] { return mainWindow && mainWindow->IsCloseRequested(); },
                          [this] { RefreshMainWindow(); }, [this](int ms) { WaitForInput(ms); }}),
      appDir(s2ws(ProgramFolder())) {}

GtkPlatformBackend::~GtkPlatformBackend() {
    // The dialogs stay process-wide; they must not ask this backend for an owner any more.
    if (initialized) PlatformDialogs::SetProvider(MakeGtkDialogProvider(nullptr));
    initialized = false;
}

bool GtkPlatformBackend::Initialize() {
    if (initialized) return true;
    // Frames are drawn into image surfaces and copied; OpenGL is never used. Without this GDK
    // sets up GLX to pick its visuals, which loads the GL driver (about 50 MB resident with a
    // software one). A value the user set stays.
    g_setenv("GDK_GL", "disable", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
        nimbrel::Log("[GtkPlatformBackend] Cannot open the display");
        return false;
    }
    SetClipboardBackend(MakeGtkClipboardBackend());
    PlatformDialogs::SetProvider(MakeGtkDialogProvider([this] { return mainWindow; }));
    initialized = true;
    return true;
}

void GtkPlatformBackend::Shutdown() { initialized = false; }

int GtkPlatformBackend::RunEventLoop(std::function<void(bool&)> frame) { return loop.Run(frame); }

void GtkPlatformBackend::Quit() {
    loop.Quit();
    // End a wait in progress at once.
    if (initialized) g_main_context_wakeup(nullptr);
}

void GtkPlatformBackend::RequestRepaint() {
    loop.RequestRepaint();
    // The default context exists before GTK is opened; waking it is safe from any thread.
    g_main_context_wakeup(nullptr);
}

void GtkPlatformBackend::SetNativeWindowHandles(NativeWindowHandle main, NativeWindowHandle area) {
    mainWindowHandle = main;
    drawingAreaHandle = area;
}

bool GtkPlatformBackend::TranslateAccelerator(NativeWindowHandle window, const AcceleratorKey& key) {
    if (!acceleratorTable || !*acceleratorTable || !mainWindowHandle || window != mainWindowHandle) return false;
    return (*acceleratorTable)(key);
}

bool GtkPlatformBackend::DrainEvents() {
    if (!initialized) return true;
    DrainPendingEvents();
    // A resize, a scale change or an invalidated control shows up as the window's own flag.
    if (mainWindow && mainWindow->NeedsRepaint()) loop.RequestRepaint();
    return true;
}

void GtkPlatformBackend::RefreshMainWindow() {
    ++refreshCount;
    if (mainWindow) {
        mainWindow->Refresh();
    } else if (drawingAreaHandle && initialized) {
        gtk_widget_queue_draw(static_cast<GtkWidget*>(drawingAreaHandle));
    }
}

void GtkPlatformBackend::WaitForInput(int ms) {
    if (initialized) WaitForEventsOrTimeout(ms);
}

}  // namespace wqz_nimbrel
