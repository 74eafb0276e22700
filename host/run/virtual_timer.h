// Acts at chosen moments of virtual time: the time limit, pictures of the
// screen at given times. Belongs to the machine's clock while it lives.
#pragma once
#include <functional>

#include "platform/clock.h"

namespace host {

class VirtualTimer : public platform::TimedDevice {
 public:
  // `action` runs when the clock reaches its moment and returns the next
  // one (platform::NEVER: no more).
  using Action = std::function<platform::Tick(platform::Tick due)>;

  VirtualTimer(platform::Clock& clock, platform::Tick first, Action action);
  ~VirtualTimer() override;
  VirtualTimer(const VirtualTimer&) = delete;
  VirtualTimer& operator=(const VirtualTimer&) = delete;

  platform::Tick NextEvent() const override { return next_; }
  void AdvanceTo(platform::Tick now) override;

 private:
  platform::Clock& clock_;
  platform::Tick next_;
  Action action_;
};

}  // namespace host
