// The card's resident driver on the multiplex interrupt, called the way a
// player's detection calls it.
#include <gtest/gtest.h>

#include "platform/card_driver.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_devices.h"

namespace {

TEST(CardDriver, AnswersItsThreeFunctions) {
  platform::Machine m;
  platform::ProAudioSpectrumConfig config;
  // The last call below has to give these two back, 5 in the low byte of BX and 10 in that of CX.
  config.dma = 5;
  config.irq = 10;
  ASSERT_NE(platform::InstallCardDriver(m, config), nullptr);

  const mux::MuxRegs check = mux::Int2F({0xBC00, 0x3F3F, 0, 0});
  // Only the XOR of the three registers is checked, not how the driver spreads the value over
  // them.
  EXPECT_EQ(check.bx ^ check.cx ^ check.dx, 0x4D56);

  // The table comes back as a far pointer, segment in DX and offset in BX.
  const mux::MuxRegs table = mux::Int2F({0xBC02, 0, 0, 0});
  EXPECT_EQ(table.ax, 0x4D56);
  // The table lies below the DOS arena and holds the driver's register mirrors.
  const auto linear = platform::Memory::Linear(table.dx, table.bx);
  EXPECT_LT(linear + 0x40, platform::Memory::Linear(m.dosMemory.firstMcb(), 0));
  EXPECT_EQ(pc::Peek(table.dx, static_cast<std::uint16_t>(table.bx + 0x12)), 0x09);
  EXPECT_EQ(pc::Peek(table.dx, static_cast<std::uint16_t>(table.bx + 0x0E)), 0x00);
  EXPECT_EQ(pc::PeekW(table.dx, static_cast<std::uint16_t>(table.bx + 0x14)), 0x0000);

  const mux::MuxRegs card = mux::Int2F({0xBC04, 0, 0, 0});
  EXPECT_EQ(card.bx & 0xFF, 5);
  EXPECT_EQ(card.cx & 0xFF, 10);
}

TEST(CardDriver, OtherCallsAndAnAbsentDriverLeaveTheRegisters) {
  for (const bool present : {true, false}) {
    // Each round has its own machine, so the one without a driver does not follow an installation
    // on the same machine.
    platform::Machine m;
    platform::ProAudioSpectrumConfig config;
    config.driverPresent = present;
    EXPECT_EQ(platform::InstallCardDriver(m, config) != nullptr, present);
    const mux::MuxRegs other = mux::Int2F({0x1600, 0x1111, 0x2222, 0x3333});
    EXPECT_EQ(other.ax, 0x1600);
    EXPECT_EQ(other.bx, 0x1111);
    // With another check word in BX the call must leave BX alone, even when the driver is present.
    const mux::MuxRegs wrongCheck = mux::Int2F({0xBC00, 0x1234, 0, 0});
    EXPECT_EQ(wrongCheck.bx, 0x1234);
    const mux::MuxRegs check = mux::Int2F({0xBC00, 0x3F3F, 0, 0});
    // Without a driver the registers keep 0x3F3F, 0 and 0, whose XOR is 0x3F3F and not 0x4D56, so
    // the comparison is false as expected.
    EXPECT_EQ((check.bx ^ check.cx ^ check.dx) == 0x4D56, present);
    if (!present) {
      EXPECT_EQ(check.ax, 0xBC00);
      EXPECT_EQ(check.bx, 0x3F3F);
    }
  }
}

}  // namespace
