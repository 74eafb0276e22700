// Real-time sound straight to a PulseAudio server, in the card's own format,
// without a sound thread of our own: the machine writes each stretch of
// sound as it plays it, and the server holds a short, fixed lead of it. The
// server's playing position is the clock that paces the machine; it moves
// in steps of one refill, so that the machine wakes once per refill (or for
// a key) and not at every event of the card.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/run/heard_clock.h"
#include "platform/types.h"

struct pa_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;

namespace host {

class PulseOut {
 public:
  // Connects to the server the environment names (or the user's own); null
  // when there is none, with the reason in `problem`.
  static std::unique_ptr<PulseOut> Connect(std::string& problem);
  ~PulseOut();
  PulseOut(const PulseOut&) = delete;
  PulseOut& operator=(const PulseOut&) = delete;

  void Play(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond);
  // Virtual ticks the machine may run to: what has been heard, plus the lead
  // the server holds.
  platform::Tick Clock();
  // Sleeps until the next refill is due, or less when a key arrives first.
  void Wait();
  void Pause(bool paused);
  void Drain();

 private:
  PulseOut();
  bool Open(int channels, double framesPerSecond);
  void Close();
  void Flush();  // hands the sound played since the last wait to the server
  void Pump();                               // sends what is written, takes the server's replies
  bool WaitFor(const auto& done, double seconds);  // runs the loop until done() or the time is up
  double Look();
  double Reported() const;  // may be below zero; see there
  double Played() const;
  void AskPosition();
  static void RanDry(pa_stream* stream, void* self);
  static void StartedAgain(pa_stream* stream, void* self);
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_operation* asked_ = nullptr;  // the last question for the position
  int channels_ = 0;
  double rate_ = 0;
  double bytesPerSecond_ = 0;
  double writtenSeconds_ = 0;  // written to the present stream
  HeardClock heard_;
  std::chrono::steady_clock::time_point lastLook_{};  // when the clock last moved
  std::vector<std::uint8_t> pending_;                  // played since the last wait
  bool paused_ = false;
  std::chrono::steady_clock::time_point resumed_{};  // when a pause last ended
  bool dry_ = false;  // the server ran out of sound and waits for more
  std::chrono::steady_clock::time_point lastHeard_ = std::chrono::steady_clock::now();
};

}  // namespace host
