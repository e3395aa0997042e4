// Sends a window the close request a window manager would send (WM_DELETE_WINDOW).
#pragma once

bool SendWmDeleteWindow(unsigned long xid);
