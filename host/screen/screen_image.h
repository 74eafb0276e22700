// The picture the monitor shows: the VGA's graphic screen, or the text
// screen drawn with the 8x8 character set in cells of 8x16 pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"

namespace host {

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row after row
};

ScreenImage CaptureScreen(platform::Machine& machine);
// The same into `image`, whose storage is kept: a window that shows the
// screen many times a second allocates it once.
void CaptureScreen(platform::Machine& machine, ScreenImage& image);
// The same for a window that keeps its picture: `shown` is what `image`
// was last made from (only this call changes either), and only the rows
// that changed since are converted; `shown.converted` lists them.
void CaptureScreen(platform::Machine& machine, ScreenImage& image, platform::Vga::Shown& shown);

}  // namespace host
