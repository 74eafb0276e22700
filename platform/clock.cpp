#include "platform/clock.h"

#include <algorithm>

namespace platform {

void Clock::Remove(TimedDevice* device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

Tick Clock::NextEvent() const {
  Tick next = NEVER;
  for (const TimedDevice* d : devices_) next = std::min(next, d->NextEvent());
  return next;
}

void Clock::AdvanceTo(Tick target) {
  // A device may be due at the present tick (a timer set for the moment the
  // clock already stands at): it still gets its turn.
  if (target < now_) return;
  now_ = target;
  // Devices may add or remove others while advancing; work on a copy.
  const std::vector<TimedDevice*> devices = devices_;
  for (TimedDevice* d : devices) d->AdvanceTo(target);
}

}  // namespace platform
