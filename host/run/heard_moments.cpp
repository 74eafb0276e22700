#include "host/run/heard_moments.h"

#include <algorithm>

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
  // Told once here, so that the host, waiting, knows without comparing
  // screens when to look again.
  moment.newScreen =
      kept_.empty() || kept_.back().textMode != moment.textMode || kept_.back().text != moment.text;
  if (kept_.size() >= MOST_KEPT) kept_.pop_front();
  kept_.push_back(std::move(moment));
}

const Moment* HeardMoments::At(platform::Tick heard) {
  while (kept_.size() > 1 && kept_[1].at <= heard) kept_.pop_front();
  return kept_.empty() ? nullptr : &kept_.front();
}

platform::Tick HeardMoments::NextNewScreen() const {
  const auto next = std::find_if(kept_.begin() + (kept_.empty() ? 0 : 1), kept_.end(),
                                 [](const Moment& m) { return m.newScreen; });
  return next == kept_.end() ? platform::NEVER : next->at;
}

}  // namespace host
