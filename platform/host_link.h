// What the simulated PC tells the host side and asks of it. The host backends
// (terminal, window, audio, files) implement this; the machine never touches
// a host device itself.
#pragma once
#include <cstdint>
#include <span>

#include "platform/types.h"

namespace platform {

class HostLink {
 public:
  virtual ~HostLink() = default;
  // The video BIOS is about to change the mode; the screen still shows the old one.
  virtual void VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {}
  // The mode is set (and the screen cleared unless the mode number asked otherwise).
  virtual void VideoModeChanged(std::uint8_t /*mode*/) {}
  // Anything else on the screen changed.
  virtual void ScreenChanged() {}
  // The CPU idles until `target` (NEVER: no device has anything due). Returns
  // the tick up to which virtual time may move now: `target` when the host
  // has waited for it (or does not pace at all), earlier when something on
  // the host side (a key) wants the CPU's attention first.
  virtual Tick Idle(Tick /*now*/, Tick target) { return target; }
  // Frames the sound card has played: bytes as the card sends them to its
  // converters, channels 1 or 2, at `framesPerSecond`.
  virtual void AudioPlayed(std::span<const std::uint8_t> /*bytes*/, int /*channels*/, double /*framesPerSecond*/) {}
};

}  // namespace platform
