#include "host/pacer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "host/options.h"

namespace host {

namespace {
// The longest the machine sleeps: about one block of the sound device, so
// that what the device takes is replaced about as fast, and the screen and
// the window's keys are looked at often enough.
constexpr auto MAX_STEP = std::chrono::milliseconds(10);
constexpr auto MIN_STEP = std::chrono::milliseconds(1);

// Sleeps for STEP, or less when a key arrives at the terminal first.
void Sleep(std::chrono::nanoseconds step) {
  static const bool terminal = isatty(STDIN_FILENO) == 1;
  if (!terminal) {
    std::this_thread::sleep_for(step);
    return;
  }
  pollfd in{STDIN_FILENO, POLLIN, 0};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(step).count();
  (void)::poll(&in, 1, static_cast<int>(std::max<long long>(1, ms)));
}
}  // namespace

platform::Tick Pacer::HostNow() const {
  if (clock_) return clock_();
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  return static_cast<platform::Tick>(static_cast<long double>(ns) * platform::PIT_HZ / 1e9L);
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
    // The machine catches up with the host even before its next event, so
    // the card hands over its sound as soon as the device has taken some.
    if (host > now) return host;
    auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(MAX_STEP);
    if (target != platform::NEVER) {
      const auto due = std::chrono::nanoseconds(
          static_cast<long long>(static_cast<long double>(target - host) * 1e9L / platform::PIT_HZ));
      step = std::clamp(due, std::chrono::nanoseconds(MIN_STEP), step);
    }
    Sleep(step);
    if (target == platform::NEVER) return std::max(now, HostNow());
  }
}

}  // namespace host
