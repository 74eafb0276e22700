/*
 * Runs an action at each moment it asks for: the action returns the next due tick, and AdvanceTo
 * catches up on several.
 */
#include "host/run/virtual_timer.h"

namespace host {

VirtualTimer::VirtualTimer(platform::Clock& clock, platform::Tick first, Action action)
    : clock_(clock), next_(first), action_(std::move(action)) {
  clock_.Add(this);
}

VirtualTimer::~VirtualTimer() { clock_.Remove(this); }

void VirtualTimer::AdvanceTo(platform::Tick now) {
  while (next_ != platform::NEVER && next_ <= now) next_ = action_(next_);
}

}  // namespace host
