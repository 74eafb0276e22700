/*
 * Allocates the playback ring, records its physical address and programs the PC's DMA controller
 * to loop over it. SetupDmaRing gets memory within one 64 KB page and registers it in DmaRegion,
 * while SelectDmaChannel fills DmaSelection with the channel's ports. ProgramDmaTransfer combines
 * both records, so they must be set before it runs. PcmInit clears the region, so the ring has to
 * be registered after that call.
 */
#include "card/dma_ring.h"

#include "app/build_config.h"
#include "app/messages.h"
#include "app/program.h"
#include "card/detect.h"
#include "card/pcm.h"
#include "card/registers.h"
#include "mixer/output.h"
#include "platform/pc.h"

constexpr DmaRegionRecord DMA_REGION_START{};
DmaRegionRecord DmaRegion = DMA_REGION_START;

// Per channel: page register port (high byte) and address register port (low byte).
const std::uint16_t DmaChannelPorts[8] = {0x8700, 0x8302, 0x8104, 0x8206, 0x0000, 0x8BC4, 0x89C8, 0x8ACC};
// Channel within the controller, then its ports in port order. Selecting a
// channel writes its number into the first byte.
constexpr DmaControllerRecord DMA_CONTROLLER8_START = {1, 0x08, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0D, 0x0E, 0x0F};
constexpr DmaControllerRecord DMA_CONTROLLER16_START = {1, 0xD0, 0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDA, 0xDC, 0xDE};
DmaControllerRecord DmaController8 = DMA_CONTROLLER8_START;
DmaControllerRecord DmaController16 = DMA_CONTROLLER16_START;
// Describes channel 1, matching the channel number in CARD_DETECTION_START.
constexpr DmaSelectionRecord DMA_SELECTION_START = {
    .DmaControllerPorts = DmaController8.data(),
    .DmaPagePort = 0x83,
    .DmaAddressPort = 0x02,
};
DmaSelectionRecord DmaSelection = DMA_SELECTION_START;

namespace {
constexpr int RECORD_CHANNEL = 0;
constexpr int RECORD_MASK = 4;
constexpr int RECORD_MODE = 5;
constexpr int RECORD_FLIP_FLOP = 6;
constexpr std::uint8_t MODE_PLAYBACK = 0x58;  // single transfer, auto-initialise, memory to device

std::uint16_t AllocateRingMemory(std::uint16_t paragraphs) {
  // Without the ring there is nothing to play from; the module took the memory.
  const dos::DosResult r = dos::Allocate(paragraphs);
  if (r.carry) FatalExit(MsgAllocationError);
  return r.ax;
}

bool SixteenBitController() { return DmaSelection.DmaControllerPorts == DmaController16.data(); }
}  // namespace

// DMA cannot carry from one 64 KB page into the next, so the block must lie within one. For 8192
// bytes at segment 1F00h, d is 4096: the block is freed, 256 paragraphs are filled up to 2000h,
// and the next attempt starts anew. A block right on a boundary gives d = 65536, enough for every
// size.
std::uint16_t AllocDmaBlock(std::uint16_t bytes) {
  const auto paragraphs = static_cast<std::uint16_t>(bytes / 16);
  while (true) {
    const std::uint16_t s = AllocateRingMemory(paragraphs);
    const std::uint32_t d = 65536u - ((std::uint32_t{s} * 16) & 0xFFFF);
    if (d >= bytes) return s;
    // The block would cross a 64 KB page: fill the space up to the boundary
    // for good and try again behind it.
    dos::Free(s);
    AllocateRingMemory(static_cast<std::uint16_t>(d / 16));
  }
}

std::uint32_t PcmSetBuffer(platform::FarPtr buffer, std::uint16_t kilobytes, std::uint16_t divisions) {
  if (kilobytes > 64) return 0;
  // 64 KB gives FFFFh, which is why the size is kept minus one: 65536 itself would not fit.
  DmaRegion.byteCountMinus1 = static_cast<std::uint16_t>(kilobytes * 1024u - 1);
  const std::uint32_t low = std::uint32_t{buffer.offset} + ((std::uint32_t{buffer.segment} * 16) & 0xFFFF);
  // The page comes from the segment alone, so an offset that carries past 64 KB would give the
  // wrong page. Segment 2345h with offset 10h gives page 2, low 3460h. Only the start is tested;
  // AllocDmaBlock is what keeps the whole ring in one page.
  if (low > 0xFFFF) return 0;
  DmaRegion.physicalLow = static_cast<std::uint16_t>(low);
  DmaRegion.physicalPage = static_cast<std::uint16_t>(buffer.segment >> 12);
  DmaRegion.buffer = buffer;
  DmaRegion.divisions = static_cast<std::uint8_t>(divisions);
  const std::uint32_t count = std::uint32_t{DmaRegion.byteCountMinus1} + 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each byte gets its own normalised segment and offset, so the offset cannot wrap in a large
    // buffer. 80h is the midpoint of unsigned 8-bit samples, which is silence.
    const std::uint32_t linear = std::uint32_t{buffer.segment} * 16 + buffer.offset + i;
    pc::Poke(static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0x0F), 0x80);
  }
  return (std::uint32_t{buffer.segment} << 16) | DmaRegion.physicalLow;
}

void SetupDmaRing() {
  OutputState.blockStart = 0;
  OutputState.renderOffset = 0;
  OutputState.blockFill = 0;
  const std::uint16_t s = AllocDmaBlock(DMA_RING_BYTES);
  OutputState.RingHalfSeg[0] = s;
  // Half the ring in paragraphs: bytes / 2 / 16. The two divisions below give one interrupt per
  // half.
  OutputState.RingHalfSeg[1] = static_cast<std::uint16_t>(s + DMA_RING_BYTES / 32);
  OutputState.FillHalf = 0;
  PcmSetBuffer({0, s}, DMA_RING_BYTES / 1024, 2);
}

// Changes records only; no port is written. Channel 5 takes 8BC4h apart into page port 8Bh and
// address port C4h and becomes number 1 on the second controller. Channel 4, which links the two
// controllers, has no ports and is refused before anything changes.
std::uint16_t SelectDmaChannel(std::uint16_t channel) {
  const std::uint16_t c = channel & 7;
  // Channel 0 needs an 80286 or later; this machine's processor is one (its
  // PUSH SP pushes the value SP had before).
  const std::uint16_t ports = DmaChannelPorts[c];
  if (ports == 0) return PCM_REFUSED;
  CardDetection.DmaChannel = static_cast<std::uint8_t>(c);
  DmaSelection.DmaPagePort = ports >> 8;
  DmaSelection.DmaAddressPort = ports & 0xFF;
  if (c < 4) {
    DmaSelection.DmaControllerPorts = DmaController8.data();
    DmaSelection.DmaControllerPorts[RECORD_CHANNEL] = static_cast<std::uint8_t>(c);
  } else {
    DmaSelection.DmaControllerPorts = DmaController16.data();
    DmaSelection.DmaControllerPorts[RECORD_CHANNEL] = static_cast<std::uint8_t>(c - 4);
  }
  return 0;
}

void ProgramDmaTransfer() {
  const std::uint8_t c = DmaSelection.DmaControllerPorts[RECORD_CHANNEL];
  // Bit 2 masks the channel, so no transfer can run on half-written registers.
  pc::Out(DmaSelection.DmaControllerPorts[RECORD_MASK], static_cast<std::uint8_t>(c | 4));
  pc::Out(DmaSelection.DmaControllerPorts[RECORD_MODE], static_cast<std::uint8_t>(MODE_PLAYBACK | c));
  const auto page = static_cast<std::uint8_t>(DmaRegion.physicalPage);
  pc::Out(DmaSelection.DmaPagePort, page);
  // The write itself resets the byte flip-flop, whatever its value; without it the low and high
  // bytes below could be swapped.
  pc::Out(DmaSelection.DmaControllerPorts[RECORD_FLIP_FLOP], page);
  std::uint16_t address = DmaRegion.physicalLow;
  std::uint16_t count = DmaRegion.byteCountMinus1;
  std::uint16_t countPort = static_cast<std::uint16_t>(DmaSelection.DmaAddressPort + 1);
  if (SixteenBitController()) {
    // Word channels count words and address them from the physical address / 2.
    address = static_cast<std::uint16_t>(((std::uint32_t{DmaRegion.physicalPage} << 16) | DmaRegion.physicalLow) >> 1);
    // 8192 bytes are stored as 8191 and become 4095, again the count minus one, now in words.
    count = static_cast<std::uint16_t>(count >> 1);
    countPort = static_cast<std::uint16_t>(DmaSelection.DmaAddressPort + 2);
  }
  pc::Out(DmaSelection.DmaAddressPort, static_cast<std::uint8_t>(address));
  pc::Out(DmaSelection.DmaAddressPort, static_cast<std::uint8_t>(address >> 8));
  pc::Out(countPort, static_cast<std::uint8_t>(count));
  pc::Out(countPort, static_cast<std::uint8_t>(count >> 8));
  WriteMirrored(PORT_PCM_CONTROL, SHADOW_PCM_CONTROL,
                static_cast<std::uint8_t>(Shadow(SHADOW_PCM_CONTROL) | PCM_DMA_REQUESTS));
  // Without bit 2 the same port unmasks the channel, last, once address, count and card are ready.
  pc::Out(DmaSelection.DmaControllerPorts[RECORD_MASK], c);
}

// Returns the last byte it wrote, or the caller's byte when idle. PcmStop therefore clears
// PcmState only after this call.
std::uint8_t StopDmaTransfer(std::uint8_t lastWritten) {
  if (PcmEngine.PcmState == 0) return lastWritten;
  pc::Cli();
  pc::Out(DmaSelection.DmaControllerPorts[RECORD_MASK],
          static_cast<std::uint8_t>(DmaSelection.DmaControllerPorts[RECORD_CHANNEL] | 4));
  const auto pcm = static_cast<std::uint8_t>(Shadow(SHADOW_PCM_CONTROL) & ~PCM_DMA_REQUESTS);
  WriteMirrored(PORT_PCM_CONTROL, SHADOW_PCM_CONTROL, pcm);
  pc::Sti();
  return pcm;
}

void ResetDmaState() {
  DmaRegion = DMA_REGION_START;
  DmaController8 = DMA_CONTROLLER8_START;
  DmaController16 = DMA_CONTROLLER16_START;
  DmaSelection = DMA_SELECTION_START;
}
