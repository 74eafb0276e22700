// The card layer against the simulated card and controllers, register by register.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/image_layout.h"
#include "app/keyboard.h"
#include "app/program.h"
#include "card/detect.h"
#include "card/dma_ring.h"
#include "card/pcm.h"
#include "mixer/output.h"
#include "platform/pc.h"
#include "platform/pc_setup.h"
#include "tests/player/program_image.h"

namespace {

using platform::PortAccess;

// Each test calls Boot itself, because the machine is built from a configuration that the test may
// change first. Until then the optional is empty and Record cannot be used. The card routines keep
// their results in globals such as CardDetection, PcmEngine and DmaRegion, so Boot also resets the
// card state.
class Card : public ::testing::Test {
 protected:
  void Boot(const platform::PcConfig& config = {}) {
    // emplace destroys the machine of an earlier Boot, so a test may boot again in a loop. The
    // devices are then installed anew for the new machine.
    machine.emplace(config.machine);
    devices = platform::InstallPcDevices(*machine, config);
    program_image::Load(*machine);
    program_image::ShrinkAsAtStartUp();
    // Program.PspSegment is read after the image has been loaded, since the routines are
    // registered in a segment counted from it.
    const std::uint16_t code = ImageSegment(Program.PspSegment, IMAGE_MAIN_CODE_PARA);
    RegisterCardRoutines(code);
    RegisterKeyboardRoutine(code);
    ResetCardState();
  }
  std::vector<PortAccess> Record(const std::function<void()>& action) {
    // Clearing first drops what an earlier recording left. The log is returned by value, so it
    // stays valid when the next Record clears the machine's own.
    machine->ports.ClearLog();
    machine->ports.SetRecording(true);
    action();
    machine->ports.SetRecording(false);
    return machine->ports.log();
  }
  // Drops the reads but keeps the order, so an index into the result counts writes alone, whatever
  // reads the routine makes in between.
  static std::vector<PortAccess> Writes(const std::vector<PortAccess>& log) {
    std::vector<PortAccess> w;
    std::copy_if(log.begin(), log.end(), std::back_inserter(w), [](const PortAccess& a) { return a.write; });
    return w;
  }
  std::optional<platform::Machine> machine;
  platform::PcDevices devices;
};

TEST_F(Card, DetectionWithTheDriverFindsTheCardAndItsTable) {
  Boot();
  DetectCard();
  EXPECT_EQ(CardDetection.PortXor, 0);
  // The mask picks bits 10, 9, 6 and 0: the first two must be set and the last two clear. The
  // other feature bits are left open.
  EXPECT_EQ(CardDetection.CardFeatures & 0x0641, 0x0600);
  EXPECT_NE(CardDetection.ShadowRegisters.segment, pc::Regs().ds);  // the driver's own table
  EXPECT_EQ(Shadow(SHADOW_PCM_CONTROL), 0x09);
  EXPECT_EQ(CardDetection.DmaChannel, 1);
  EXPECT_EQ(CardDetection.CardIrq, 7);
  // A second call neither moves the table nor probes again.
  const platform::FarPtr table = CardDetection.ShadowRegisters;
  const auto log = Record([] { DetectCard(); });
  EXPECT_EQ(CardDetection.ShadowRegisters, table);
  EXPECT_TRUE(log.empty());
}

TEST_F(Card, WithoutTheDriverNothingIsTested) {
  platform::PcConfig config;
  config.card.driverPresent = false;
  // A probe that found this card would set PortXor to 0x00C, so the 0 expected below also shows
  // that the address was not searched for.
  config.card.base = 0x384;
  Boot(config);
  const auto log = Record([] { DetectCard(); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(CardDetection.CardFeatures, NO_CARD_FEATURES);
  EXPECT_EQ(CardDetection.PortXor, 0);
  EXPECT_EQ(CardDetection.ShadowRegisters.segment, pc::Regs().ds);  // the built-in table
  EXPECT_EQ(Shadow(0x0C), 0x31);
  EXPECT_EQ(Shadow(SHADOW_PCM_CONTROL), 0x09);
}

TEST_F(Card, ACardAt384IsFoundAfter388FailsTheRegisterTest) {
  platform::PcConfig config;
  config.card.base = 0x384;
  config.card.irq = 10;
  config.card.dma = 5;
  Boot(config);
  DetectCard();
  // The address difference is kept as an exclusive-or: 0x388 xor 0x384 = 0x00C. A card at 0x388
  // gives 0.
  EXPECT_EQ(CardDetection.PortXor, 0x00C);
  EXPECT_EQ(CardDetection.DmaChannel, 5);
  EXPECT_EQ(CardDetection.CardIrq, 10);
}

TEST_F(Card, RegisterTestRejectsFloatingAndFollowingRegisters) {
  for (auto kind : {platform::InterruptControlKind::ReadsFF, platform::InterruptControlKind::TopBitsFollowWrites}) {
    platform::PcConfig config;
    config.card.interruptControl = kind;
    Boot(config);
    const ProbeResult r = ProbeCardAt(0x388);
    // -1 means that the register test failed. A card that passes it but whose version fits no
    // model gives -2, and version 0 is a valid result.
    EXPECT_EQ(r.version, -1);
    EXPECT_EQ(r.model, -1);
    EXPECT_EQ(CardDetection.CardFeatures, NO_CARD_FEATURES);
  }
}

TEST_F(Card, AVersionWithoutAMatchingModelIsRefused) {
  platform::PcConfig config;
  config.card.portEF8B = 0x00;  // bit 2 clear: no entry matches a non-zero version
  Boot(config);
  // ProbeCardAt is called directly here, not through DetectCard, so the shadow table is located by
  // hand first.
  LocateShadowRegisters();
  EXPECT_EQ(ProbeCardAt(0x388).version, -2);
  EXPECT_EQ(CardDetection.CardFeatures, NO_CARD_FEATURES);
}

TEST_F(Card, VersionZeroCardIsModelZero) {
  platform::PcConfig config;
  config.card.version = 0;
  Boot(config);
  LocateShadowRegisters();
  const ProbeResult r = ProbeCardAt(0x388);
  EXPECT_EQ(r.version, 0);
  EXPECT_EQ(r.model, 0);
  EXPECT_EQ(CardDetection.CardFeatures, 0x0008);
}

TEST_F(Card, FormatsAndDivisors) {
  Boot();
  DetectCard();
  PcmInit();
  EXPECT_EQ(ShadowWord(SHADOW_RATE_DIVISOR), 108);  // 11025 Hz mono after the reset
  struct Case {
    std::uint32_t rate;
    std::uint16_t stereo, bits, result, divisor;
  };
  // The divisors equal 1193180 / (rate x channels), cut to a whole number; stereo 1 means two
  // channels. 42607 Hz stereo: 1193180 / 85214 = 14.002, so 14. 22050 Hz stereo: 1193180 / 44100 =
  // 27.06, so 27. The sample size 0x110 is accepted; its low byte is 16.
  const Case cases[] = {
      {44100, 1, 8, 0, 13},      {44101, 1, 8, PCM_REFUSED, 13}, {42607, 1, 8, 0, 14}, {33125, 1, 8, 0, 18},
      {11025, 0, 8, 0, 108},     {22050, 2, 8, PCM_REFUSED, 108}, {22050, 1, 10, PCM_REFUSED, 108},
      {0, 0, 8, PCM_REFUSED, 108}, {22050, 1, 0x110, 0, 27},
  };
  // The order of the cases matters: a refused format must leave the divisor of the last accepted
  // one. 44101 Hz keeps the 13 of 44100 Hz, and the three refusals after 11025 Hz mono keep 108.
  for (const Case& c : cases) {
    EXPECT_EQ(PcmSetFormat(c.rate, c.stereo, c.bits), c.result) << c.rate << " " << c.stereo << " " << c.bits;
    EXPECT_EQ(ShadowWord(SHADOW_RATE_DIVISOR), c.divisor) << c.rate;
  }
}

TEST_F(Card, IrqSelection) {
  Boot();
  struct Case {
    std::uint16_t irq, result;
    std::uint8_t vector, maskBit;
  };
  // IRQ 0-7 use vectors 08h-0Fh and IRQ 8-15 use 70h-77h; the mask bit is 1 << (irq mod 8). IRQ 10
  // gives vector 0x72 and bit 0x04. Refused cases leave both columns at 0, as they are not
  // checked.
  const Case cases[] = {{2, 0, 0x0A, 0x04}, {9, PCM_REFUSED, 0, 0}, {6, PCM_REFUSED, 0, 0}, {10, 0, 0x72, 0x04}, {15, 0, 0x77, 0x80}};
  for (const Case& c : cases) {
    const platform::FarPtr before = machine->cpu.Vector(c.vector);
    EXPECT_EQ(SelectIrq(c.irq), c.result) << c.irq;
    if (c.result == 0) {
      EXPECT_EQ(machine->cpu.Vector(c.vector), CardIrqHandlerAddress) << c.irq;
      EXPECT_EQ(PcmEngine.IrqMaskBit, c.maskBit) << c.irq;
      // Unhooking ends each accepted case, so that the refused case after it can expect a null
      // SavedIrqVector.
      UnhookIrqVector();
      EXPECT_EQ(machine->cpu.Vector(c.vector), before) << c.irq;
    } else {
      EXPECT_TRUE(PcmEngine.SavedIrqVector.IsNull()) << c.irq;
    }
  }
}

TEST_F(Card, StartProgramsTheDmaChannelAndTheCard) {
  Boot();
  DetectCard();
  PcmInit();
  PcmSetFormat(42607, 1, 8);
  SetupDmaRing();
  const auto log = Writes(Record([] { EXPECT_EQ(PcmStart(), 0); }));
  // Mask, mode, page, flip-flop, address, count, PCM control, unmask.
  ASSERT_GE(log.size(), 10u);
  // Bit 2 of the mask register sets the channel's mask and the low two bits name the channel: 0x05
  // stops channel 1 while it is programmed, and 0x01 in the last write releases it.
  EXPECT_EQ(log[0], (PortAccess{0x0A, 0x05, true}));
  // 0x59 is single mode (0x40), automatic restart (0x10), memory to device (0x08) and channel 1.
  // The restart lets the ring repeat without being programmed again.
  EXPECT_EQ(log[1], (PortAccess{0x0B, 0x59, true}));
  EXPECT_EQ(log[2].port, 0x83);
  EXPECT_EQ(log[3].port, 0x0C);
  EXPECT_EQ(log[4].port, 0x02);
  // The controller takes the count less one, low byte first. The flip-flop write before the
  // address makes sure that the first byte counts as the low one.
  EXPECT_EQ(log[6], (PortAccess{0x03, static_cast<std::uint8_t>((DMA_RING_BYTES - 1) & 0xFF), true}));
  EXPECT_EQ(log[7], (PortAccess{0x03, static_cast<std::uint8_t>((DMA_RING_BYTES - 1) >> 8), true}));
  EXPECT_EQ(log[9], (PortAccess{0x0A, 0x01, true}));
  // The ring starts at offset 0 of its segment, so the physical address is segment x 16. Bits 16
  // and up go to the page register, the rest to the address port in two bytes.
  const std::uint32_t physical = std::uint32_t{OutputState.RingHalfSeg[0]} * 16;
  EXPECT_EQ(log[2].value, physical >> 16);
  EXPECT_EQ(log[4].value, physical & 0xFF);
  EXPECT_EQ(log[5].value, (physical >> 8) & 0xFF);
  // 0xD9 is the stopped value 0x19 with bits 7 and 6 added. The shadow copy and the card's
  // register must agree, since later changes start from the copy.
  EXPECT_EQ(Shadow(SHADOW_PCM_CONTROL), 0xD9);
  EXPECT_EQ(devices.card->pcmControl(), 0xD9);
  EXPECT_EQ(ShadowWord(SHADOW_BUFFER_COUNT), DMA_RING_BYTES / 2);
  // The card interrupts after half the ring.
  const std::uint64_t irqs = devices.card->irqsRaised();
  // The limit of five idle steps lets a missing interrupt fail the test instead of hanging it.
  for (int i = 0; i < 5 && devices.card->irqsRaised() == irqs; ++i) machine->Idle();
  EXPECT_EQ(devices.card->irqsRaised(), irqs + 1);
  // 14 is the divisor for 42607 Hz stereo, so the interrupt must fall on a whole number of sample
  // periods.
  EXPECT_EQ(machine->clock.now() % 14, 0u);
}

TEST_F(Card, SixteenBitChannelCountsWords) {
  Boot();
  // Channel 4 links the two controllers and cannot carry a transfer. 9 is accepted and gives
  // channel 1, which is 9 mod 8.
  EXPECT_EQ(SelectDmaChannel(4), PCM_REFUSED);
  EXPECT_EQ(SelectDmaChannel(9), 0);
  EXPECT_EQ(CardDetection.DmaChannel, 1);
  EXPECT_EQ(SelectDmaChannel(5), 0);
  EXPECT_EQ(DmaSelection.DmaPagePort, 0x8B);
  EXPECT_EQ(DmaSelection.DmaAddressPort, 0xC4);
  EXPECT_EQ(DmaSelection.DmaControllerPorts[0], 1);
  // The upper controller counts words. Address 0x12340 / 2 = 0x91A0, where the lowest page bit has
  // moved into the top address bit, and 0x2000 bytes are 0x1000 words, sent as 0x0FFF. The page
  // register still gets 0x01.
  DmaRegion.physicalLow = 0x2340;
  DmaRegion.physicalPage = 0x01;
  DmaRegion.byteCountMinus1 = 0x1FFF;
  LocateShadowRegisters();
  const auto log = Writes(Record([] { ProgramDmaTransfer(); }));
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[0], (PortAccess{0xD4, 0x05, true}));
  EXPECT_EQ(log[1], (PortAccess{0xD6, 0x59, true}));
  EXPECT_EQ(log[2], (PortAccess{0x8B, 0x01, true}));
  EXPECT_EQ(log[4], (PortAccess{0xC4, 0xA0, true}));
  EXPECT_EQ(log[5], (PortAccess{0xC4, 0x91, true}));
  EXPECT_EQ(log[6], (PortAccess{0xC6, 0xFF, true}));
  EXPECT_EQ(log[7], (PortAccess{0xC6, 0x0F, true}));
  EXPECT_EQ(log[9], (PortAccess{0xD4, 0x01, true}));
}

TEST_F(Card, BufferRegistration) {
  Boot();
  LocateShadowRegisters();
  EXPECT_EQ(PcmSetBuffer({0, 0x3000}, 65, 2), 0u);
  // The size is in KB, and the result is the far pointer with the segment in the high word; 0
  // means refused. 64 KB less one byte is 0xFFFF, the largest count that fits, so 65 is refused.
  EXPECT_EQ(PcmSetBuffer({0, 0x3000}, 64, 2), 0x30000000u);
  EXPECT_EQ(DmaRegion.byteCountMinus1, 0xFFFF);
  EXPECT_EQ(DmaRegion.physicalPage, 3);
  // Zero KB also ends at 0xFFFF: 0 - 1 in 16 bits.
  PcmSetBuffer({0, 0x3000}, 0, 2);
  EXPECT_EQ(DmaRegion.byteCountMinus1, 0xFFFF);
  // 0x1FFF x 16 = 0x1FFF0, and adding 0x10 to its low word 0xFFF0 gives 0x10000.
  EXPECT_EQ(PcmSetBuffer({0x10, 0x1FFF}, 1, 2), 0u);  // the offset would carry out of the low word
}

TEST_F(Card, RingAvoidsA64KBoundaryWithAKeptFiller) {
  Boot();
  // Take memory up to 2 KB before the next 64 KB boundary.
  const auto probe = dos::Allocate(1);
  // Rounds the first free address up to the next 64 KB. With a probe at segment 0x1234, next is
  // 0x20000 and the spacer takes 0x1F80 - 0x1234 = 0xD4C paragraphs. This relies on the freed
  // probe block being handed out again.
  const std::uint32_t next = ((std::uint32_t{probe.ax} * 16) / 65536 + 1) * 65536;
  dos::Free(probe.ax);
  const auto spacer = dos::Allocate(static_cast<std::uint16_t>((next - 2048) / 16 - probe.ax));
  ASSERT_FALSE(spacer.carry);
  SetupDmaRing();
  // A DMA transfer cannot cross a 64 KB boundary, because the page register does not count up with
  // the address.
  EXPECT_EQ(std::uint32_t{OutputState.RingHalfSeg[0]} * 16 % 65536 + DMA_RING_BYTES <= 65536, true);
  EXPECT_EQ(OutputState.RingHalfSeg[1], OutputState.RingHalfSeg[0] + DMA_RING_BYTES / 32);
  for (std::uint16_t i = 0; i < DMA_RING_BYTES; ++i) ASSERT_EQ(pc::Peek(OutputState.RingHalfSeg[0], i), 0x80);
  // The filler before the boundary stays allocated.
  bool fillerKept = false;
  for (const auto& b : machine->dosMemory.Blocks()) {
    // A block with an owner that ends exactly at the boundary is the filler. Freed, it could be
    // handed out by a later allocation.
    if (b.owner != 0 && (std::uint32_t{b.segment} + b.paragraphs) * 16 == next) fillerKept = true;
  }
  EXPECT_TRUE(fillerKept);
}

TEST_F(Card, StoppingTwiceIsHarmless) {
  Boot();
  DetectCard();
  PcmInit();
  PcmSetFormat(42607, 1, 8);
  SetupDmaRing();
  PcmStart();
  const std::uint8_t first = PcmStop();
  EXPECT_EQ(first, 0x19);  // the PCM control value: DMA requests off, engine off, output
  const std::uint8_t mask = pc::In(0x21);
  // Bit 7 of port 0x21 masks IRQ 7 at the first interrupt controller.
  EXPECT_TRUE(mask & 0x80);
  const auto log = Writes(Record([] { PcmStop(); }));
  // Timers, PCM control, sample size, interrupt control, IRQ mask: no DMA access when idle.
  for (const PortAccess& a : log) EXPECT_FALSE(a.port == 0x0A || a.port == 0xD4) << a.port;
  EXPECT_TRUE(machine->cpu.interruptFlag());
  PcmShutdown();
  EXPECT_TRUE(PcmEngine.SavedIrqVector.IsNull());
}

TEST_F(Card, AnInterruptThatIsNotTheCardsIsChained) {
  Boot();
  DetectCard();
  PcmInit();
  int chained = 0;
  const platform::FarPtr previous = pc::RegisterRoutine(0xF000, [&] { ++chained; }, "previous IRQ 7");
  // PcmInit must come first, as it hooks the interrupt; the saved vector is then replaced by the
  // counting routine.
  PcmEngine.SavedIrqVector = previous;
  const int eoisBefore = machine->pics.master().eoiCount();
  CardIrqHandler();  // status bit 3 is clear: nothing of ours is pending
  EXPECT_EQ(chained, 1);
  // The end-of-interrupt is left to the chained handler. A second one from here could end another
  // interrupt still in service.
  EXPECT_EQ(machine->pics.master().eoiCount(), eoisBefore);
}

}  // namespace

namespace {

TEST_F(Card, RefusalsAndIdleCallsTouchNoPort) {
  Boot();
  DetectCard();
  PcmInit();
  // No buffer registered yet: refused, and not a single port access.
  EXPECT_TRUE(Record([] { EXPECT_EQ(PcmStart(), PCM_REFUSED); }).empty());
  // With no transfer running, the value passed in must come back unchanged.
  EXPECT_TRUE(Record([] { EXPECT_EQ(StopDmaTransfer(0x5A), 0x5A); }).empty());
  const platform::FarPtr callback{0x10, 0x1234};
  PcmSetCallback(callback);
  // A null callback is ignored, so the one set before stays.
  PcmSetCallback({});
  EXPECT_EQ(PcmEngine.PlaybackCallback, callback);
}

TEST_F(Card, WithoutAnIdentifiedCardTheSampleSizeRegisterIsStillUsed) {
  platform::PcConfig config;
  config.card.driverPresent = false;
  Boot(config);
  DetectCard();
  ASSERT_EQ(CardDetection.CardFeatures, NO_CARD_FEATURES);
  PcmInit();
  PcmSetFormat(42607, 1, 8);
  SetupDmaRing();
  auto touchesSampleSize = [](const std::vector<PortAccess>& log) {
    // Without the driver PortXor stays 0, so the port number can be compared as it stands.
    return std::any_of(log.begin(), log.end(), [](const PortAccess& a) { return a.port == 0x8389 && a.write; });
  };
  EXPECT_TRUE(touchesSampleSize(Record([] { PcmStart(); })));
  EXPECT_TRUE(touchesSampleSize(Record([] { PcmStop(); })));
}

}  // namespace
