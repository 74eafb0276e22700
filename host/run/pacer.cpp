#include "host/run/pacer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "host/run/options.h"

namespace host {

namespace {
// The longest the machine sleeps: about one block of the sound device, so
// that what the device takes is replaced about as fast, and the screen and
// the window's keys are looked at often enough.
constexpr auto MAX_STEP = std::chrono::milliseconds(10);
constexpr auto MIN_STEP = std::chrono::milliseconds(1);
}  // namespace

platform::Tick AheadOfHeard(double heardSeconds, double leadSeconds) {
  return static_cast<platform::Tick>((heardSeconds + leadSeconds) * static_cast<double>(platform::PIT_HZ));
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

// A signal the host handles (a stop, a resize) ends the wait as a key does:
// a device that sleeps until it needs sound may sleep some tenths of a second.
void Pacer::Sleep(std::chrono::nanoseconds step) {
  static const bool terminal = isatty(STDIN_FILENO) == 1;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  const long long ns = std::max<long long>(0, step.count());
  const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  (void)::ppoll(&in, terminal ? 1 : 0, &timeout, nullptr);
}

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
  offset_ += (static_cast<std::int64_t>(now) - static_cast<std::int64_t>(virtualAt)) -
             (static_cast<std::int64_t>(HostNow()) - static_cast<std::int64_t>(hostAt));
}

platform::Tick Pacer::Idle(platform::Tick now, platform::Tick target, const Poll& poll) {
  if (!realTime_) return RunFree(target);
  while (true) {
    if (poll && poll()) return std::max(now, std::min(target, HostNow()));
    const platform::Tick host = HostNow();
    if (target != platform::NEVER && host >= target) return target;
    // The machine catches up with the host even before its next event, so
    // the card hands over its sound as soon as the device has taken some.
    if (host > now) return host;
    auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(MAX_STEP);
    if (target != platform::NEVER) {
      const auto due = std::chrono::nanoseconds(
          static_cast<long long>(static_cast<long double>(target - host) * 1e9L / platform::PIT_HZ));
      step = std::clamp(due, std::chrono::nanoseconds(MIN_STEP), step);
    }
    wait_(step);
    if (target == platform::NEVER) return std::max(now, HostNow());
  }
}

}  // namespace host
