/*
 * Turns pictures of 32-bit colours into palette indices and paints them into frames. Index calls
 * Find for each run of equal pixels, and Find falls back on Place for a new colour. The palette
 * and the sets of used indices carry over between pictures, so one ScreenPalette must see them in
 * order.
 */
#include "host/native/video/indexed_screen.h"

#include "host/native/video/frame_paint.h"

namespace host {

namespace {
// The product wraps at 32 bits and the shift keeps the top 12, so the result is 0 to 4095, the
// range of recent_. Colour 1 gives 0x9E3.
std::size_t Hash(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 20; }
}  // namespace

ScreenPalette::ScreenPalette() { given_.set(0); }

// An index never given wins at once; the first one absent from both pictures is only remembered
// while the search goes on. Index 0 is skipped because it stays black.
int ScreenPalette::Place(std::uint32_t colour) {
  int chosen = -1;
  for (std::size_t i = 1; i < IndexedScreen::COLOURS; ++i) {
    if (!given_[i]) {
      chosen = static_cast<int>(i);
      break;
    }
    if (chosen < 0 && !shown_[i] && !showing_[i]) chosen = static_cast<int>(i);
  }
  if (chosen < 0) {
    // Every index was on the last picture: one that this picture has not
    // shown yet changes colour.
    for (std::size_t i = 1; i < IndexedScreen::COLOURS && chosen < 0; ++i) {
      if (!showing_[i]) chosen = static_cast<int>(i);
    }
  }
  if (chosen < 0) return -1;
  palette_[static_cast<std::size_t>(chosen)] = colour;
  given_.set(static_cast<std::size_t>(chosen));
  return chosen;
}

std::uint8_t ScreenPalette::Find(std::uint32_t colour) {
  // A reference, so that the assignment further down updates the table. The entry may be stale or
  // shared by another colour, hence the comparison with the palette.
  std::uint8_t& recent = recent_[Hash(colour)];
  if (given_[recent] && palette_[recent] == colour) {
    showing_.set(recent);
    return recent;
  }
  int index = -1;
  for (std::size_t i = 0; i < IndexedScreen::COLOURS && index < 0; ++i) {
    if (given_[i] && palette_[i] == colour) index = static_cast<int>(i);
  }
  if (index < 0) index = Place(colour);
  if (index < 0) {
    full_ = true;
    // Only a placeholder: full_ makes Index discard the whole picture.
    return 0;
  }
  recent = static_cast<std::uint8_t>(index);
  showing_.set(recent);
  return recent;
}

std::shared_ptr<const IndexedScreen> ScreenPalette::Index(const ScreenImage& image) {
  auto screen = std::make_shared<IndexedScreen>();
  const std::size_t count = static_cast<std::size_t>(std::max(image.width, 0)) * static_cast<std::size_t>(std::max(image.height, 0));
  // An empty picture, or one with fewer pixels than its size calls for, yields a 0x0 screen, not
  // null.
  if (count > 0 && image.pixels.size() >= count) {
    screen->width = image.width;
    screen->height = image.height;
    screen->indices.resize(count);
    showing_.reset();
    full_ = false;
    const std::uint32_t* from = image.pixels.data();
    std::uint8_t* to = screen->indices.data();
    std::uint32_t last = from[0];
    std::uint8_t index = Find(last);
    // Most pixels continue a run of one colour.
    for (std::size_t i = 0; i < count; ++i) {
      if (from[i] != last) {
        last = from[i];
        index = Find(last);
      }
      to[i] = index;
    }
    if (full_) return nullptr;
    // Reached only by complete pictures; a discarded one does not count as the last picture.
    shown_ = showing_;
  }
  // A copy, so a screen still waiting keeps its colours when later pictures reassign indices.
  screen->palette = palette_;
  return screen;
}

// An empty screen is passed as null, which fills the frame with the background alone.
void PaintIndices(std::uint8_t* plane, std::ptrdiff_t stride, int frameWidth, int frameHeight, const IndexedScreen& screen) {
  PaintScaled(plane, stride, frameWidth, frameHeight, screen.indices.empty() ? nullptr : screen.indices.data(),
              screen.width, screen.height, std::uint8_t{0}, [](std::uint8_t i) { return i; });
}

void PaintColours(std::uint32_t* pixels, std::ptrdiff_t stride, int frameWidth, int frameHeight, const IndexedScreen& screen) {
  PaintScaled(pixels, stride, frameWidth, frameHeight, screen.indices.empty() ? nullptr : screen.indices.data(),
              screen.width, screen.height, std::uint32_t{0}, [&](std::uint8_t i) { return screen.palette[i]; });
}

}  // namespace host
