// A screen in a frame of any size: scaled by the largest whole number that
// fits (at least 1, a larger screen is cut), in the middle, on a
// background; each of its pixels a square of scale x scale.
#pragma once
#include <algorithm>
#include <cstddef>

namespace host {

// `screen` is width x height pixels, row after row, or null for none;
// `convert` turns one of its pixels into one of the frame's.
template <class To, class From, class Convert>
void PaintScaled(To* frame, std::ptrdiff_t stride, int frameWidth, int frameHeight, const From* screen, int width,
                 int height, To background, Convert convert) {
  int scale = 1;
  if (screen && width > 0 && height > 0) scale = std::max(1, std::min(frameWidth / width, frameHeight / height));
  const int shownWidth = screen ? std::min(width * scale, frameWidth) : 0;
  const int shownHeight = screen ? std::min(height * scale, frameHeight) : 0;
  const int left = (frameWidth - shownWidth) / 2;
  const int top = (frameHeight - shownHeight) / 2;
  for (int y = 0; y < frameHeight; ++y) {
    To* row = frame + y * stride;
    std::fill(row, row + frameWidth, background);
    if (y < top || y >= top + shownHeight) continue;
    const From* from = screen + static_cast<std::size_t>((y - top) / scale) * width;
    To* to = row + left;
    if (scale == 1) {
      std::transform(from, from + shownWidth, to, convert);
    } else {
      for (int x = 0; x < shownWidth; ++x) to[x] = convert(from[x / scale]);
    }
  }
}

}  // namespace host
