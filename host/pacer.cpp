/*
 * Maps the host's clock to machine ticks and decides how far virtual time may move while the
 * machine idles. Idle returns the target at once when free-running; in real time it polls for
 * input and sleeps in short steps until HostNow reaches the target. HostNow is the clock plus
 * offset_, which Release adjusts for the stretch since Hold.
 */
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
  // With no event due and no polling here, nothing could ever wake the machine.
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

platform::Tick Pacer::HostNow() const {
  const std::int64_t shifted = static_cast<std::int64_t>(clock_()) + offset_;
  return shifted > 0 ? static_cast<platform::Tick>(shifted) : 0;
}

void Pacer::Hold(platform::Tick now) {
  if (!held_) held_ = std::make_pair(now, HostNow());
}

void Pacer::Release(platform::Tick now) {
  if (!held_) return;
  const auto [virtualAt, hostAt] = *held_;
  held_.reset();
  // Virtual time that moved 100 ticks while the host moved 500 adds -400, so HostNow stands just
  // 100 past its value at Hold.
  offset_ += (static_cast<std::int64_t>(now) - static_cast<std::int64_t>(virtualAt)) -
             (static_cast<std::int64_t>(HostNow()) - static_cast<std::int64_t>(hostAt));
}

platform::Tick Pacer::Idle(platform::Tick now, platform::Tick target, const Poll& poll) {
  if (!realTime_) return RunFree(target);
  while (true) {
    if (poll && poll()) return std::max(now, std::min(target, HostNow()));
    const platform::Tick host = HostNow();
    if (target != platform::NEVER && host >= target) return target;
    wait_();
    if (target == platform::NEVER) return std::max(now, HostNow());
  }
}

}  // namespace host
