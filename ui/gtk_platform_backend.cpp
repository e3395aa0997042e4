/*
 * Implements the platform backend on GLib's default main context. The frame loop gets four hooks:
 * drain pending events, report a close request of the main window, repaint, and block for input
 * with a timeout. Initialize opens GTK once and then installs the GTK clipboard and dialog
 * services. Quit and RequestRepaint wake a blocked wait. A file-level pointer to the live instance
 * lets the static accelerator hook reach the backend's table.
 */
#include "ui/gtk_platform_backend.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "core/log.h"
#include "core/text_convert.h"
#include "ui/folders.h"
#include "ui/gtk_services.h"
#include "ui/window.h"

namespace wqz_nimbrel {

namespace {

// Bounds one drain, so a steady stream of events cannot keep the frame from running.
constexpr int kMaxEventsPerDrain = 1000;
GtkPlatformBackend* s_instance = nullptr;

}  // namespace

void DrainPendingEvents() {
    for (int i = 0; i < kMaxEventsPerDrain && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

bool WaitForEventsOrTimeout(int ms) {
    // A one-shot timeout bounds the blocking iteration; any event or source ends it earlier.
    bool timedOut = false;
    // Waits below 1 ms are raised to 1. The lambda captures nothing, so unary + turns it into a
    // plain callback; it sets the flag and removes its own source.
    const guint timer = g_timeout_add(static_cast<guint>(std::max(1, ms)), +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &timedOut);
    g_main_context_iteration(nullptr, TRUE);
    // When something else ended the wait, the timer is still pending and must be removed;
    // otherwise it would fire later and write to this function's finished local flag. True means
    // the wait ended before the timeout.
    if (!timedOut) g_source_remove(timer);
    return !timedOut;
}

std::unique_ptr<PlatformBackend> PlatformBackend::Create() { return std::make_unique<GtkPlatformBackend>(); }

GtkPlatformBackend::GtkPlatformBackend()
    : loop(FrameLoopHooks{[this] { return DrainEvents(); },
                          [this] { return mainWindow && mainWindow->IsCloseRequested(); },
                          [this] { RefreshMainWindow(); }, [this](int ms) { WaitForInput(ms); }}),
      appDir(s2ws(ProgramFolder())) {
    // Only one instance is reachable from TranslateAccelerator: a later backend replaces the
    // pointer, and the destructor clears it only while it still points here.
    s_instance = this;
}

GtkPlatformBackend::~GtkPlatformBackend() {
    initialized = false;
    if (s_instance == this) s_instance = nullptr;
}

bool GtkPlatformBackend::Initialize() {
    if (initialized) return true;
    if (!gtk_init_check(nullptr, nullptr)) {
        nimbrel::Log("[GtkPlatformBackend] Cannot open the display");
        return false;
    }
    SetClipboardBackend(MakeGtkClipboardBackend());
    PlatformDialogs::SetProvider(MakeGtkDialogProvider());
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
    GtkPlatformBackend* self = s_instance;
    // Only keys aimed at the main window reach the table; no backend, an unset table or no main
    // handle leaves the key unhandled.
    if (!self || !self->acceleratorTable || !*self->acceleratorTable || !self->mainWindowHandle ||
        window != self->mainWindowHandle)
        return false;
    return (*self->acceleratorTable)(key);
}

bool GtkPlatformBackend::DrainEvents() {
    // Before Initialize or after Shutdown there is no GTK context to drain.
    if (!initialized) return true;
    DrainPendingEvents();
    // A resize, a scale change or an invalidated control shows up as the window's own flag.
    if (mainWindow && mainWindow->NeedsRepaint()) loop.RequestRepaint();
    return true;
}

void GtkPlatformBackend::RefreshMainWindow() {
    ++refreshCount;
    // A main window refreshes itself; without one, only the drawing area passed to
    // SetNativeWindowHandles is queued for a redraw, and only once GTK is up.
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
