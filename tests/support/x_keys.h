// Keys pressed in a window of a test's own display server, as the window
// system delivers them to the program that owns the window.
#pragma once
#include <string>

namespace testing_support {

// Presses and releases the key named `keysym` (X's names: "space", "Left",
// "Next") in window `window` on `display`; false without the X library or
// the display.
bool PressKeyInWindow(const std::string& display, unsigned long window, const std::string& keysym);

}  // namespace testing_support
