/*
 * Runs a probe window: OnStart creates it, attaches a root control drawing through Cairo, sends
 * paints to Paint, counts key events in a GDK hook and then starts reading commands from standard
 * input. In each frame OnProcessInput processes the window's events, lets the probe act, asks for
 * a repaint when one is needed and consumes typed characters. It then copies the input state into
 * seen and tries to announce READY. Command answers the base commands from that copy and hands any
 * other command to OnCommand.
 */
#include "tests/support/gtk_probe_app.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/gtk_probe_io.h"
#include "ui/cairo/cairo_renderer.h"
#include "ui/gtk/root_control.h"

using namespace wqz_nimbrel;

namespace probe {

ProbeApp::ProbeApp(const std::string& title, int width, int height) {
    config.title = title;
    config.x = 0;
    config.y = 0;
    config.width = width;
    config.height = height;
    // sscanf writes only the fields it parsed, so "800" changes the width and keeps the height,
    // and a malformed value changes neither.
    if (const char* size = std::getenv("PROBE_SIZE")) std::sscanf(size, "%dx%d", &config.width, &config.height);
    // An unparsable value gives strtof's 0.
    if (const char* scale = std::getenv("PROBE_CONTENT_SCALE")) config.contentScale = std::strtof(scale, nullptr);
}

void ProbeApp::OnStart() {
    Window* window = CreateMainWindow(config);
    if (!window) return;
    window->externalEventLoop = true;
    root = AttachRootControl(*window, std::make_unique<CairoRenderer>());
    window->onPaint = [this] { Paint(); };
    SetNativeWindowHandles(window->GetHandle(), window->GetDrawingAreaHandle());
    // Counts key events on their way in, so a test can tell when a frame has taken its keys in
    // (also keys without a code, and those an accelerator took).
    gdk_event_handler_set(
        +[](GdkEvent* event, gpointer self) {
            // This hook replaces GTK's own dispatch, so gtk_main_do_event must still be called or
            // no widget would receive any event.
            if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) ++static_cast<ProbeApp*>(self)->keyEvents;
            gtk_main_do_event(event);
        },
        this, nullptr);
    if (!OnProbeStart(*window)) return;
    // When standard input closes, the probe quits, so a test ends it by closing the pipe.
    WatchStdin([this](const std::string& line) { Command(line); }, [this] { Quit(); });
}

void ProbeApp::OnProcessInput() {
    Window* window = GetMainWindow();
    if (!window) return;
    window->ProcessEvents();
    OnProbeInput(*window);
    // The probe's input runs before this check so that whatever it changes is repainted in this
    // frame.
    if (window->NeedsRepaint()) RequestRepaint();
    window->ConsumeInputChar();
    // The snapshot comes after all of the frame's handling, so "input" answers with the state the
    // frame actually acted on.
    RecordFrameInput(*window);
    // ReportReady can decline frame after frame; it sets ready only once it has spoken, so READY
    // is said exactly once.
    if (!ready) ReportReady();
}

void ProbeApp::RecordFrameInput(Window& window) {
    seen.x = window.GetMouseX();
    seen.y = window.GetMouseY();
    seen.buttons = 0;
    for (int b = 0; b < kMouseButtonCount; ++b)
        if (window.IsMouseButtonDown(static_cast<MouseButton>(b))) seen.buttons |= 1u << b;
    seen.shift = window.IsShiftDown();
    seen.ctrl = window.IsCtrlDown();
    seen.alt = window.IsAltDown();
    seen.focus = gtk_window_is_active(GTK_WINDOW(window.GetHandle()));
    seen.keys = keyEvents;
    ++seen.frames;
}

void ProbeApp::Paint() {
    Window* window = GetMainWindow();
    root->SetSize(window->GetContentWidth(), window->GetContentHeight());
    // A frame that cannot begin painting is skipped without being counted in paints.
    if (!root->preparePaint()) return;
    OnProbePaint();
    root->endPaint();
    ++paints;
}

void ProbeApp::ReportReady() {
    Window* window = GetMainWindow();
    auto* area = static_cast<GtkWidget*>(window->GetDrawingAreaHandle());
    // Returning before ready is set makes the next frame try again.
    if (!area || !gtk_widget_get_mapped(area) || paints == 0) return;
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(area), &x, &y);
    const int scale = gtk_widget_get_scale_factor(area);
    auto* toplevel = static_cast<GtkWidget*>(window->GetHandle());
    ready = true;
    // The origin comes in logical units and is multiplied by the scale factor into device pixels,
    // the units screenshots use: origin (100, 50) at scale 2 is said as x=200 y=100.
    Say("READY xid=0x%lx x=%d y=%d scale=%g native=%g w=%d h=%d", XidOf(toplevel), x * scale, y * scale,
        double(window->GetScaleFactor()), double(window->GetNativeScale()), window->GetContentWidth(),
        window->GetContentHeight());
}

void ProbeApp::Command(const std::string& line) {
    // Only the first space separates: "png /tmp/a b.png" gives name "png" and argument "/tmp/a
    // b.png", and a line with no space gives an empty argument.
    const size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    if (name == "ping") {
        Say("PONG");
    } else if (name == "quit") {
        Quit();
    } else if (name == "input") {
        Say("INPUT x=%d y=%d buttons=%u shift=%d ctrl=%d alt=%d focus=%d keys=%ld frames=%ld", seen.x, seen.y,
            seen.buttons, seen.shift, seen.ctrl, seen.alt, seen.focus, seen.keys, seen.frames);
    } else if (name == "png") {
        // OnStart attached a CairoRenderer, which is what this cast relies on.
        auto* renderer = static_cast<CairoRenderer*>(root->GetRenderer());
        Say("PNG %d", renderer->WriteToPng(arg) ? 1 : 0);
    } else if (!OnCommand(name, arg)) {
        Say("UNKNOWN %s", line.c_str());
    }
}

int RunProbe(ProbeApp& app, int argc, char** argv) {
    if (!app.Initialize(argc, argv)) {
        Say("NO_DISPLAY");
        // Exit code 2 lets a test tell a missing display apart from a failed run.
        return 2;
    }
    const int result = app.Run();
    Say("EXIT %d", result);
    return result;
}

}  // namespace probe
