#include "host/run/heard_clock.h"

#include <algorithm>

namespace host {

double HeardClock::Look(double played, double written, bool nothingPlays, double wallSeconds) {
  played = std::min(played, written);
  if (played >= written || nothingPlays) idle_ += wallSeconds;
  // The machine made sound only up to where it was allowed to run; idle
  // time beyond that would be a gap filled with sound, queued on top of
  // the lead.
  idle_ = std::max(0.0, std::min(idle_, Allowed() - base_ - written));
  heard_ = std::max(heard_, base_ + played + idle_);
  return heard_;
}

void HeardClock::NewStream(double written) { base_ += written; }

}  // namespace host
