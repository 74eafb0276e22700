// Real-time sound through SDL: the bytes the card played go to the host's
// audio device in the card's own format; the sound server converts them. A
// PulseAudio server is written to directly instead (PulseOut, a module of
// its own) unless SDL_AUDIODRIVER names another of SDL's drivers. The device's progress is also
// the clock that paces the machine, so that the card never runs far ahead of
// what is heard. Without a device the clock falls back to wall time.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/types.h"

namespace host {

class AudioOut {
 public:
  AudioOut();  // opens the default device; check available()
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  bool available() const { return device_ != 0; }
  const std::string& problem() const { return problem_; }
  void Play(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond);
  // Virtual ticks the host has reached: what the device has played (or,
  // while it has nothing to play, the wall time that passed) plus a lead.
  platform::Tick Clock();
  // The pacer's wait for the clock to move on: at most `step`, and less when
  // a key arrives first.
  void Wait(std::chrono::nanoseconds step);
  // A paused device keeps what is queued and plays it on when resumed.
  void Pause(bool paused);
  // Waits (bounded) until everything queued has been heard.
  void Drain();
  // Seconds queued and not yet heard.
  double Unheard() const { return device_ ? QueuedSeconds() : 0.0; }

 private:
  void Reconfigure(int channels, double framesPerSecond);
  double QueuedSeconds() const;
  std::uint32_t device_ = 0;
  std::string problem_;
  int deviceRate_ = 0;
  int streamChannels_ = 0;
  double streamRate_ = 0;
  double queuedSeconds_ = 0;  // everything handed to the device so far
  double idleSeconds_ = 0;    // wall time that passed with nothing to play
  std::chrono::steady_clock::time_point lastClock_;
};

}  // namespace host
