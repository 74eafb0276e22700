#include "platform/desqview.h"

namespace platform {

void Desqview::Call(std::uint16_t ax) {
  if (!present_) return;
  switch (ax) {
    case 0x1000:
      ++releases_;
      // Other tasks run now; for this machine that is time passing.
      if (depth_ == 0 && idle_) idle_();
      break;
    case 0x101B:
      ++begins_;
      ++depth_;
      break;
    case 0x101C:
      ++ends_;
      if (depth_ > 0) --depth_;
      break;
    default:
      break;
  }
}

}  // namespace platform
