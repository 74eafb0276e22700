#include "host/pacer.h"

#include <algorithm>
#include <thread>

#include "host/options.h"

namespace host {

namespace {
constexpr auto STEP = std::chrono::milliseconds(5);
}

platform::Tick Pacer::HostNow() const {
  platform::Tick raw = 0;
  if (clock_) {
    raw = clock_();
  } else {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    raw = static_cast<platform::Tick>(static_cast<long double>(ns) * platform::PIT_HZ / 1e9L);
  }
  const std::int64_t shifted = static_cast<std::int64_t>(raw) + offset_;
  return shifted > 0 ? static_cast<platform::Tick>(shifted) : 0;
}

void Pacer::Hold(platform::Tick now) {
  if (!held_) held_ = std::make_pair(now, HostNow());
}

void Pacer::Release(platform::Tick now) {
  if (!held_) return;
  const auto [virtualAt, hostAt] = *held_;
  held_.reset();
  offset_ += (static_cast<std::int64_t>(now) - static_cast<std::int64_t>(virtualAt)) -
             (static_cast<std::int64_t>(HostNow()) - static_cast<std::int64_t>(hostAt));
}

platform::Tick Pacer::Idle(platform::Tick now, platform::Tick target, const Poll& poll) {
  if (!realTime_) {
    if (target == platform::NEVER) throw NothingLeftToHappen{};
    return target;
  }
  while (true) {
    if (poll && poll()) return std::max(now, std::min(target, HostNow()));
    const platform::Tick host = HostNow();
    if (target != platform::NEVER && host >= target) return target;
    std::this_thread::sleep_for(STEP);
    if (target == platform::NEVER) return std::max(now, HostNow());
  }
}

}  // namespace host
