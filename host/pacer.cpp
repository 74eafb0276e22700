#include "host/pacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/options.h"

namespace host {

namespace {
constexpr auto STEP = std::chrono::milliseconds(5);
}

platform::Tick AheadOfHeard(double heardSeconds) {
  return static_cast<platform::Tick>((heardSeconds + AUDIO_LEAD_SECONDS) * static_cast<double>(platform::PIT_HZ));
}

platform::Tick RunFree(platform::Tick target) {
  if (target == platform::NEVER) throw NothingLeftToHappen{};
  return target;
}

Pacer::Clock Pacer::WallClock() {
  return [start = std::chrono::steady_clock::now()] {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    return static_cast<platform::Tick>(static_cast<long double>(ns) * platform::PIT_HZ / 1e9L);
  };
}

void Pacer::SleepAStep() { std::this_thread::sleep_for(STEP); }

platform::Tick Pacer::Idle(platform::Tick now, platform::Tick target, const Poll& poll) {
  if (!realTime_) return RunFree(target);
  while (true) {
    if (poll && poll()) return std::max(now, std::min(target, clock_()));
    const platform::Tick host = clock_();
    if (target != platform::NEVER && host >= target) return target;
    wait_();
    if (target == platform::NEVER) return std::max(now, clock_());
  }
}

}  // namespace host
