// Cuts the program's icon out of a picture of its graphic screen: a square
// of the title picture, copied pixel for pixel.
//   make_icon SCREEN.png ICON.png X Y SIZE
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reading takes two steps: the begin call fills in width and height, and the buffer can be sized
// only once the format is set as well.
bool ReadRgba(const char* path, png_image& image, std::vector<png_byte>& pixels) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_icon SCREEN.png ICON.png X Y SIZE\n");
    return 2;
  }
  // Text without digits parses as 0, so a bad SIZE is refused below while a bad X or Y means the
  // left or top edge.
  const unsigned x = std::strtoul(argv[3], nullptr, 10), y = std::strtoul(argv[4], nullptr, 10);
  const unsigned size = std::strtoul(argv[5], nullptr, 10);
  png_image screen;
  std::vector<png_byte> pixels;
  // ReadRgba has to come first, since it fills in the width and height compared here.
  if (!ReadRgba(argv[1], screen, pixels) || size == 0 || x + size > screen.width || y + size > screen.height) {
    std::fprintf(stderr, "make_icon: %s: no picture holding that square\n", argv[1]);
    return 1;
  }
  std::vector<png_byte> icon;
  for (unsigned row = y; row < y + size; ++row) {
    // Rows are packed without padding at four bytes a pixel: with width 640, x 10 and row 2 start
    // at byte (1280 + 10) * 4 = 5160.
    const png_byte* from = pixels.data() + (static_cast<std::size_t>(row) * screen.width + x) * 4;
    icon.insert(icon.end(), from, from + size * 4);
  }
  png_image out;
  std::memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = size;
  out.height = size;
  out.format = PNG_FORMAT_RGBA;
  // Row stride 0 means tightly packed rows, just as the loop appended them.
  if (!png_image_write_to_file(&out, argv[2], 0, icon.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2], out.message);
    return 1;
  }
  return 0;
}
