// How virtual time relates to the host's time. Free-running: the machine
// goes straight to its next event, so a run that only writes files is as
// fast as the host allows and always gives the same result. Real time: the
// machine waits for the host clock, in short steps so that the host can
// look at its input meanwhile.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "platform/types.h"

namespace host {

// How far a machine paced by its sound may run ahead of what the listener
// has heard: a little more than one block of the card, so the output never
// runs dry, and little enough that a key acts at once.
constexpr double AUDIO_LEAD_SECONDS = 0.1;
// The tick such a machine may run to, after `heardSeconds` of its sound. A
// host that hands over sound as soon as its device takes a block gets by
// with a shorter lead.
platform::Tick AheadOfHeard(double heardSeconds, double leadSeconds = AUDIO_LEAD_SECONDS);

// Free-running: straight to the next event; a machine with none can only
// stop (NothingLeftToHappen).
platform::Tick RunFree(platform::Tick target);

class Pacer {
 public:
  using Clock = std::function<platform::Tick()>;  // where the host's clock stands, in ticks
  using Poll = std::function<bool()>;             // true: the host has input for the machine
  // One wait for the host clock to move on, of at most the given length.
  using Wait = std::function<void(std::chrono::nanoseconds)>;

  // The host's wall clock, counted from this call.
  static Clock WallClock();
  // Sleeps for `step`, or less when a key arrives at the terminal or a
  // signal comes first.
  static void Sleep(std::chrono::nanoseconds step);

  // A host that must not block (a page gives its event loop back) brings
  // its own clock and its own way of waiting; the defaults stay out of its
  // build then.
  explicit Pacer(bool realTime, Clock clock = WallClock(), Wait wait = Sleep)
      : realTime_(realTime), clock_(std::move(clock)), wait_(std::move(wait)) {}
  bool realTime() const { return realTime_; }
  // Returns the tick that virtual time may move to.
  platform::Tick Idle(platform::Tick now, platform::Tick target, const Poll& poll);
  // Paces by another clock from now on (an audio device's, instead of the
  // wall clock).
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Waits the way that clock's device wants (it knows when it needs sound).
  void SetWait(Wait wait) { wait_ = std::move(wait); }
  // Virtual time stops following the host's clock at `now` (a pause, a run
  // at full speed, the change to a new machine) ...
  void Hold(platform::Tick now);
  // ... and follows it again from `now`, as if the host's clock had moved
  // with it meanwhile. Nothing happens when it was not held.
  void Release(platform::Tick now);

 private:
  platform::Tick HostNow() const;
  bool realTime_;
  Clock clock_;
  Wait wait_;
  std::int64_t offset_ = 0;  // added to the host's clock
  std::optional<std::pair<platform::Tick, platform::Tick>> held_;  // virtual and host time at Hold
};

}  // namespace host
