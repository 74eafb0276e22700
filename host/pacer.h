// How virtual time relates to the host's time. Free-running: the machine
// goes straight to its next event, so a run that only writes files is as
// fast as the host allows and always gives the same result. Real time: the
// machine waits for the host clock, in short steps so that the host can
// look at its input meanwhile.
#pragma once
#include <chrono>
#include <functional>

#include "platform/types.h"

namespace host {

class Pacer {
 public:
  using Poll = std::function<bool()>;  // true: the host has input for the machine

  explicit Pacer(bool realTime) : realTime_(realTime), start_(std::chrono::steady_clock::now()) {}
  bool realTime() const { return realTime_; }
  // Returns the tick that virtual time may move to.
  platform::Tick Idle(platform::Tick now, platform::Tick target, const Poll& poll);
  // A hook that tells where the host's own clock stands, in ticks (for
  // pacing by an audio device instead of the wall clock).
  void SetClock(std::function<platform::Tick()> clock) { clock_ = std::move(clock); }
  // The wall time between these two calls does not count: virtual time does
  // not catch up with a run that was suspended.
  void Suspend();
  void Resume();

 private:
  platform::Tick HostNow() const;
  bool realTime_;
  std::chrono::steady_clock::time_point start_;
  std::function<platform::Tick()> clock_;
  std::chrono::steady_clock::time_point suspendedAt_{};
};

}  // namespace host
