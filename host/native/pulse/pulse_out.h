// Real-time sound straight to a PulseAudio server, in the card's own format,
// without a sound thread of our own: the machine writes each stretch of
// sound as it plays it, and the server holds a lead of it. The server's
// playing position is the clock that paces the machine; it moves in steps
// of one refill, so that the machine wakes once per refill (or for a key)
// and not at every event of the card.
//
// The lead is deep while only the terminal shows the run: machine and server
// then wake a few times a second (the process wakes a little more often,
// when what it shows of what is heard changes), and a key is heard at once,
// since what the server holds beyond a short margin is written over with what
// the machine makes after the key (Answer). With the window it is short, as the
// window's pictures show the machine's present and must go with the sound.
//
// A server that goes away is said once; the machine goes on by the wall
// clock, and the server (or a new one) is taken again when it answers.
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
  struct Holding;  // how deep a lead, and how it is refilled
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
  // Sleeps until the next refill is due, or until what is shown changes
  // (ShowBy), or less when a key arrives first.
  void Wait();
  // The next wait ends by `when` at the latest.
  void ShowBy(std::chrono::steady_clock::time_point when) { showBy_ = when; }
  void Pause(bool paused);
  void Drain();
  // What is queued beyond a short margin ahead of the listener is dropped and
  // counts as heard: the machine's next sound is heard next.
  void Answer();
  // Seconds written and not yet heard.
  double Unheard() const;
  // The short lead from now on (a picture shows the machine's present).
  void KeepShort();
  // Empty while the server plays; otherwise what the status line says.
  const std::string& trouble() const { return trouble_; }

 private:
  PulseOut();
  bool Open();
  void Close();
  void Flush();  // hands the sound played since the last wait to the server
  void Pump();                               // sends what is written, takes the server's replies
  bool WaitFor(const auto& done, double seconds);  // runs the loop until done() or the time is up
  double Look();
  double Reported() const;  // may be below zero; see there
  double Played() const;
  void AskPosition();
  bool StreamReady() const;
  void WatchServer();   // notices a server that went away, and one that came back
  bool Reconnect();     // a new connection, answered later
  static void RanDry(pa_stream* stream, void* self);
  static void StartedAgain(pa_stream* stream, void* self);
  const Holding* holding_;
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
  std::chrono::steady_clock::time_point showBy_ = std::chrono::steady_clock::time_point::max();
  std::vector<std::uint8_t> pending_;                  // played since the last wait
  std::int64_t seek_ = 0;  // where the next write goes, from the end of the last (Answer)
  bool paused_ = false;
  std::chrono::steady_clock::time_point resumed_{};  // when a pause last ended
  bool dry_ = false;  // the server ran out of sound and waits for more
  std::chrono::steady_clock::time_point lastHeard_ = std::chrono::steady_clock::now();
  std::string trouble_;
  bool openFailed_ = false;  // this connection could not open a stream
  std::chrono::steady_clock::time_point lastTry_{};  // the last connection tried
};

}  // namespace host
