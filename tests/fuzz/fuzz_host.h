// The host side of a fuzzing run: no pacing, sound thrown away, a run that
// would wait for ever ends at once, and every run ends at a fixed virtual time.
#pragma once
#include "platform/clock.h"
#include "platform/host_link.h"
#include "platform/types.h"

namespace fuzz_host {

class FuzzHost : public platform::HostLink {
 public:
  platform::Tick Idle(platform::Tick, platform::Tick target) override {
    if (target == platform::NEVER) throw platform::Terminated{124};
    return target;
  }
};

class RunLimit : public platform::TimedDevice {
 public:
  explicit RunLimit(platform::Tick end) : end_(end) {}
  platform::Tick NextEvent() const override { return end_; }
  void AdvanceTo(platform::Tick now) override {
    if (now >= end_) throw platform::Terminated{124};
  }

 private:
  platform::Tick end_;
};

}  // namespace fuzz_host
