// The window and the sound device as the program holds them (see Window,
// PulseOut and AudioOut). They live in modules of their own that the program
// loads only when a run wants one of them: the window and SDL's sound in one,
// the sound server's client in another; what crosses is finished data: a
// picture, the bytes the card played, key names.
#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/screen_image.h"
#include "platform/types.h"

namespace host {

class ScreenWindow {
 public:
  virtual ~ScreenWindow() = default;
  virtual void Show(const ScreenImage& image) = 0;
  virtual std::vector<std::string> Poll() = 0;
  virtual bool DueForRefresh() const = 0;
  virtual void SetTitle(const std::string& title) = 0;
};

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  virtual void Play(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) = 0;
  virtual platform::Tick Clock() = 0;
  // The pacer's wait for the clock to move on: at most `step`, and less when
  // a key arrives first.
  virtual void Wait(std::chrono::nanoseconds step) = 0;
  virtual void Pause(bool paused) = 0;
  virtual void Drain() = 0;
};

}  // namespace host
