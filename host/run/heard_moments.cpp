#include "host/run/heard_moments.h"

#include "platform/clock.h"

namespace host {

namespace {
// How far apart in the machine's time the moments are kept: finer than the
// terminal is drawn, and few enough for the deepest lead (0.6 s) to need
// only some dozens.
const platform::Tick STEP = platform::SecondsToTicks(0.01);
// A listener who hears nothing for a long while (a device that stalls) does
// not make the host keep more than this.
constexpr std::size_t MOST_KEPT = 400;
}  // namespace

bool HeardMoments::Due(platform::Tick now) const { return kept_.empty() || now >= kept_.back().at + STEP; }

void HeardMoments::Keep(Moment moment) {
  if (kept_.size() >= MOST_KEPT) kept_.pop_front();
  kept_.push_back(std::move(moment));
}

const Moment* HeardMoments::At(platform::Tick heard) {
  while (kept_.size() > 1 && kept_[1].at <= heard) kept_.pop_front();
  return kept_.empty() ? nullptr : &kept_.front();
}

}  // namespace host
