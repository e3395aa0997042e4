// A small program for the window tests: it opens a Window with a root Control (drawing through
// the Cairo renderer) on the real frame loop and prints, one line each, the input its view gets.
// Commands come one per line on standard input. Everything it prints is flushed at once, so a
// test can wait for a line.
//
// Environment: PROBE_SIZE=WxH (content units, default 400x300), PROBE_CONTENT_SCALE=f.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "tests/support/gtk_probe_app.h"
#include "tests/support/gtk_probe_io.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/focusable.h"
#include "ui/framework/mouse_manager.h"
#include "ui/framework/mouse_target.h"
#include "ui/gtk/gtk_platform_backend.h"
#include "ui/window/clipboard.h"
#include "ui/window/platform_dialogs.h"

using namespace wqz_nimbrel;
using probe::Say;

namespace {

// Builds lowercase hex with two digits per byte, so {0x41, 0x00} gives "4100"; with n of zero the
// loop never reads bytes and the result is empty.
std::string Hex(const uint8_t* bytes, size_t n) {
    std::string out;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        out += buf;
    }
    return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    // Takes two characters at a time, so a trailing odd character is dropped ("41004" gives {0x41,
    // 0x00}); a pair with no leading hex digit makes std::stoul throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The one view of the probe: takes the keyboard focus and all of the window's mouse input.
class ProbeView : public IFocusable, public IMouseTarget {
public:
    void SetFocus(bool f) override { focused = f; }
    bool HasFocus() const override { return focused; }
    bool CanFocus() const override { return true; }
    int GetFocusOrder() const override { return 0; }
    // Claiming every point lets this single view take all input without any layout.
    bool HitTest(int, int) const override { return true; }
    // Each key, character, button and wheel handler prints one line and returns true, marking the
    // input as handled.
    bool OnKeyDown(InputKey key) override { return Print("KEYDOWN %d", int(key)); }
    bool OnKeyUp(InputKey key) override { return Print("KEYUP %d", int(key)); }
    bool OnInputChar(wchar_t c) override { return Print("CHAR U+%04X", unsigned(c)); }
    bool OnMouseDown(int x, int y, int b) override { return Print("MOUSEDOWN %d %d %d", x, y, b); }
    bool OnMouseUp(int x, int y, int b) override { return Print("MOUSEUP %d %d %d", x, y, b); }
    // Moves are not handled and print nothing, so pointer motion adds no lines for a test to skip.
    bool OnMouseMove(int, int) override { return false; }
    bool MouseHitTest(int, int) const override { return true; }
    bool CanReceiveMouse() const override { return true; }
    Control* GetMouseParentControl() const override { return nullptr; }
    // The second argument is ignored; %g prints a delta of 1.5 as "1.5" and -1 as "-1".
    bool OnMouseScroll(float delta, bool) override { return Print("WHEEL %g", delta); }
    bool OnMouseHScroll(float delta) override { return Print("HWHEEL %g", delta); }

private:
    // Lets a handler print and report the input as handled in one expression.
    template <typename... A>
    bool Print(const char* format, A... args) {
        Say(format, args...);
        return true;
    }
    bool focused = false;
};

class WindowProbe : public probe::ProbeApp {
public:
    WindowProbe() : ProbeApp("Nimbrel Probe", 400, 300) {}
    void OnShutdown() override { Say("SHUTDOWN"); }

protected:
    bool OnProbeStart(Window& window) override;
    void OnProbeInput(Window& window) override;
    void OnProbePaint() override;
    bool OnCommand(const std::string& name, const std::string& arg) override;

private:
    void ReportDialog();

    ProbeView view;
    // Stays false until the "allow_close" command, so every close request before it is refused.
    bool allowClose = false;
    // Starts as opaque red; the "fill" command replaces it with a colour converted from RRGGBB.
    uint32_t fillColour = 0xFF0000FF;  // red (0xAABBGGRR)
    // Counts input passes; "stats" reports it next to the paint and refresh counts.
    long frames = 0;
    // Monotonic time in microseconds; "stats" turns the difference into seconds by dividing by
    // 1e6.
    gint64 statsStart = 0;
};

bool WindowProbe::OnProbeStart(Window& window) {
    // The view is registered and focused, and then registered for the mouse; with Root as the
    // window's event handler, key and mouse input end in its handlers.
    Root().GetFocusManager()->RegisterFocusable(&view);
    Root().GetFocusManager()->SetFocus(&view);
    Root().GetMouseManager()->RegisterTarget(&view);
    window.eventHandler = &Root();
    window.onCloseRequest = [this] {
        // The decision is printed before it is returned, so a test also sees a refused close.
        Say("CLOSE_REQUEST %s", allowClose ? "accepted" : "refused");
        return allowClose;
    };
    statsStart = g_get_monotonic_time();
    return true;
}

void WindowProbe::OnProbeInput(Window& window) {
    ++frames;
    // Prints only for passes that carry characters: how many, and the last one in U+ form.
    if (!window.GetInputChars().empty())
        Say("FRAMECHARS %zu last=U+%04X", window.GetInputChars().size(), unsigned(window.GetLastInputChar()));
}

void WindowProbe::OnProbePaint() {
    // The first rectangle follows "fill"; the blue one never changes, giving a test one pixel that
    // should change and one that should not.
    Root().DrawRect(fillColour, 10, 10, 100, 50);
    Root().DrawRect(0xFFFF0000, 150, 20, 40, 40);  // blue
}

// Once the dialog is on screen, tells the test where it is, where its buttons are (device
// pixels of the root window) and what its text says.
void WindowProbe::ReportDialog() {
    // Polls every 20 ms: G_SOURCE_CONTINUE keeps waiting until a mapped message dialog exists, and
    // G_SOURCE_REMOVE stops after one report; the captureless lambda converts to a plain
    // GSourceFunc through the unary plus.
    g_timeout_add(20, +[](gpointer) -> gboolean {
        GList* toplevels = gtk_window_list_toplevels();
        GtkWidget* dialog = nullptr;
        for (GList* l = toplevels; l; l = l->next) {
            // When several mapped message dialogs exist, the last one in the list is reported.
            if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) dialog = GTK_WIDGET(l->data);
        }
        g_list_free(toplevels);
        if (!dialog) return G_SOURCE_CONTINUE;
        GdkWindow* gdkWindow = gtk_widget_get_window(dialog);
        const int scale = gtk_widget_get_scale_factor(dialog);
        gint ox = 0, oy = 0;
        gdk_window_get_origin(gdkWindow, &ox, &oy);
        gchar* text = nullptr;
        gchar* secondary = nullptr;
        // String properties come back as copies, freed with g_free once they are printed.
        g_object_get(G_OBJECT(dialog), "text", &text, "secondary-text", &secondary, nullptr);
        Say("DIALOG xid=0x%lx title=%s text=%s secondary=%s modal=%d", probe::XidOf(gdkWindow),
            gtk_window_get_title(GTK_WINDOW(dialog)), text ? text : "", secondary ? secondary : "",
            gtk_window_get_modal(GTK_WINDOW(dialog)));
        g_free(text);
        g_free(secondary);
        // Response ids are tried from 0 up until one has no button, so three buttons with ids 0, 1
        // and 2 give BUTTON 0 to 2, and id 3 ends the loop.
        for (int i = 0;; ++i) {
            GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), i);
            if (!button) break;
            gint bx = 0, by = 0;
            gtk_widget_translate_coordinates(button, dialog, 0, 0, &bx, &by);
            // The centre is window origin plus the offset within the dialog plus half the size,
            // times the scale: origin 100, offset 20 and width 60 at scale 2 give (100 + 20 + 30)
            // * 2 = 300.
            Say("BUTTON %d x=%d y=%d label=%s", i, (ox + bx + gtk_widget_get_allocated_width(button) / 2) * scale,
                (oy + by + gtk_widget_get_allocated_height(button) / 2) * scale,
                gtk_button_get_label(GTK_BUTTON(button)));
        }
        return G_SOURCE_REMOVE;
    }, nullptr);
}

// Each known command prints one reply line and returns true; an unknown name returns false.
bool WindowProbe::OnCommand(const std::string& name, const std::string& arg) {
    if (name == "allow_close") {
        allowClose = true;
        Say("OK");
    } else if (name == "fill") {
        const uint32_t rgb = uint32_t(std::stoul(arg, nullptr, 16));
        // Swaps red and blue and forces full alpha: "00ff80" gives 0x800000 | 0xFF00 | 0x00 |
        // 0xFF000000 = 0xFF80FF00.
        fillColour = 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
        RequestRepaint();
        Say("OK");
    } else if (name == "copy") {
        const std::vector<uint8_t> bytes = FromHex(arg);
        clipboard_set_data(bytes.data(), bytes.size());
        Say("COPIED %zu", bytes.size());
    } else if (name == "paste") {
        uint8_t* out = nullptr;
        // The buffer comes back for std::free; an empty clipboard prints "PASTE " with nothing
        // after it.
        const size_t n = clipboard_get_data(&out);
        Say("PASTE %s", Hex(out, n).c_str());
        std::free(out);
    } else if (name == "pastetext") {
        char* out = nullptr;
        const size_t n = clipboard_get_text(&out);
        // A null result prints an empty text after the length.
        Say("PASTETEXT %zu %s", n, out ? out : "");
        std::free(out);
    } else if (name == "choice") {
        // The timer is armed first because ShowChoice returns only with the answer, and the report
        // has to come while the dialog is showing.
        ReportDialog();
        // The %s, %n and markup are there so a test can compare the DIALOG line against these
        // exact texts.
        const int result = PlatformDialogs::ShowChoice("Nimbrel %s", "Save <b>data%n.bin</b>?",
                                                       {"Save", "Don't Save", "_Cancel"});
        Say("CHOICE %d", result);
    } else if (name == "animate") {
        GetAnimationManager().Animate(std::strtof(arg.c_str(), nullptr), nullptr, nullptr);
        Say("OK");
    } else if (name == "stats") {
        // Seconds since OnProbeStart, to divide the frame, paint and refresh counts by.
        const double seconds = double(g_get_monotonic_time() - statsStart) / 1e6;
        auto* backend = static_cast<GtkPlatformBackend*>(GetBackend());
        Say("STATS frames=%ld paints=%ld refreshes=%ld seconds=%.3f", frames, Paints(), backend->GetRefreshCount(),
            seconds);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    WindowProbe app;
    return probe::RunProbe(app, argc, argv);
}
