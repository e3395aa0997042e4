// The GTK implementations of the clipboard and dialog services, which the backend installs once
// GTK is up, and the two steps of every event loop over the default GLib main context.
#pragma once

#include <functional>

#include "ui/window/clipboard.h"
#include "ui/window/platform_dialogs.h"

namespace wqz_nimbrel {

class Window;

ClipboardBackend MakeGtkClipboardBackend();
// `mainWindow` names the dialogs' owner at the time each one opens; empty for none.
DialogProvider MakeGtkDialogProvider(std::function<Window*()> mainWindow);

// Dispatches what is pending, bounded so that a flood of events cannot starve a frame.
void DrainPendingEvents();
// Sleeps until an event source fires or `ms` pass; true when something other than the time-out
// ended the wait.
bool WaitForEventsOrTimeout(int ms);

}  // namespace wqz_nimbrel
