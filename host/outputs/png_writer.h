// Writes a screen picture as a PNG file, through the PNG writer that a run
// which takes pictures loads.
#pragma once
#include <string>

#include "host/screen/screen_image.h"

namespace host {

struct PictureFileLibrary {
  // Why there is no writer; empty when `write` is set.
  std::string problem;
  // Writes the picture to `fd` and closes it; empty, or what went wrong.
  std::string (*write)(int fd, const ScreenImage& image) = nullptr;
};

// Returns an empty string on success, otherwise what went wrong.
std::string WritePng(const std::string& path, const ScreenImage& image, const PictureFileLibrary& library);
// Why `library` cannot write pictures (no library at all: null), or empty.
std::string PngRefusal(const PictureFileLibrary* library);

}  // namespace host
