// The 8254 model on its own, with a recording owner: count byte order per
// access mode, BCD counts, latches and the owner's hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/timer8254.h"

namespace {

using platform::Timer8254;

struct RecordingOwner : Timer8254::Owner {
  std::uint16_t CurrentCount(int index) const override { return shown[static_cast<std::size_t>(index)]; }
  void CounterWillChange(int index) override { events.push_back("change " + std::to_string(index)); }
  void CountLoaded(int index, bool wasCounting) override {
    events.push_back("loaded " + std::to_string(index) + (wasCounting ? " again" : ""));
  }
  std::uint16_t shown[3] = {0x1234, 0x5678, 0x9ABC};
  std::vector<std::string> events;
};

struct CountCase {
  const char* name;
  std::uint8_t control;
  std::vector<std::uint8_t> bytes;
  std::uint32_t count;
};

TEST(Timer8254, CountBytesFollowTheAccessModeAndBcd) {
  const CountCase cases[] = {
      {"low then high", 0x34, {0x0E, 0x00}, 14},
      {"zero is 65536", 0x34, {0x00, 0x00}, 0x10000},
      {"low byte only", 0x14, {0x2A}, 0x2A},
      {"high byte only", 0x24, {0x01}, 0x100},
      {"bcd", 0x35, {0x34, 0x12}, 1234},
      {"bcd zero is 10000", 0x35, {0x00, 0x00}, 10000},
  };
  for (const CountCase& c : cases) {
    RecordingOwner owner;
    Timer8254 timer(owner);
    timer.WriteControl(c.control);
    EXPECT_FALSE(timer.counter(0).loaded) << c.name;
    for (std::uint8_t b : c.bytes) timer.WriteCount(0, b);
    EXPECT_TRUE(timer.counter(0).loaded) << c.name;
    EXPECT_EQ(timer.counter(0).count, c.count) << c.name;
  }
}

TEST(Timer8254, ModesAndTheirPeriodicAliases) {
  RecordingOwner owner;
  Timer8254 timer(owner);
  for (std::uint8_t mode = 0; mode < 8; ++mode) {
    timer.WriteControl(static_cast<std::uint8_t>(0x70 | mode << 1));
    EXPECT_EQ(timer.counter(1).mode, mode);
    EXPECT_EQ(timer.counter(1).Periodic(), mode == 2 || mode == 3 || mode == 6 || mode == 7) << int{mode};
  }
}

TEST(Timer8254, OwnerHearsChangesBeforeTheyApply) {
  RecordingOwner owner;
  Timer8254 timer(owner);
  timer.WriteControl(0x36);  // counter 0, both bytes, mode 3
  timer.WriteCount(0, 0x10);
  timer.WriteCount(0, 0x00);
  timer.WriteCount(0, 0x20);
  timer.WriteCount(0, 0x00);
  timer.WriteControl(0x00);  // a latch command changes nothing
  timer.WriteControl(0xC0);  // read-back: ignored
  EXPECT_EQ(owner.events, (std::vector<std::string>{"change 0", "change 0", "loaded 0", "change 0", "loaded 0 again"}));
  EXPECT_EQ(timer.counter(0).count, 0x20u);
}

TEST(Timer8254, ReadsShowTheOwnersCountOrTheLatch) {
  RecordingOwner owner;
  Timer8254 timer(owner);
  timer.WriteControl(0x74);  // counter 1, both bytes
  EXPECT_EQ(timer.ReadCount(1), 0x78);
  EXPECT_EQ(timer.ReadCount(1), 0x56);
  timer.WriteControl(0x40);  // latch counter 1
  owner.shown[1] = 0x1111;
  timer.WriteControl(0x40);  // a second latch keeps the first value
  EXPECT_EQ(timer.ReadCount(1), 0x78);
  EXPECT_EQ(timer.ReadCount(1), 0x56);
  // The latch is released once read in full: the next read is live.
  EXPECT_EQ(timer.ReadCount(1), 0x11);
  timer.WriteControl(0xA4);  // counter 2, high byte only
  EXPECT_EQ(timer.ReadCount(2), 0x9A);
  EXPECT_EQ(timer.ReadCount(2), 0x9A);
}

}  // namespace
