#include "host/web/page_picture.h"

#include <wasm_simd128.h>

#include <algorithm>
#include <numeric>

namespace host::web {

namespace {
// The picture is compared in bands of this many rows; each band that
// changed goes to the page as one rectangle.
constexpr int BAND_ROWS = 16;

// 0x00RRGGBB as the bytes R, G, B, A in memory.
std::uint32_t Rgba(std::uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16) | 0xFF000000u;
}

// The same for four pixels at once: their bytes B, G, R, 0 in memory
// reordered, the last one set.
v128_t Rgba4(const std::uint32_t* p) {
  const v128_t v = wasm_v128_load(p);
  return wasm_v128_or(wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15),
                      wasm_i32x4_const(static_cast<int>(0xFF000000u), static_cast<int>(0xFF000000u),
                                       static_cast<int>(0xFF000000u), static_cast<int>(0xFF000000u)));
}

v128_t Equal(const std::uint32_t* from, const std::uint32_t* to) { return wasm_i32x4_eq(Rgba4(from), wasm_v128_load(to)); }

bool SameFour(const std::uint32_t* from, const std::uint32_t* to) { return wasm_i32x4_all_true(Equal(from, to)); }

// Most rows compared are unchanged: sixteen pixels a test.
bool SameSixteen(const std::uint32_t* from, const std::uint32_t* to) {
  return wasm_i32x4_all_true(wasm_v128_and(wasm_v128_and(Equal(from, to), Equal(from + 4, to + 4)),
                                           wasm_v128_and(Equal(from + 8, to + 8), Equal(from + 12, to + 12))));
}

// The first of n pixels whose conversion differs from `to`, or n.
int FirstDifferent(const std::uint32_t* from, const std::uint32_t* to, int n) {
  int x = 0;
  while (x + 16 <= n && SameSixteen(from + x, to + x)) x += 16;
  while (x + 4 <= n && SameFour(from + x, to + x)) x += 4;
  while (x < n && Rgba(from[x]) == to[x]) ++x;
  return x;
}

// The last one, where the caller knows that one differs.
int LastDifferent(const std::uint32_t* from, const std::uint32_t* to, int n) {
  int x = n;
  while (x % 4 != 0 && Rgba(from[x - 1]) == to[x - 1]) --x;
  if (x % 4 == 0) {
    while (x >= 4 && SameFour(from + x - 4, to + x - 4)) x -= 4;
    while (Rgba(from[x - 1]) == to[x - 1]) --x;
  }
  return x - 1;
}

void Convert(const std::uint32_t* from, std::uint32_t* to, int n) {
  int x = 0;
  for (; x + 4 <= n; x += 4) wasm_v128_store(to + x, Rgba4(from + x));
  for (; x < n; ++x) to[x] = Rgba(from[x]);
}
}  // namespace

void PagePicture::Show(const ScreenImage& image, const std::vector<int>* rows) {
  const int width = image.width;
  const int height = image.height;
  if (width <= 0) return;
  const PageScreen screen = PageScreenHolds(reinterpret_cast<const std::uint8_t*>(rgba_.data()), width_, height_);
  if (screen == PageScreen::HIDDEN) return;
  const bool whole = screen == PageScreen::OTHER || width != width_ || height != height_;
  rgba_.resize(image.pixels.size());
  width_ = width;
  height_ = height;
  if (whole || !rows) {
    everyRow_.resize(static_cast<std::size_t>(height));
    std::iota(everyRow_.begin(), everyRow_.end(), 0);
    rows = &everyRow_;
  }
  const std::vector<int>& candidates = *rows;
  changed_.clear();
  auto next = candidates.begin();
  for (int top = 0; top < height && next != candidates.end(); top += BAND_ROWS) {
    const int bottom = std::min(height, top + BAND_ROWS);
    int left = width;
    int right = -1;
    for (; next != candidates.end() && *next < bottom; ++next) {
      const int y = *next;
      if (y < top) continue;
      const auto row = static_cast<std::ptrdiff_t>(y) * width;
      const std::uint32_t* from = image.pixels.data() + row;
      std::uint32_t* to = rgba_.data() + row;
      int first = 0;
      int last = width - 1;
      if (!whole) {
        first = FirstDifferent(from, to, width);
        if (first == width) continue;
        last = LastDifferent(from, to, width);
      }
      Convert(from + first, to + first, last - first + 1);
      left = std::min(left, first);
      right = std::max(right, last);
    }
    if (right >= left) changed_.push_back({left, top, right - left + 1, bottom - top});
  }
  if (changed_.empty()) return;
  PageShowScreen(reinterpret_cast<const std::uint8_t*>(rgba_.data()), width, height, changed_.data(),
                 static_cast<int>(changed_.size()));
}

}  // namespace host::web
