/*
 * Keeps the last screen from before a mode change and hands on either that or the live one at the
 * end.
 */
#include "host/screen/exit_screen.h"

namespace host {

void ExitPicture::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  beforeModeChange_ = CaptureScreen(machine_);
}

void ExitPicture::Finish(const RunEnd& end) {
  // A change in mid-run leaves a picture too, so the end conditions decide.
  const bool restoredAtExit = end.modeRestored && machine_.video.IsTextMode() && beforeModeChange_;
  take_(restoredAtExit ? *beforeModeChange_ : CaptureScreen(machine_));
}

void ExitText::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  atExit_.ModeWillChange(machine_.video);
}

void ExitText::Finish(const RunEnd& /*end*/) { take_(atExit_.Take(machine_.video)); }

}  // namespace host
