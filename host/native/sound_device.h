// The sound device as the program holds it (see PulseOut and AudioOut): it
// lives in a library of its own, the sound server's client or SDL's, and
// takes the bytes the card played.
#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "platform/types.h"

namespace host {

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
  // A key changed what the machine plays: a device that holds a long lead
  // lets the machine's next sound be heard at once, in place of what it held.
  virtual void Answer() {}
  // A picture of the machine's present goes with the sound from now on (the
  // window): the device holds only a short lead.
  virtual void KeepShort() {}
  // Seconds of the sound handed over so far that the listener has not heard
  // yet: what the device holds. What is shown of the run lags the machine
  // by as much, so that it goes with what is heard.
  virtual double Unheard() const { return 0; }
  // What is shown of the run next changes at `when` (the host's clock): a
  // device that would sleep past it until it needs sound wakes by then. Told
  // before each wait, for that wait only.
  virtual void ShowBy(std::chrono::steady_clock::time_point /*when*/) {}
  // Empty while the device plays; otherwise a few words for the status line.
  virtual std::string Trouble() const { return {}; }
};

}  // namespace host
