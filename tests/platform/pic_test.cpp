// The two cascaded interrupt controllers: priority, masks, the lines in
// service, end of interrupt and the slave's request through master line 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/pic.h"

namespace {

using platform::InterruptControllers;

class Pics : public ::testing::Test {
 protected:
  Pics() {
    pics.master().WriteData(0x00);  // every line open
    pics.slave().WriteData(0x00);
  }
  void Eoi(bool slave) {
    if (slave) pics.slave().WriteCommand(0x20);
    pics.master().WriteCommand(0x20);
  }
  InterruptControllers pics;
};

TEST_F(Pics, NothingRequestedIsNothingPending) {
  EXPECT_FALSE(pics.HasPending());
  EXPECT_EQ(pics.AcknowledgeNext(), std::nullopt);
  EXPECT_EQ(pics.master().irr(), 0);
}

TEST_F(Pics, LowerLinesGoFirstAndALineInServiceHoldsBackTheLowerOnes) {
  pics.RaiseIrq(5);
  pics.RaiseIrq(1);
  ASSERT_TRUE(pics.HasPending());
  EXPECT_EQ(pics.AcknowledgeNext(), 0x09);
  // IRQ 5 waits while IRQ 1 is in service.
  EXPECT_FALSE(pics.HasPending());
  pics.RaiseIrq(0);
  EXPECT_EQ(pics.AcknowledgeNext(), 0x08);  // a higher line nests
  Eoi(false);
  EXPECT_FALSE(pics.HasPending());
  Eoi(false);
  EXPECT_EQ(pics.AcknowledgeNext(), 0x0D);
  EXPECT_EQ(pics.master().isr(), 0x20);
  EXPECT_EQ(pics.master().eoiCount(), 2);
}

// Every combination of requests and lines in service, under masks that
// open all, none, and some lines: the line served next is the lowest that
// is requested and open, if no line at or below it is in service.
TEST(Pic8259Priority, TheNextLineIsTheLowestOpenRequestBelowEveryLineInService) {
  for (const unsigned mask : {0x00u, 0xFFu, 0x5Au, 0x81u, 0x3Cu}) {
    for (unsigned inService = 0; inService < 256; ++inService) {
      for (unsigned requested = 0; requested < 256; ++requested) {
        platform::Pic8259 pic;
        pic.Reset(0x08, 0x00);
        for (int line = 0; line < 8; ++line) {
          if ((inService >> line) & 1) {
            pic.Request(line);
            pic.Acknowledge(line);
          }
        }
        for (int line = 0; line < 8; ++line) {
          if ((requested >> line) & 1) pic.Request(line);
        }
        pic.WriteData(static_cast<std::uint8_t>(mask));
        std::optional<int> expected;
        for (int line = 0; line < 8 && !((inService >> line) & 1); ++line) {
          if (((requested & ~mask) >> line) & 1) {
            expected = line;
            break;
          }
        }
        ASSERT_EQ(pic.PendingLine(), expected) << "mask " << mask << " in service " << inService << " requested " << requested;
      }
    }
  }
}

TEST_F(Pics, AMaskedRequestStaysLatchedUntilTheMaskOpens) {
  pics.master().WriteData(0x08);
  pics.RaiseIrq(3);
  EXPECT_FALSE(pics.HasPending());
  EXPECT_EQ(pics.master().irr(), 0x08);
  pics.master().WriteData(0x00);
  ASSERT_TRUE(pics.HasPending());
  EXPECT_EQ(pics.AcknowledgeNext(), 0x0B);
}

TEST_F(Pics, SlaveLinesArriveThroughMasterLineTwo) {
  pics.RaiseIrq(2);  // the AT's IRQ 2 is the slave's IRQ 9
  EXPECT_EQ(pics.slave().irr(), 0x02);
  ASSERT_TRUE(pics.HasPending());
  EXPECT_EQ(pics.master().irr(), 0x04);
  EXPECT_EQ(pics.AcknowledgeNext(), 0x71);
  EXPECT_EQ(pics.master().isr(), 0x04);
  EXPECT_EQ(pics.slave().isr(), 0x02);
  pics.RaiseIrq(12);
  EXPECT_FALSE(pics.HasPending());  // the cascade line is still in service
  Eoi(true);
  EXPECT_EQ(pics.AcknowledgeNext(), 0x74);
}

// The master's cascade request follows the slave: once the slave's request
// is masked the master no longer shows one, even while the master masks the
// cascade line too.
TEST_F(Pics, TheCascadeRequestIsWithdrawnWithTheSlaveRequest) {
  for (const std::uint8_t masterMask : {0x00, 0x04}) {
    pics.slave().WriteData(0x00);
    pics.master().WriteData(0x00);
    pics.RaiseIrq(10);
    ASSERT_TRUE(pics.HasPending());
    EXPECT_EQ(pics.master().irr(), 0x04);
    pics.master().WriteData(masterMask);
    pics.slave().WriteData(0x04);
    EXPECT_FALSE(pics.HasPending());
    EXPECT_EQ(pics.master().irr(), 0x00) << int{masterMask};
    EXPECT_EQ(pics.slave().irr(), 0x04);
    pics.master().WriteData(0x00);
    pics.slave().WriteData(0x00);
    ASSERT_TRUE(pics.HasPending());
    EXPECT_EQ(pics.AcknowledgeNext(), 0x72);
    Eoi(true);
  }
}

TEST_F(Pics, ReadRegisterCommandSelectsRequestsOrInService) {
  pics.RaiseIrq(4);
  pics.RaiseIrq(6);
  EXPECT_EQ(pics.master().ReadCommand(), 0x50);
  ASSERT_EQ(pics.AcknowledgeNext(), 0x0C);
  pics.master().WriteCommand(0x0B);  // OCW3: read the in-service register
  EXPECT_EQ(pics.master().ReadCommand(), 0x10);
  pics.master().WriteCommand(0x64);  // specific EOI for line 4
  EXPECT_EQ(pics.master().ReadCommand(), 0x00);
  pics.master().WriteCommand(0x0A);
  EXPECT_EQ(pics.master().ReadCommand(), 0x40);
}

}  // namespace
