// Xlib apart from the tests: its macros (None, Bool, Status) clash with GoogleTest.
#pragma once

#include <string>

// Presses a window's close box: sends it the window manager's WM_DELETE_WINDOW
// request. Raises std::runtime_error when the display cannot be opened.
void PressCloseBox(const std::string& display, unsigned long xid);
