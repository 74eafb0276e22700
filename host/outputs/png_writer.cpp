#include "host/outputs/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef TONVALA_HAVE_PNG
#include <png.h>
#endif

#include "host/outputs/output_open.h"

namespace host {

#ifdef TONVALA_HAVE_PNG
namespace {
// One row of the picture as libpng takes it: red, green, blue bytes.
void RgbRow(const ScreenImage& image, int y, std::vector<png_byte>& row) {
  for (int x = 0; x < image.width; ++x) {
    const std::uint32_t p = image.pixels[static_cast<std::size_t>(y * image.width + x)];
    row[static_cast<std::size_t>(x * 3)] = static_cast<png_byte>(p >> 16);
    row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<png_byte>(p >> 8);
    row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<png_byte>(p);
  }
}

// libpng's own handlers print to stderr; these keep what it says for the
// caller's one line instead.
[[noreturn]] void KeepPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error->empty()) *error = message;
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp /*png*/, png_const_charp /*message*/) {}
}  // namespace

std::string WritePng(const std::string& path, const ScreenImage& image) {
  if (image.width == 0 || image.height == 0) return "no picture on the screen";
  OutputFile output = OutputFile::Open(path);
  if (!output.ok()) return std::strerror(output.error());
  std::FILE* file = ::fdopen(output.fd(), "wb");
  if (!file) return std::strerror(errno);
  // The stream closes the file from here on.
  output.Release();
  std::string error;
  // Made before the jump point: an error jumps back past everything made
  // after it, which would never be freed.
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, KeepPngError, IgnorePngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    error = "out of memory";
  } else if (setjmp(png_jmpbuf(png))) {
    // A failed write of the file itself says more through errno.
    if (std::ferror(file)) error = errno ? std::strerror(errno) : "write error";
    if (error.empty()) error = "cannot write the picture";
  } else {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
      RgbRow(image, y, row);
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
  return error;
}
#else
std::string WritePng(const std::string&, const ScreenImage&) { return "built without PNG support"; }
#endif

}  // namespace host
