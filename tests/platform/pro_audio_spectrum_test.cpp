// The PCM card driven through its ports with a player's register sequences:
// detection reads, DMA and timer programming, output start, interrupts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dma8237.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pro_audio_spectrum.h"

namespace {

using platform::ProAudioSpectrum;
using platform::ProAudioSpectrumConfig;
using platform::Tick;

struct AudioCapture : platform::HostLink {
  // The bytes are appended so that a test can compare the whole output with the ring, however it
  // was split into chunks. Channel count and rate are those of the latest chunk.
  void AudioPlayed(std::span<const std::uint8_t> b, int ch, double fps) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    channels = ch;
    framesPerSecond = fps;
    ++chunks;
  }
  std::vector<std::uint8_t> bytes;
  int channels = 0;
  double framesPerSecond = 0;
  int chunks = 0;
};

constexpr std::uint32_t RING = 0x30000;  // physical address of the ring
constexpr std::uint16_t RING_BYTES = 8192;
// Timer ticks per sample: 1193180 / 14 is about 85227 bytes a second, or 42614 stereo frames.
constexpr std::uint8_t DIVISOR = 14;

// Tests call Install first, since it sets the port translation and the handler, then FillRing,
// then Start. Expected interrupt times are counted from the start tick that Start records.
class ProAudioSpectrumTest : public ::testing::Test {
 protected:
  void Install(const ProAudioSpectrumConfig& config = {}) {
    m.host = &audio;
    dma = &platform::InstallDmaControllers(m);
    card = platform::InstallProAudioSpectrum(m, *dma, config);
    // Ports move by XOR with the base: base 0x384 gives x = 0x00C, so port 0x0B89 becomes 0x0B85.
    x = static_cast<std::uint16_t>(config.base ^ 0x388);
    irq = config.irq;
    // The card handler of a player: test status bit 3, acknowledge, end the interrupt.
    const auto handler = m.cpu.RegisterRoutine(0x1000, [this] {
      const std::uint8_t status = pc::In(P(0x0B89));
      if (!(status & 0x08)) return;
      // The write to the status port is what acknowledges. Without it the card's line stays high
      // and the next half raises no new interrupt.
      pc::Out(P(0x0B89), status);
      pc::Out(0x20, 0x20);
      interruptTimes.push_back(m.clock.now());
    }, "card handler");
    // Vector 0x08 + irq and the single end-of-interrupt to port 0x20 fit the master controller's
    // lines, 0 to 7.
    m.cpu.SetVector(static_cast<std::uint8_t>(0x08 + irq), handler);
  }

  std::uint16_t P(std::uint16_t port) const { return static_cast<std::uint16_t>(port ^ x); }

  void FillRing() {
    std::uint8_t* ring = m.memory.LinearSpan(RING, RING_BYTES);
    // The factor 7 runs through all 256 byte values, and i >> 8 shifts the pattern from one
    // 256-byte block to the next: byte 0 is 0 but byte 256 is 1. A block played out of place is
    // therefore noticed.
    for (std::size_t i = 0; i < RING_BYTES; ++i) ring[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  }

  // The channel programming and the output start, in a player's order.
  void Start(int channel, std::uint8_t divisor = DIVISOR, bool mono = false) {
    const bool word = channel >= 4;
    const int c = channel & 3;
    // The word controller's registers lie two ports apart: the mask register is 0x0A for bytes and
    // 0xD4 for words, the mode register 0x0B and 0xD6, the flip-flop reset 0x0C and 0xD8.
    const auto reg = [word](int n) { return static_cast<std::uint16_t>(word ? 0xD0 + 2 * n : 0x08 + n); };
    const auto addressPort = static_cast<std::uint16_t>(word ? 0xC0 + 4 * c : 2 * c);
    const auto page = static_cast<std::uint8_t>(RING >> 16);
    // Word channels take the address in words: 0x30000 >> 1 is 0x18000, cut to 0x8000. Bit 16 of
    // the byte address then comes from the address register, as the page register's bit 0 is
    // ignored.
    const auto address = static_cast<std::uint16_t>(word ? RING >> 1 : RING);
    // The controller counts transfers less one: 8191 for bytes, 4095 for words.
    const auto count = static_cast<std::uint16_t>(word ? (RING_BYTES - 1) >> 1 : RING_BYTES - 1);
    // The channel stays masked until it is fully programmed, so that no transfer can use a
    // half-written address or count.
    pc::Out(reg(2), static_cast<std::uint8_t>(c | 4));
    // 0x58 selects single transfers from memory with auto-initialise, so the ring repeats without
    // being programmed again.
    pc::Out(reg(3), static_cast<std::uint8_t>(0x58 | c));
    pc::Out(platform::DmaControllers::PagePort(channel), page);
    // Any write here resets the byte flip-flop; the value is ignored. It must come before the
    // address and count, which are sent low byte first.
    pc::Out(reg(4), page);
    pc::Out(addressPort, static_cast<std::uint8_t>(address));
    pc::Out(addressPort, static_cast<std::uint8_t>(address >> 8));
    pc::Out(static_cast<std::uint16_t>(addressPort + (word ? 2 : 1)), static_cast<std::uint8_t>(count));
    pc::Out(static_cast<std::uint16_t>(addressPort + (word ? 2 : 1)), static_cast<std::uint8_t>(count >> 8));
    pc::Out(P(0x0F8A), 0x89);
    pc::Out(reg(2), static_cast<std::uint8_t>(c));

    pc::Out(P(0x138B), 0x36);
    pc::Out(P(0x1388), divisor);
    pc::Out(P(0x1388), 0);
    // The second timer counts DMA transfers, not bytes: half the ring is 4096 byte transfers or
    // 2048 word transfers.
    const std::uint16_t transfers = word ? RING_BYTES / 4 : RING_BYTES / 2;
    pc::Out(P(0x138B), 0x74);
    pc::Out(P(0x1389), static_cast<std::uint8_t>(transfers));
    pc::Out(P(0x1389), static_cast<std::uint8_t>(transfers >> 8));
    const auto mask = static_cast<std::uint8_t>(pc::In(0x21) & ~(1u << irq));
    pc::Out(0x21, mask);
    // This write clears a status left from before, ahead of the enable bit set on the next line.
    pc::Out(P(0x0B89), mask);
    pc::Out(P(0x0B8B), static_cast<std::uint8_t>(pc::In(P(0x0B8B)) | 0x08));
    pc::Out(P(0x8389), static_cast<std::uint8_t>(pc::In(P(0x8389)) & 0xF3));
    const std::uint8_t v = mono ? 0xF9 : 0xD9;
    // The control value is written twice, with bit 6 clear and then set: 0x99 then 0xD9 for
    // stereo, 0xB9 then 0xF9 for mono.
    pc::Out(P(0x0F8A), static_cast<std::uint8_t>(v & ~0x40));
    pc::Out(P(0x0F8A), v);
    // Both timers start here, so the start tick is taken right after it as the origin for the
    // expected times.
    pc::Out(P(0x0B8A), 0xC0);
    start = m.clock.now();
  }

  void IdleUntilInterrupts(std::size_t n) {
    // The guard turns a card that stops interrupting into a failed test instead of an endless
    // loop. The assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    for (int guard = 0; interruptTimes.size() < n && guard < 1000; ++guard) m.Idle();
    ASSERT_EQ(interruptTimes.size(), n);
  }

  std::uint8_t RingByte(std::size_t i) const {
    i %= RING_BYTES;
    return static_cast<std::uint8_t>(i * 7 + (i >> 8));
  }

  platform::Machine m;
  AudioCapture audio;
  platform::DmaControllers* dma = nullptr;
  ProAudioSpectrum* card = nullptr;
  std::uint16_t x = 0;
  int irq = 7;
  Tick start = 0;
  std::vector<Tick> interruptTimes;
};

TEST_F(ProAudioSpectrumTest, ByteChannelPlaysTheRingAndInterruptsEveryHalf) {
  Install();
  FillRing();
  Start(1);
  EXPECT_EQ(card->pcmControl(), 0xD9);
  ASSERT_NO_FATAL_FAILURE(IdleUntilInterrupts(5));
  // The first interrupt comes 4096 * 14 = 57344 ticks after the start.
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(interruptTimes[k], start + (k + 1) * 4096 * DIVISOR) << k;
  // Two and a half passes over the ring, every byte in order.
  ASSERT_EQ(audio.bytes.size(), 5u * 4096);
  for (std::size_t i = 0; i < audio.bytes.size(); ++i) ASSERT_EQ(audio.bytes[i], RingByte(i)) << i;
  EXPECT_EQ(audio.channels, 2);
  EXPECT_DOUBLE_EQ(audio.framesPerSecond, 1193180.0 / 14 / 2);
  EXPECT_EQ(card->irqsRaised(), 5u);
  EXPECT_EQ(card->underrunSamples(), 0u);
  EXPECT_EQ(card->rateDivisor(), DIVISOR);
}

TEST_F(ProAudioSpectrumTest, WordChannelMovesTwoSamplesPerTransfer) {
  ProAudioSpectrumConfig config;
  config.dma = 5;
  Install(config);
  FillRing();
  Start(5);
  ASSERT_NO_FATAL_FAILURE(IdleUntilInterrupts(3));
  // 2048 word transfers per half; the last word of a half is fetched when
  // its first byte is due, one slot before the byte channel's last transfer.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(interruptTimes[k], start + ((k + 1) * 4096 - 1) * DIVISOR) << k;
  EXPECT_EQ(card->transfers(), 3u * 2048);
  // At the third interrupt 12287 samples have been due, which makes 6143 whole stereo frames, or
  // 12286 bytes.
  ASSERT_EQ(audio.bytes.size(), 3u * 4096 - 2);  // the last frame is not yet complete
  for (std::size_t i = 0; i < audio.bytes.size(); ++i) ASSERT_EQ(audio.bytes[i], RingByte(i)) << i;
}

TEST_F(ProAudioSpectrumTest, MonoPlaysOneSamplePerFrame) {
  Install();
  FillRing();
  Start(1, 108, true);
  ASSERT_NO_FATAL_FAILURE(IdleUntilInterrupts(1));
  EXPECT_EQ(interruptTimes[0], start + 4096u * 108);
  EXPECT_EQ(audio.channels, 1);
  // A mono frame is one sample, so the rate is not halved as it is in stereo.
  EXPECT_DOUBLE_EQ(audio.framesPerSecond, 1193180.0 / 108);
  EXPECT_EQ(audio.bytes.size(), 4096u);
}

TEST_F(ProAudioSpectrumTest, MaskedChannelGivesNoDataAndNoInterrupt) {
  Install();
  FillRing();
  Start(1);
  m.Idle();  // the first half plays
  ASSERT_EQ(interruptTimes.size(), 1u);
  // Value 5 masks channel 1. The sample timer keeps running, but without transfers the counter
  // cannot reach zero, so no event is due.
  pc::Out(0x0A, 0x05);
  EXPECT_EQ(card->NextEvent(), platform::NEVER);
  m.clock.AdvanceTo(m.clock.now() + 1000 * DIVISOR);
  EXPECT_EQ(interruptTimes.size(), 1u);
  EXPECT_EQ(card->underrunSamples(), 1000u);
  // The converters hold the last left and right values.
  const std::size_t played = audio.bytes.size();
  ASSERT_EQ(played, 4096u + 1000);
  // Byte 4096 repeats ring byte 4094 (left) and byte 4097 repeats 4095 (right), alternating from
  // there.
  for (std::size_t i = 4096; i < played; ++i) ASSERT_EQ(audio.bytes[i], RingByte(4094 + i % 2)) << i;
}

TEST_F(ProAudioSpectrumTest, UnacknowledgedStatusKeepsTheLineHigh) {
  Install();
  FillRing();
  Start(1);
  pc::Out(0x21, static_cast<std::uint8_t>(pc::In(0x21) | 0x80));  // IRQ 7 masked: no handler acknowledges
  m.Idle();
  EXPECT_EQ(card->interruptStatus() & 0x08, 0x08);
  m.Idle();
  EXPECT_EQ(card->counterZeros(), 2u);
  // The second half finds the line still high, so there is no new edge and no second request.
  // After the acknowledging write, the third half raises one again.
  EXPECT_EQ(card->irqsRaised(), 1u);
  pc::Out(P(0x0B89), 0x00);
  EXPECT_EQ(pc::In(P(0x0B89)) & 0x08, 0x00);
  m.Idle();
  EXPECT_EQ(card->irqsRaised(), 2u);
}

TEST_F(ProAudioSpectrumTest, StoppingTheTimersStopsPlayback) {
  Install();
  FillRing();
  Start(1);
  m.clock.AdvanceTo(start + 100 * DIVISOR);
  pc::Out(P(0x0B8A), 0x00);
  EXPECT_EQ(card->NextEvent(), platform::NEVER);
  m.clock.AdvanceTo(start + 10000 * DIVISOR);
  // Samples due before the stop are kept, and the long advance afterwards adds none.
  EXPECT_EQ(card->samplesPlayed(), 100u);
  EXPECT_EQ(audio.bytes.size(), 100u);
}

// The register test and feature reads of detection, at each base port.
TEST(ProAudioSpectrumDetection, ReadsAtTheTranslatedPorts) {
  struct Case {
    std::uint16_t base;
    std::uint16_t x;
  };
  for (const Case c : {Case{0x388, 0x000}, Case{0x384, 0x00C}, Case{0x38C, 0x004}, Case{0x288, 0x100}}) {
    platform::Machine fresh;
    auto& d = platform::InstallDmaControllers(fresh);
    ProAudioSpectrumConfig config;
    config.base = c.base;
    platform::InstallProAudioSpectrum(fresh, d, config);
    const auto port = [&](std::uint16_t p) { return static_cast<std::uint16_t>(p ^ c.x); };
    const std::uint8_t v = pc::In(port(0x0B8B));
    EXPECT_EQ(v, 0x20) << c.base;  // version 1
    // Inverting the top three bits writes 0xC0 over 0x20. A card that reads back unchanged shows
    // that its version bits cannot be written.
    pc::Out(port(0x0B8B), static_cast<std::uint8_t>(v ^ 0xE0));
    EXPECT_EQ(pc::In(port(0x0B8B)), v) << c.base;
    EXPECT_EQ(pc::In(port(0xEF8B)), 0x04) << c.base;
    EXPECT_EQ(pc::In(port(0xFF8B)), 0x00) << c.base;
    if (c.x != 0) {
      EXPECT_EQ(pc::In(0x0B8B), 0xFF) << "nothing at the default port";
    }
  }
}

TEST(ProAudioSpectrumDetection, InterruptControlKinds) {
  struct Case {
    platform::InterruptControlKind kind;
    std::uint8_t version;
    std::uint8_t first, afterInvertedWrite;
  };
  // The version sits in bits 5-7, so version 5 reads as 0xA0. The last two kinds imitate ports
  // that fail the register test: one reads 0xFF whatever is written, the other returns the
  // inverted bits, 0x00 then 0xE0.
  const Case cases[] = {
      {platform::InterruptControlKind::Card, 0, 0x00, 0x00},
      {platform::InterruptControlKind::Card, 5, 0xA0, 0xA0},
      {platform::InterruptControlKind::ReadsFF, 1, 0xFF, 0xFF},
      {platform::InterruptControlKind::TopBitsFollowWrites, 1, 0x00, 0xE0},
  };
  for (const Case& c : cases) {
    platform::Machine fresh;
    auto& d = platform::InstallDmaControllers(fresh);
    ProAudioSpectrumConfig config;
    config.interruptControl = c.kind;
    config.version = c.version;
    platform::InstallProAudioSpectrum(fresh, d, config);
    const std::uint8_t v = pc::In(0x0B8B);
    EXPECT_EQ(v, c.first);
    pc::Out(0x0B8B, static_cast<std::uint8_t>(v ^ 0xE0));
    EXPECT_EQ(pc::In(0x0B8B), c.afterInvertedWrite);
    // Version 0 has no sample-size register: the port floats.
    EXPECT_EQ(pc::In(0x8389), c.version == 0 ? 0xFF : 0x00);
  }
}

TEST(ProAudioSpectrumDetection, AbsentCardLeavesThePortsFloating) {
  platform::Machine mm;
  auto& d = platform::InstallDmaControllers(mm);
  ProAudioSpectrumConfig config;
  config.present = false;
  // An absent card yields a null pointer, so callers must test the result before using it.
  EXPECT_EQ(platform::InstallProAudioSpectrum(mm, d, config), nullptr);
  EXPECT_EQ(pc::In(0x0B8B), 0xFF);
  EXPECT_EQ(pc::In(0x0F8A), 0xFF);
}

}  // namespace
