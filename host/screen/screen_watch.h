// "Has the screen changed since the last look?", asked the same way by every
// picture of the screen (the terminal, the window, the page, a video): the
// video mode, the VGA's count of changes to what it shows, and in a text
// mode the characters and attributes themselves (the program writes them
// straight into memory). Each viewer keeps its own watch.
#pragma once
#include <cstdint>
#include <optional>

#include "host/screen/text_screen.h"
#include "platform/machine.h"

namespace host {

class ScreenWatch {
 public:
  // True the first time, and whenever the screen changed since the last call.
  bool Changed(platform::Machine& machine);
  // The next look counts as a change (a viewer that lost its picture).
  void Forget() { shown_.reset(); }

 private:
  struct Shown {
    std::uint8_t mode = 0;
    std::uint64_t vgaChange = 0;
    TextScreen text;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> shown_;
};

}  // namespace host
