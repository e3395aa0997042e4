// Line protocol of the GUI probe programs: commands arrive on standard input, one per line;
// answers and events go to standard output, one flushed line each.
#pragma once

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkWindow GdkWindow;

namespace probe {

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Calls onLine for each line of standard input (without its line break), from the GTK main
// loop, and onEnd once when the input ends or fails.
void WatchStdin(std::function<void(const std::string&)> onLine, std::function<void()> onEnd);

// The X window id of a realised widget's window.
unsigned long XidOf(GtkWidget* widget);
unsigned long XidOf(GdkWindow* window);

}  // namespace probe
