/*
 * Line-based input and output for the probes. Say prints one formatted line and flushes it at
 * once. WatchStdin hands each line of standard input to a callback from the GLib main loop and
 * calls the end callback once, when input ends. XidOf gives the X window id of a widget or a GDK
 * window.
 */
#include "tests/support/gtk_probe_io.h"

#include <gtk/gtk.h>

#include <cstdarg>
#include <cstdio>

// From gdk/gdkx.h, whose Xlib headers define names (None, Window) that clash with ours.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace probe {

namespace {
struct StdinWatch {
    std::function<void(const std::string&)> onLine;
    std::function<void()> onEnd;
};

gboolean OnStdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
    auto* watch = static_cast<StdinWatch*>(data);
    gchar* line = nullptr;
    gsize length = 0;
    // Hang-up, an error, end of file or a failed read all end the watch the same way.
    if (!(condition & G_IO_IN) ||
        g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL || !line) {
        // The end callback is moved out before the watch is deleted so it can still run, and it
        // runs last because it may end the main loop.
        auto onEnd = std::move(watch->onEnd);
        delete watch;
        if (onEnd) onEnd();
        return G_SOURCE_REMOVE;
    }
    std::string command(line);
    g_free(line);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
    watch->onLine(command);
    return G_SOURCE_CONTINUE;
}
}  // namespace

void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    // Standard output is block-buffered when it is a pipe; without this flush a waiting test would
    // not see the line.
    std::fflush(stdout);
}

void WatchStdin(std::function<void(const std::string&)> onLine, std::function<void()> onEnd) {
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnStdin,
                   new StdinWatch{std::move(onLine), std::move(onEnd)});
    // The watch holds its own reference to the channel, so dropping this one keeps the channel
    // alive for as long as the watch runs.
    g_io_channel_unref(in);
}

unsigned long XidOf(GtkWidget* widget) { return gdk_x11_window_get_xid(gtk_widget_get_window(widget)); }

unsigned long XidOf(GdkWindow* window) { return gdk_x11_window_get_xid(window); }

}  // namespace probe
