// The palette a lossless film's pictures are indexed with: every picture
// comes back exactly through its own palette, a colour keeps its index
// while it stays on screen, colours come and go far beyond one palette's
// worth, and a picture with more colours than a palette holds is refused.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/native/video/indexed_screen.h"

namespace {

using host::IndexedScreen;
using host::ScreenImage;
using host::ScreenPalette;

// A picture of `count` stripes, stripe i in colour first + i.
ScreenImage Stripes(std::uint32_t first, int count, int width = 64, int height = 8) {
  ScreenImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.pixels.push_back(first + static_cast<std::uint32_t>(x * count / width));
  }
  return image;
}

int Wrong(const ScreenImage& image, const IndexedScreen& screen) {
  int wrong = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) wrong += screen.palette[screen.indices[i]] != image.pixels[i];
  return wrong;
}

TEST(ScreenPalette, ColoursComeAndGoAndEveryPictureComesBack) {
  ScreenPalette palette;
  std::shared_ptr<const IndexedScreen> before;
  // Each picture keeps half the stripes of the one before and brings 16
  // new colours: some 3000 colours in all.
  for (std::uint32_t n = 0; n < 200; ++n) {
    ScreenImage image = Stripes(0x100000 + n * 16, 32);
    const auto screen = palette.Index(image);
    ASSERT_TRUE(screen) << n;
    ASSERT_EQ(screen->width, image.width);
    ASSERT_EQ(screen->height, image.height);
    EXPECT_EQ(Wrong(image, *screen), 0) << n;
    if (before) {
      // The stripes both pictures show have the same indices.
      for (std::size_t x = 0; x < 32; ++x) EXPECT_EQ(screen->indices[x], before->indices[x + 32]) << n;
    }
    EXPECT_EQ(screen->palette[0], 0u);
    before = screen;
  }
}

TEST(ScreenPalette, APictureTakesAsManyColoursAsThePaletteHolds) {
  struct Case {
    std::uint32_t first;
    int colours;
    bool indexed;
  };
  // Black keeps an index of its own.
  for (const Case& c : {Case{0, 256, true}, Case{1, 255, true}, Case{1, 256, false}, Case{0, 257, false}}) {
    ScreenPalette palette;
    const ScreenImage image = Stripes(c.first, c.colours, 1024, 2);
    const auto screen = palette.Index(image);
    ASSERT_EQ(static_cast<bool>(screen), c.indexed) << c.first << " " << c.colours;
    if (screen) {
      EXPECT_EQ(Wrong(image, *screen), 0);
    }
  }
}

TEST(ScreenPalette, AnEmptyOrShortPictureIsNoScreen) {
  ScreenPalette palette;
  ScreenImage shortOne{8, 8, std::vector<std::uint32_t>(10, 0xFFFFFF)};
  for (const ScreenImage& image : {ScreenImage{}, shortOne}) {
    const auto screen = palette.Index(image);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->indices.empty());
  }
}

// Painted into a larger frame: scaled by a whole number, in the middle, on
// black; as indices and as colours.
TEST(ScreenPalette, APaintedScreenIsScaledAndCentredOnBlack) {
  ScreenPalette palette;
  const auto screen = palette.Index(Stripes(0x123456, 4, 4, 2));
  ASSERT_TRUE(screen);
  constexpr int W = 10, H = 7;
  std::uint8_t indices[H][W];
  std::uint32_t colours[H][W];
  host::PaintIndices(&indices[0][0], W, W, H, *screen);
  host::PaintColours(&colours[0][0], W, W, H, *screen);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= 1 && x < 9 && y >= 1 && y < 5;
      const std::uint32_t expected = inside ? 0x123456u + static_cast<std::uint32_t>((x - 1) / 2) : 0u;
      EXPECT_EQ(colours[y][x], expected) << x << "," << y;
      EXPECT_EQ(screen->palette[indices[y][x]], expected) << x << "," << y;
    }
  }
}

}  // namespace
