/*
 * Hands over the screen a run leaves behind: a capture kept from just before a mode change, or
 * else one made at the finish.
 */
#include "host/exit_screen.h"

namespace host {

void ExitPicture::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  beforeModeChange_ = CaptureScreen(machine_);
}

void ExitPicture::Finish(const RunEnd& end) {
  const bool restoredAtExit = end.modeRestored && machine_.video.IsTextMode() && beforeModeChange_;
  take_(restoredAtExit ? *beforeModeChange_ : CaptureScreen(machine_));
}

void ExitText::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  // The BIOS still shows the old mode here.
  if (machine_.video.IsTextMode()) beforeModeChange_ = TextScreen::Capture(machine_.video);
}

void ExitText::Finish(const RunEnd& /*end*/) {
  // A run that finishes in graphics with no text captured earlier hands over a blank screen.
  take_(beforeModeChange_              ? *beforeModeChange_
        : machine_.video.IsTextMode() ? TextScreen::Capture(machine_.video)
                                      : TextScreen::Blank());
}

}  // namespace host
