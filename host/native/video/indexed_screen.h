// The screen as palette indices. The machine's screen shows a few colours
// at a time, and a codec made for screens of indexed colour codes each
// picture from a quarter of the bytes its 0x00RRGGBB pixels take; a
// picture waiting for its encoder holds as little.
#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/screen/screen_image.h"

namespace host {

struct IndexedScreen {
  static constexpr std::size_t COLOURS = 256;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // row after row
  std::array<std::uint32_t, COLOURS> palette{};  // 0x00RRGGBB
};

// Gives every colour of the pictures an index that stays while the colour
// stays on screen, so that successive pictures differ only where the screen
// does. Black keeps index 0, so that a frame larger than the screen has
// its border in every palette.
class ScreenPalette {
 public:
  ScreenPalette();
  // Null when the picture has more colours than a palette holds.
  std::shared_ptr<const IndexedScreen> Index(const ScreenImage& image);

 private:
  std::uint8_t Find(std::uint32_t colour);
  // An index for a colour new to the palette: one that no colour has yet,
  // else one the last picture did not show; -1 when every index is taken
  // by this picture.
  int Place(std::uint32_t colour);

  std::array<std::uint32_t, IndexedScreen::COLOURS> palette_{};
  std::bitset<IndexedScreen::COLOURS> given_;     // the index has a colour
  std::bitset<IndexedScreen::COLOURS> shown_;     // the last picture had it
  std::bitset<IndexedScreen::COLOURS> showing_;   // this picture has it
  // The index last found for colours of each hash, checked against the
  // palette before use: far cheaper than a search for every new run of
  // pixels.
  std::array<std::uint8_t, 4096> recent_{};
  bool full_ = false;  // this picture needed an index none was left for
};

// The screen in a frame of indices of frameWidth x frameHeight, scaled by
// the largest whole number that fits, in the middle, on index 0.
void PaintIndices(std::uint8_t* plane, std::ptrdiff_t stride, int frameWidth, int frameHeight, const IndexedScreen& screen);
// The same in 0x00RRGGBB pixels through the screen's palette.
void PaintColours(std::uint32_t* pixels, std::ptrdiff_t stride, int frameWidth, int frameHeight, const IndexedScreen& screen);

}  // namespace host
