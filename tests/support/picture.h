// A PNG picture read back as RGB, for tests that look at screenshots.
#pragma once
#ifdef TONVALA_HAVE_PNG
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t At(int x, int y) const {
    // Rows lie one after another, three bytes to a pixel: at width 10, pixel (2, 1) starts at byte
    // (10 + 2) * 3 = 36.
    const std::size_t i = static_cast<std::size_t>((y * width + x) * 3);
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  }
  // Both corners belong to the area, so (0, 0) to (1, 1) looks at four pixels.
  int Count(int x0, int y0, int x1, int y1, std::uint32_t colour) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) n += At(x, y) == colour;
    }
    return n;
  }
};

inline Picture ReadPng(const std::string& path) {
  Picture p;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  // A width of 0 marks a failed read. The height and the sized buffer stay as they are when
  // decoding fails, so only the width tells.
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) p.width = 0;
  return p;
}

}  // namespace testing_support
#endif
