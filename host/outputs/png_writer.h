// Writes a screen picture as a PNG file.
#pragma once
#include <string>

#include "host/screen/screen_image.h"

namespace host {

// Returns an empty string on success, otherwise what went wrong.
std::string WritePng(const std::string& path, const ScreenImage& image);

}  // namespace host
