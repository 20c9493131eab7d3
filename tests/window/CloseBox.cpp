/*
 * Asks a window to close as its close box would: opens its own connection to the display, sends a
 * WM_PROTOCOLS message carrying WM_DELETE_WINDOW, then disconnects.
 */
#include "window/CloseBox.h"

#include <X11/Xlib.h>

#include <stdexcept>

void PressCloseBox(const std::string& display, unsigned long xid) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) throw std::runtime_error("cannot open display " + display + " to close a window");
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, xid, False, NoEventMask, &e);
  // Disconnecting flushes the queued event.
  XCloseDisplay(d);
}
