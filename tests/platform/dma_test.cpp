// The two DMA controllers as devices see them after a program has set a
// channel up through the ports.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dma8237.h"
#include "platform/machine.h"

namespace {

using platform::DmaControllers;

// googletest builds a new fixture for each test, so every test starts with a new machine and newly
// installed controllers.
class DmaTest : public ::testing::Test {
 protected:
  void SetUp() override { dma = &platform::InstallDmaControllers(m); }

  // The channel programming sequence of a player: mask, mode, page, flip-flop,
  // address and count low byte first, unmask.
  void Program(int channel, std::uint8_t mode, std::uint8_t page, std::uint16_t address, std::uint16_t count) {
    // Channels 4 to 7 sit on the second controller, whose ports lie two apart. Channel 1 uses
    // address port 0x02, count port 0x03 and mask port 0x0A; channel 5 uses 0xC4, 0xC6 and 0xD4.
    const bool word = channel >= 4;
    const int c = channel & 3;
    const auto reg = [word](int n) { return static_cast<std::uint16_t>(word ? 0xD0 + 2 * n : 0x08 + n); };
    const auto addressPort = static_cast<std::uint16_t>(word ? 0xC0 + 4 * c : 2 * c);
    const auto countPort = static_cast<std::uint16_t>(word ? addressPort + 2 : addressPort + 1);
    // Bit 2 sets the channel's mask, so no transfer can run on a half-written address; the last
    // write, without that bit, opens the channel again.
    m.ports.Out(reg(2), static_cast<std::uint8_t>(c | 4));
    m.ports.Out(reg(3), static_cast<std::uint8_t>(mode | c));
    m.ports.Out(DmaControllers::PagePort(channel), page);
    // Any value written here resets the flip-flop, so the next byte counts as a low one; the page
    // is just a value at hand.
    m.ports.Out(reg(4), page);
    m.ports.Out(addressPort, static_cast<std::uint8_t>(address));
    m.ports.Out(addressPort, static_cast<std::uint8_t>(address >> 8));
    // The controller moves one unit more than the count says: 7 stands for 8 bytes, or 8 words on
    // a word channel.
    m.ports.Out(countPort, static_cast<std::uint8_t>(count));
    m.ports.Out(countPort, static_cast<std::uint8_t>(count >> 8));
    m.ports.Out(reg(2), static_cast<std::uint8_t>(c));
  }

  // The result is cut to what the controller delivered, so a short or empty vector means that it
  // moved less than asked.
  std::vector<std::uint8_t> Read(int channel, std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    out.resize(dma->Read(channel, out));
    return out;
  }

  // Writes 1, 4, 7, 10 and so on, so that in the short buffers here each byte tells its place.
  void FillMemory(std::uint32_t linear, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) *m.memory.LinearSpan(linear + static_cast<std::uint32_t>(i), 1) = static_cast<std::uint8_t>(i * 3 + 1);
  }

  platform::Machine m;
  DmaControllers* dma = nullptr;
};

// The low two bits stay clear for Program to put the channel in. The other modes below differ in
// few bits: 0x48 lacks auto-initialise, 0x54 writes to memory and 0x50 verifies.
constexpr std::uint8_t PLAYBACK = 0x58;  // single, auto-initialise, read

TEST_F(DmaTest, AutoInitialiseWrapsToTheStartOfTheBuffer) {
  FillMemory(0x23450, 8);
  Program(1, PLAYBACK, 0x02, 0x3450, 7);
  EXPECT_EQ(dma->UnitsAvailable(1, DmaControllers::Direction::Read), DmaControllers::UNLIMITED);
  const auto bytes = Read(1, 12);
  ASSERT_EQ(bytes.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], static_cast<std::uint8_t>((i % 8) * 3 + 1)) << i;
  // Twelve bytes through a buffer of eight end four into the second pass: 0x3450 + 4, and 7 - 4 =
  // 3 left in the count.
  EXPECT_EQ(dma->Channel(1).currentAddress, 0x3454);
  EXPECT_EQ(dma->Channel(1).currentCount, 3);
  // The terminal count shows once in the status register, with the page kept.
  EXPECT_EQ(m.ports.In(0x08) & 0x02, 0x02);
  EXPECT_EQ(m.ports.In(0x08) & 0x02, 0x00);
  EXPECT_EQ(m.ports.In(0x83), 0x02);
}

TEST_F(DmaTest, AddressAndCountReadBackThroughTheFlipFlop) {
  Program(3, PLAYBACK, 0x01, 0xBEEF, 0x1234);
  // Puts the flip-flop back to the low byte; each pair of reads then leaves it there for the next
  // pair.
  m.ports.Out(0x0C, 0);
  EXPECT_EQ(m.ports.In(0x06), 0xEF);
  EXPECT_EQ(m.ports.In(0x06), 0xBE);
  EXPECT_EQ(m.ports.In(0x07), 0x34);
  EXPECT_EQ(m.ports.In(0x07), 0x12);
}

TEST_F(DmaTest, WithoutAutoInitialiseTheChannelMasksItselfAtTheEnd) {
  FillMemory(0x10000, 4);
  Program(1, 0x48, 0x01, 0x0000, 3);
  EXPECT_EQ(dma->UnitsAvailable(1, DmaControllers::Direction::Read), 4u);
  EXPECT_EQ(Read(1, 10).size(), 4u);
  EXPECT_TRUE(dma->Channel(1).masked);
  // The count steps once past zero, from 0 to 0xFFFF, when the last unit has moved.
  EXPECT_EQ(dma->Channel(1).currentCount, 0xFFFF);
  EXPECT_TRUE(Read(1, 1).empty());
}

TEST_F(DmaTest, ByteChannelWrapsInsideItsPage) {
  *m.memory.LinearSpan(0x3FFFF, 1) = 0xAA;
  *m.memory.LinearSpan(0x30000, 1) = 0xBB;
  *m.memory.LinearSpan(0x40000, 1) = 0xCC;  // the next page is never reached
  // The address steps from 0xFFFF to 0x0000 with no carry into the page, so the second byte comes
  // from 0x30000.
  Program(2, PLAYBACK, 0x03, 0xFFFF, 1);
  EXPECT_EQ(Read(2, 2), (std::vector<std::uint8_t>{0xAA, 0xBB}));
}

TEST_F(DmaTest, WordChannelAddressesWordsInA128KbPage) {
  // Physical 12340h as a player programs it: page 01h, address 12340h >> 1.
  FillMemory(0x12340, 8);
  // The word address doubled, 0x91A0 * 2 = 0x12340, already holds bit 16. Adding the page's lowest
  // bit as well would give 0x22340.
  Program(5, PLAYBACK, 0x01, 0x91A0, 3);
  EXPECT_EQ(dma->PhysicalAddress(5), 0x12340u);
  // Count 3 means four words. The ninth byte would be half a word, so eight come back and the
  // channel just reaches its terminal count.
  const auto bytes = Read(5, 9);  // whole words only
  ASSERT_EQ(bytes.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], static_cast<std::uint8_t>(i * 3 + 1));
  EXPECT_EQ(m.ports.In(0xD0) & 0x02, 0x02);
}

TEST_F(DmaTest, WriteTransfersStoreDeviceBytes) {
  // Count 1 is two words, the four bytes from 0x40000 to 0x40003.
  Program(6, 0x54, 0x04, 0x0000, 1);  // write, auto-initialise
  const std::vector<std::uint8_t> in{1, 2, 3, 4};
  EXPECT_EQ(dma->Write(6, in), 4u);
  EXPECT_EQ(*m.memory.LinearSpan(0x40003, 1), 4);
  EXPECT_TRUE(Read(6, 2).empty());
}

// Requests that real hardware leaves unanswered.
TEST_F(DmaTest, UnansweredRequestsMoveNothing) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*after)(platform::Machine&);
  };
  const Case cases[] = {
      {"channel masked again", PLAYBACK, [](platform::Machine& mm) { mm.ports.Out(0x0A, 0x05); }},
      {"programmed for writing", 0x54, [](platform::Machine&) {}},
      {"verify transfers", 0x50, [](platform::Machine&) {}},
      {"controller disabled", PLAYBACK, [](platform::Machine& mm) { mm.ports.Out(0x08, 0x04); }},
      {"cascade channel masked", PLAYBACK, [](platform::Machine& mm) { mm.ports.Out(0xD4, 0x04); }},
      {"master clear", PLAYBACK, [](platform::Machine& mm) { mm.ports.Out(0x0D, 0); }},
      {"all masks set", PLAYBACK, [](platform::Machine& mm) { mm.ports.Out(0x0F, 0x02); }},
  };
  for (const Case& c : cases) {
    // Sets the channel up and unmasks it anew, so that only the step in after, or the mode, can
    // stop the transfer.
    Program(1, c.mode, 0x02, 0, 0xFF);
    c.after(m);
    EXPECT_EQ(dma->UnitsAvailable(1, DmaControllers::Direction::Read), 0u) << c.what;
    EXPECT_TRUE(Read(1, 4).empty()) << c.what;
    EXPECT_EQ(dma->Channel(1).currentAddress, 0) << c.what;
    // Program does not touch the command register or the mask of channel 4 when it sets up channel
    // 1. Without these two writes a disabled controller or a masked cascade would also silence the
    // cases that follow.
    m.ports.Out(0x08, 0x00);
    m.ports.Out(0xD4, 0x00);
  }
  // Every channel starts masked; channel 4 carries the byte controller.
  EXPECT_TRUE(Read(3, 1).empty());
  // The loop's last write unmasked channel 4, so it is not the mask that keeps this read empty.
  EXPECT_TRUE(Read(4, 2).empty());
}

}  // namespace
