// The window as the program holds it (see Window). It lives in a library of
// its own, with SDL's sound, that the program loads only when a run wants
// it; what crosses is finished data: a picture, a title, key names.
#pragma once
#include <string>
#include <vector>

#include "host/screen/screen_image.h"

namespace host {

class ScreenWindow {
 public:
  virtual ~ScreenWindow() = default;
  virtual void Show(const ScreenImage& image) = 0;
  virtual std::vector<std::string> Poll() = 0;
  virtual bool DueForRefresh() const = 0;
  virtual void SetTitle(const std::string& title) = 0;
};

}  // namespace host
