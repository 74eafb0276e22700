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

// How far a machine paced by its sound may run ahead of what the listener
// has heard: a little more than one block of the card, so the output never
// runs dry, and little enough that a key acts at once.
constexpr double AUDIO_LEAD_SECONDS = 0.1;
// The tick such a machine may run to, after `heardSeconds` of its sound.
platform::Tick AheadOfHeard(double heardSeconds);

class Pacer {
 public:
  using Poll = std::function<bool()>;  // true: the host has input for the machine
  using Wait = std::function<void()>;  // one short wait for the host clock to move on

  explicit Pacer(bool realTime) : realTime_(realTime), start_(std::chrono::steady_clock::now()) {}
  bool realTime() const { return realTime_; }
  // Returns the tick that virtual time may move to.
  platform::Tick Idle(platform::Tick now, platform::Tick target, const Poll& poll);
  // A hook that tells where the host's own clock stands, in ticks (for
  // pacing by an audio device instead of the wall clock).
  void SetClock(std::function<platform::Tick()> clock) { clock_ = std::move(clock); }
  // A host that must not block (a page gives its event loop back) waits in
  // its own way instead of sleeping.
  void SetWait(Wait wait) { wait_ = std::move(wait); }

 private:
  platform::Tick HostNow() const;
  bool realTime_;
  std::chrono::steady_clock::time_point start_;
  std::function<platform::Tick()> clock_;
  Wait wait_;
};

}  // namespace host
