// A small program for the hex view's window tests: it shows one document in a HexView in a real
// window, routes the window's input to the view the way the application's frame does, and
// reports the view's state on standard output, one flushed line each. Commands come one per line
// on standard input.
//
// Environment: PROBE_FILE (the document), PROBE_SCHEMA (optional schema), PROBE_SIZE=WxH.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/file.h"
#include "core/text_convert.h"
#include "ui/base_application.h"
#include "ui/cairo_renderer.h"
#include "ui/control.h"
#include "ui/focus_manager.h"
#include "ui/input_key.h"
#include "ui/mouse_manager.h"
#include "ui/scrollbar.h"
#include "ui/tab_state.h"
#include "views/hex_view.h"

#include <gtk/gtk.h>

#include "tests/support/gtk_probe_io.h"

using namespace wqz_nimbrel;
using probe::Say;

namespace {

// Polled on every input pass and routed as key-downs through the focus manager; other keys reach
// the view only as typed characters.
constexpr InputKey kNavKeys[] = {InputKey::Left,   InputKey::Right,    InputKey::Up,   InputKey::Down,
                                 InputKey::PageUp, InputKey::PageDown, InputKey::Home, InputKey::End,
                                 InputKey::Tab,    InputKey::Escape};

// OnStart builds the control tree and opens the document, OnProcessInput forwards window input to
// the view on each pass, the window's paint callback runs Paint, which prints state, and each
// standard-input line goes to Command.
class HexProbe : public BaseApplication {
public:
    void OnStart() override;
    void OnProcessInput() override;
    void Command(const std::string& line);

private:
    void Paint();
    void ReportState();

    // Owns the CairoRenderer; area is its child, sized to the window, and holds the view.
    std::unique_ptr<Control> root;
    std::unique_ptr<Control> area;
    std::unique_ptr<HexView> view;
    std::unique_ptr<File> file;
    // Set once, after at least one paint has finished and the drawing area is mapped, so READY is
    // printed a single time.
    bool ready = false;
    long paints = 0;
    // The last STATE line printed, kept so that an unchanged state is not printed again.
    std::string lastState;
};

void HexProbe::OnStart() {
    WindowConfig config;
    config.title = "Nimbrel Hex View Probe";
    config.x = 0;
    config.y = 0;
    config.width = 1000;
    config.height = 600;
    // A partial value keeps the defaults for the fields it lacks: "800" sets the width to 800 and
    // leaves the height at 600.
    if (const char* size = std::getenv("PROBE_SIZE")) std::sscanf(size, "%dx%d", &config.width, &config.height);
    Window* window = CreateMainWindow(config);
    // Returning here leaves view null, so OnProcessInput does nothing from then on.
    if (!window) return;
    window->externalEventLoop = true;
    root = std::make_unique<Control>(window->GetHandle(), std::make_unique<CairoRenderer>());
    root->SetWindow(window);
    root->SetWindowHooks(window->MakeControlHooks());
    root->SetSize(config.width, config.height);
    area = std::make_unique<Control>(root.get(), 0, 0, config.width, config.height);
    view = std::make_unique<HexView>(area.get());
    view->style.fontName = L"Menlo";
    view->animationManager = &GetAnimationManager();
    // Without these registrations, keys and characters routed by the focus manager and buttons
    // handled by the mouse manager would not reach the view.
    root->GetFocusManager()->RegisterFocusable(view.get());
    root->GetFocusManager()->SetFocus(view.get());
    root->GetMouseManager()->RegisterTarget(view.get());

    file = std::make_unique<File>();
    const char* path = std::getenv("PROBE_FILE");
    // Any result ordered after FileOpenMissing counts as failure; the probe then quits before
    // onPaint is set, so Paint never runs without a file.
    if (!path || file->fileOpen(s2ws(path), 10ull << 20) > FileOpenMissing) {
        Say("NO_FILE");
        Quit();
        return;
    }
    view->SetFile(file.get());
    if (const char* schema = std::getenv("PROBE_SCHEMA")) Say("SCHEMA %d", view->LoadSchemaFromFile(schema) ? 1 : 0);

    window->onPaint = [this] { Paint(); };
    SetNativeWindowHandles(window->GetHandle(), window->GetDrawingAreaHandle());
    // The second callback quits when standard input ends.
    probe::WatchStdin([this](const std::string& line) { Command(line); }, [this] { Quit(); });
}

// The application's input stage: navigation keys, the frame's characters, the mouse buttons,
// the pointer, the wheel (72 content units a notch, turned away from the user scrolls up) and
// the drag auto-scroll.
void HexProbe::OnProcessInput() {
    Window* window = GetMainWindow();
    if (!window || !view) return;
    window->ProcessEvents();
    // Each handler below ORs in whether it changed something, and one repaint request covers the
    // whole pass.
    bool repaint = window->NeedsRepaint();
    FocusManager* focus = root->GetFocusManager();
    MouseManager* mouse = root->GetMouseManager();
    for (InputKey key : kNavKeys)
        if (window->IsKeyPressed(key)) repaint |= focus->RouteKeyDown(key);
    if (!window->IsCtrlDown())
        for (wchar_t c : window->GetInputChars())
            if (c >= 32 && c != 127) repaint |= focus->RouteInputChar(c);
    // Pending characters are consumed even while Ctrl is held, so they are not delivered on a
    // later pass.
    window->ConsumeInputChar();
    const int x = window->GetMouseX(), y = window->GetMouseY();
    const float wheel = window->GetScrollDeltaY();
    if (wheel != 0.0f) {
        // A notch delta of 1.0 becomes -72 content units, while a precise delta of 3.5 is only
        // negated, to -3.5.
        mouse->HandleMouseScroll(x, y, window->IsScrollPrecise() ? -wheel : -wheel * 72.0f, window->IsScrollPrecise());
        repaint = true;
    }
    for (int b = 0; b < kMouseButtonCount; ++b) {
        // A press and a release of the same button within one pass are handled in that order.
        if (window->IsMouseButtonPressed(static_cast<MouseButton>(b))) repaint |= mouse->HandleMouseDown(x, y, b);
        if (window->IsMouseButtonReleased(static_cast<MouseButton>(b))) repaint |= mouse->HandleMouseUp(x, y, b);
    }
    repaint |= mouse->HandleMouseMove(x, y);
    repaint |= view->UpdateDragAutoScroll();
    if (repaint) RequestRepaint();

    if (!ready && paints > 0) {
        auto* drawing = static_cast<GtkWidget*>(window->GetDrawingAreaHandle());
        if (drawing && gtk_widget_get_mapped(drawing)) {
            gint ox = 0, oy = 0;
            gdk_window_get_origin(gtk_widget_get_window(drawing), &ox, &oy);
            // The origin is multiplied by the widget's scale factor so the reported position is in
            // device pixels.
            const int scale = gtk_widget_get_scale_factor(drawing);
            auto* toplevel = static_cast<GtkWidget*>(window->GetHandle());
            ready = true;
            Say("READY xid=0x%lx x=%d y=%d native=%g", probe::XidOf(toplevel),
                ox * scale, oy * scale, double(window->GetNativeScale()));
        }
    }
}

void HexProbe::Paint() {
    Window* window = GetMainWindow();
    // Both controls are resized before every paint, so a window resize reaches the view's layout
    // before it draws.
    root->SetSize(window->GetContentWidth(), window->GetContentHeight());
    area->SetSize(window->GetContentWidth(), window->GetContentHeight());
    // When preparePaint fails, nothing is drawn and paints is not counted, so READY keeps waiting.
    if (!root->preparePaint()) return;
    view->repaint(file.get());
    root->endPaint();
    ++paints;
    ReportState();
}

// Reports the state when it changed since the last report.
void HexProbe::ReportState() {
    TabState tab;
    view->SaveState(tab);
    char line[256];
    std::snprintf(line, sizeof line,
                  "STATE caret=%llu start=%llu size=%llu hex=%d scroll=%lld filesize=%llu drag=%d",
                  static_cast<unsigned long long>(view->GetCaretPos()),
                  static_cast<unsigned long long>(view->GetSelectionStart()),
                  static_cast<unsigned long long>(view->GetSelectionSize()), view->IsHexColumnActive() ? 1 : 0,
                  static_cast<long long>(view->GetScrollbar()->GetScrollPos()),
                  static_cast<unsigned long long>(file->getSize()), tab.dragging ? 1 : 0);
    if (lastState == line) return;
    lastState = line;
    Say("%s", line);
}

void HexProbe::Command(const std::string& line) {
    const size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    if (name == "geometry") {
        // The columns as the view lays them out: the same metrics of the same font.
        const int cw = view->CharWidth();
        // The height of "Wp" takes in ascenders and descenders; a minimum of 1 avoids a zero line
        // height.
        const int lh = std::max(1, area->GetTextHeight(L"Wp", view->style.fontName, view->style.fontSize));
        const int offsetWidth = area->GetTextWidth(L"0x00000000", view->style.fontName, view->style.fontSize, false);
        // Left margin 8, the width of an eight-digit offset, then a 16-pixel gap; the text column
        // begins 47 character widths (16 bytes as "xx " less the last space) and 16 pixels further
        // on, e.g. cw=7 and offset width 70 give hexX 94 and textX 439.
        const int hexX = 8 + offsetWidth + 16;
        Say("GEOMETRY cw=%d lh=%d hexX=%d textX=%d margin=8", cw, lh, hexX, hexX + 47 * cw + 16);
    } else if (name == "bytes") {
        unsigned long long offset = 0, count = 0;
        // Missing arguments stay 0, so a bare "bytes" replies with an empty BYTES line.
        std::sscanf(arg.c_str(), "%llu %llu", &offset, &count);
        std::string hex;
        for (unsigned long long i = 0; i < count; ++i) {
            uint8_t b = 0;
            char buf[3];
            // The reply stops at the first byte that cannot be read, so it can hold fewer than
            // count bytes.
            if (!file->getByte(offset + i, b)) break;
            std::snprintf(buf, sizeof buf, "%02x", b);
            hex += buf;
        }
        Say("BYTES %s", hex.c_str());
    } else if (name == "png") {
        // The root's renderer is the CairoRenderer installed in OnStart.
        auto* renderer = static_cast<CairoRenderer*>(root->GetRenderer());
        Say("PNG %d", renderer->WriteToPng(arg) ? 1 : 0);
    } else if (name == "quit") {
        Quit();
    } else {
        Say("UNKNOWN %s", line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    HexProbe app;
    // Without a display the probe exits with status 2 before any window exists.
    if (!app.Initialize(argc, argv)) {
        Say("NO_DISPLAY");
        return 2;
    }
    const int result = app.Run();
    Say("EXIT %d", result);
    return result;
}
