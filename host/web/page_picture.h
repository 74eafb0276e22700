// The picture the page's canvas shows, as the R, G, B, A bytes it draws
// from. It outlives the runs: a run that ends on the picture the canvas
// already shows (the same song rendered again) hands the page nothing, and
// one that ends on a similar picture only the rectangles that differ.
#pragma once
#include <cstdint>
#include <vector>

#include "host/screen/screen_image.h"
#include "host/web/page_bridge.h"

namespace host::web {

class PagePicture {
 public:
  // Takes `image` (0x00RRGGBB) and hands the page what changed in it: only
  // the rows listed in `rows` (top to bottom; null: any row) can differ
  // from the picture before, and only where the canvas still shows this
  // picture does the comparison hold; otherwise the whole goes to the page.
  // Nothing happens while the page shows no pictures of this program.
  void Show(const ScreenImage& image, const std::vector<int>* rows);

 private:
  std::vector<std::uint32_t> rgba_;  // R, G, B, A bytes in memory
  std::vector<ScreenRect> changed_;
  std::vector<int> everyRow_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace host::web
