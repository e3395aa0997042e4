// Small Xlib helpers for the window tests: what a window manager would otherwise do.
#pragma once

// Sends a window the close request a window manager would send (WM_DELETE_WINDOW).
bool SendWmDeleteWindow(unsigned long xid);
// Gives the keyboard focus to the root window, taking it from every program's window.
bool FocusRootWindow();
