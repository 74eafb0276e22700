// The virtual clock hands each device its moments: also one that is due at
// the very tick the clock stands at, which would otherwise never come.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace {

using platform::Tick;

class Alarm : public platform::TimedDevice {
 public:
  explicit Alarm(std::vector<Tick> moments) : moments_(std::move(moments)) {}
  Tick NextEvent() const override { return next_ < moments_.size() ? moments_[next_] : platform::NEVER; }
  void AdvanceTo(Tick now) override {
    while (next_ < moments_.size() && moments_[next_] <= now) rang.push_back(moments_[next_++]);
  }
  std::vector<Tick> rang;

 private:
  std::vector<Tick> moments_;
  std::size_t next_ = 0;
};

// Runs the clock as the machine's idle loop does, for at most `steps` steps.
void RunClock(platform::Clock& clock, int steps) {
  for (int i = 0; i < steps && clock.NextEvent() != platform::NEVER; ++i) clock.AdvanceTo(clock.NextEvent());
}

TEST(Clock, EveryDeviceGetsEachOfItsMomentsInOrder) {
  struct Case {
    std::vector<Tick> moments;
    Tick start;  // where the clock stands when the device is added
  };
  const std::vector<Case> cases = {
      {{0, 5, 9}, 0},  // the first moment is the present one
      {{7, 7, 8}, 0},  // two moments at one tick
      {{3, 4}, 3},     // added at a moment the clock has reached by itself
      {{100}, 0},
  };
  for (const Case& c : cases) {
    platform::Clock clock;
    Alarm start({c.start});
    clock.Add(&start);
    RunClock(clock, 4);
    clock.Remove(&start);
    Alarm alarm(c.moments);
    clock.Add(&alarm);
    RunClock(clock, 10);
    EXPECT_EQ(alarm.rang, c.moments);
    EXPECT_EQ(clock.now(), c.moments.back());
    clock.Remove(&alarm);
  }
}

}  // namespace
