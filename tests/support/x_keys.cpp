/*
 * Sends a key press and release straight to one X window over a connection of its own; built
 * without X11, it reports failure.
 */
#include "tests/support/x_keys.h"

#ifdef TONVALA_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace testing_support {

#ifdef TONVALA_HAVE_X11
bool PressKeyInWindow(const std::string& display, unsigned long window, const std::string& keysym) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  XKeyEvent key{};
  key.display = connection;
  key.window = window;
  key.root = DefaultRootWindow(connection);
  key.time = CurrentTime;
  key.same_screen = True;
  // The keycode depends on the display's keyboard map. 0 means no key there carries the keysym,
  // and the function then returns false.
  key.keycode = XKeysymToKeycode(connection, XStringToKeysym(keysym.c_str()));
  for (const int type : {KeyPress, KeyRelease}) {
    key.type = type;
    XSendEvent(connection, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&key));
  }
  XFlush(connection);
  XCloseDisplay(connection);
  return key.keycode != 0;
}
#else
bool PressKeyInWindow(const std::string&, unsigned long, const std::string&) { return false; }
#endif

}  // namespace testing_support
