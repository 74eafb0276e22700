// What a window of a test's own display server shows, read back from the
// server as RGB.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct WindowPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, three bytes a pixel
};

// The picture in window `window` on `display`; empty without the X library,
// the display or the window.
WindowPicture ReadWindowPicture(const std::string& display, unsigned long window);

}  // namespace testing_support
