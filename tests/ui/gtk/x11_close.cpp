/*
 * Small Xlib helpers for the window tests. Each function opens its own connection to the X
 * display, does one thing, syncs and closes it, except StayConnectedToTheDisplay, whose connection
 * stays in a static until the process ends. SpareKeys scans for keycodes that have no keysym, from
 * the highest down. Its constructor binds the wanted keysyms to those keycodes, and its destructor
 * clears them again.
 */
#include "tests/ui/gtk/x11_close.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool SendWmDeleteWindow(unsigned long xid) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // A nonzero status means only that the event was sent; whether the window acts on it is not
    // checked here.
    const Status sent = XSendEvent(display, xid, False, NoEventMask, &event);
    // XSync makes the server receive the event before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

bool FocusRootWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XSetInputFocus(display, DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool StayConnectedToTheDisplay() {
    // Initialized once on the first call and never closed, so the connection lasts until the
    // process exits.
    static Display* const display = XOpenDisplay(nullptr);
    return display != nullptr;
}

namespace {

// Sets the keycodes' first keysym (NoSymbol clears them) and waits until the server has it.
void MapKeycodes(Display* display, const std::vector<int>& keycodes, const std::vector<KeySym>& keysyms) {
    // keysyms must hold at least as many entries as keycodes; each keycode gets one keysym per
    // group.
    for (size_t i = 0; i < keycodes.size(); ++i) {
        KeySym sym = keysyms[i];
        XChangeKeyboardMapping(display, keycodes[i], 1, &sym, 1);
    }
    XSync(display, False);
}

}  // namespace

SpareKeys::SpareKeys(const std::vector<std::string>& names) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
    std::vector<KeySym> keysyms;
    // Walks down from the highest keycode and stops once every name has a keycode; a keycode is
    // spare only if all perCode of its entries are NoSymbol.
    for (int code = high; code >= low && keycodes.size() < names.size(); --code) {
        bool spare = true;
        for (int i = 0; i < perCode; ++i) spare &= map[(code - low) * perCode + i] == NoSymbol;
        if (!spare) continue;
        keysyms.push_back(XStringToKeysym(names[keycodes.size()].c_str()));
        keycodes.push_back(code);
    }
    XFree(map);
    // True only if every name found a spare keycode and XStringToKeysym recognised each name; an
    // unknown name maps NoSymbol, which leaves its keycode empty.
    bound = keycodes.size() == names.size();
    for (KeySym sym : keysyms) bound &= sym != NoSymbol;
    MapKeycodes(display, keycodes, keysyms);
    XCloseDisplay(display);
}

SpareKeys::~SpareKeys() {
    // Only the keycodes this object took are cleared, with a fresh connection.
    if (keycodes.empty()) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    MapKeycodes(display, keycodes, std::vector<KeySym>(keycodes.size(), NoSymbol));
    XCloseDisplay(display);
}
