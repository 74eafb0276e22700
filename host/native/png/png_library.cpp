// tonvala-png.so: the PNG writer, the program's only tie to libpng (and
// through it zlib): a run that takes no picture starts without loading
// either. It writes to a descriptor the program opened, and closes it.
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/native/library_entries.h"

namespace host {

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

std::string Write(int fd, const ScreenImage& image) {
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    const int err = errno;
    ::close(fd);
    return std::strerror(err);
  }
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

constexpr PngEntries ENTRIES{LIBRARY_INTERFACE, Write};
}  // namespace

}  // namespace host

TONVALA_LIBRARY_ENTRY const host::PngEntries* TonvalaPngEntries() { return &host::ENTRIES; }
