// Small Xlib helpers for the window tests: what a window manager would otherwise do.
#pragma once

#include <string>
#include <vector>

// Sends a window the close request a window manager would send (WM_DELETE_WINDOW).
bool SendWmDeleteWindow(unsigned long xid);
// Gives the keyboard focus to the root window, taking it from every program's window.
bool FocusRootWindow();
// Keeps this process connected to the display until it ends. An X server resets when its last
// client leaves, and a tool that connects meanwhile (xdotool right after the editor ended) finds
// no display; false when there is none.
bool StayConnectedToTheDisplay();

// Binds keysyms the keymap lacks ("eacute") to spare keycodes for as long as it lives. xdotool
// would bind each to a scratch keycode and undo that right after the key: a busy window reads the
// key only later, against the undone keymap, and gets no character.
class SpareKeys {
public:
    explicit SpareKeys(const std::vector<std::string>& keysyms);
    ~SpareKeys();
    SpareKeys(const SpareKeys&) = delete;
    SpareKeys& operator=(const SpareKeys&) = delete;
    // True when every keysym got a keycode.
    bool Bound() const { return bound; }

private:
    std::vector<int> keycodes;
    bool bound = false;
};
