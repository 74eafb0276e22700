#include "host/pacer.h"

#include <algorithm>
#include <thread>

#include "host/options.h"

namespace host {

namespace {
constexpr auto STEP = std::chrono::milliseconds(5);
}

platform::Tick Pacer::HostNow() const {
  if (clock_) return clock_();
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  return static_cast<platform::Tick>(static_cast<long double>(ns) * platform::PIT_HZ / 1e9L);
}

void Pacer::Suspend() { suspendedAt_ = std::chrono::steady_clock::now(); }

void Pacer::Resume() { start_ += std::chrono::steady_clock::now() - suspendedAt_; }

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
