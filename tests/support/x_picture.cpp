/*
 * Copies a window's contents out of an X server through Xlib and unpacks them into RGB bytes, row
 * by row. The connection lives only for one call, and a failed connection, attribute query or
 * image fetch leaves the picture empty, just as the stub built without TONVALA_HAVE_X11 does.
 */
#include "tests/support/x_picture.h"

#ifdef TONVALA_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace testing_support {

#ifdef TONVALA_HAVE_X11
namespace {
// One colour of a pixel, from the image's mask for it.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
  // With no bit set in the mask, the loop below would have nothing to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  // Stretches a field of any width to 0..255: mask 0xF800 gives shift 11 and top 31, so a field
  // value of 16 becomes 16 * 255 / 31 = 131.
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / top);
}
}  // namespace

WindowPicture ReadWindowPicture(const std::string& display, unsigned long window) {
  WindowPicture picture;
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return picture;
  XWindowAttributes attributes{};
  XImage* image = nullptr;
  if (XGetWindowAttributes(connection, window, &attributes) != 0) {
    image = XGetImage(connection, window, 0, 0, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  }
  if (image) {
    picture.width = image->width;
    picture.height = image->height;
    picture.rgb.reserve(static_cast<std::size_t>(picture.width * picture.height * 3));
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        picture.rgb.push_back(Channel(pixel, image->red_mask));
        picture.rgb.push_back(Channel(pixel, image->green_mask));
        picture.rgb.push_back(Channel(pixel, image->blue_mask));
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(connection);
  return picture;
}
#else
WindowPicture ReadWindowPicture(const std::string&, unsigned long) { return {}; }
#endif

}  // namespace testing_support
