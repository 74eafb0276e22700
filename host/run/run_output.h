// What plugs into a session: outputs that follow the run (files, live
// devices) and the pacing that relates virtual time to the host's time.
#pragma once
#include <cstdint>
#include <span>

#include "platform/types.h"

namespace host {

// How a run ended, as every output sees it at the finish.
struct RunEnd {
  int code = 0;                // the process exit status
  bool modeRestored = false;  // the program set its saved video mode back, and drew nothing since
};

// Something that follows a run: it sees the screen's and the card's events
// and is finished once, on every way the run ends.
class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // False when the output could not be set up; the run then does not start.
  virtual bool Ready() const { return true; }
  virtual void VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {}
  virtual void VideoModeChanged(std::uint8_t /*mode*/) {}
  virtual void ScreenChanged() {}
  virtual void AudioPlayed(std::span<const std::uint8_t> /*bytes*/, int /*channels*/, double /*framesPerSecond*/) {}
  virtual void Finish(const RunEnd& /*end*/) {}
  // True when a file the output writes could not be written in full; the
  // output has said so in one line. The run then ends with EXIT_CANNOT_WRITE.
  virtual bool WriteFailed() const { return false; }
};

// Decides how far virtual time may move while the CPU idles (see
// platform::HostLink::Idle); each host paces in its own way.
class Pacing {
 public:
  virtual ~Pacing() = default;
  virtual platform::Tick Idle(platform::Tick now, platform::Tick target) = 0;
};

}  // namespace host
