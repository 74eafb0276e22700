/*
 * Port writes program the channels, and devices then pull or push bytes through Read and Write,
 * which copy between the caller's buffer and memory. Both go through Move, which asks Answers
 * whether the channel may run and lets MoveRun copy one stretch at a time until the request is met
 * or the channel stops. The port handlers keep references into the controller and page arrays, so
 * a restart copies saved values into those arrays instead of replacing them. Installation maps the
 * ports first and then programs the cascade channel through them.
 */
#include "platform/dma8237.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {

namespace {
// Indexed by channel number, not in port order: channel 2 has port 81h, so Page(2) reads latch 1.
constexpr std::uint16_t PAGE_PORTS[DmaControllers::CHANNELS] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
constexpr std::uint8_t COMMAND_DISABLE = 0x04;
constexpr int CASCADE_CHANNEL = 4;

// Register numbers behind the eight channel ports of a controller.
enum Register { STATUS, REQUEST, SINGLE_MASK, MODE, CLEAR_FLIP_FLOP, MASTER_CLEAR, CLEAR_MASK, WRITE_ALL_MASK };

std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
// Replaces one half and keeps the other: 1234h with high byte ABh becomes AB34h.
std::uint16_t WithByte(std::uint16_t v, bool high, std::uint8_t b) {
  return high ? static_cast<std::uint16_t>((v & 0x00FF) | (b << 8)) : static_cast<std::uint16_t>((v & 0xFF00) | b);
}
}  // namespace

// The first channel numbers must be set before AttachPorts, because the port handlers capture
// channel numbers computed from them.
DmaControllers::DmaControllers(Memory& memory) : memory_(memory) {
  controllers_[0].first = 0;
  controllers_[1].first = 4;
}

void DmaControllers::RememberPowerOn() { powerOn_ = {controllers_, channels_, pageRegisters_}; }

void DmaControllers::Restart() {
  controllers_ = powerOn_.controllers;
  channels_ = powerOn_.channels;
  pageRegisters_ = powerOn_.pageRegisters;
}

std::uint16_t DmaControllers::PagePort(int channel) { return PAGE_PORTS[channel & 7]; }

void DmaControllers::AttachPorts(Ports& ports) {
  MapController(ports, 0, 0x00, 1);
  MapController(ports, 1, 0xC0, 2);
  // The page register file answers the whole 80h-8Fh block, used or not.
  for (std::uint16_t port = 0x80; port <= 0x8F; ++port) {
    std::uint8_t& latch = pageRegisters_[port - 0x80];
    ports.Map(port, [&latch] { return latch; }, [&latch](std::uint8_t v) { latch = v; });
  }
}

// The byte controller decodes consecutive ports; the word controller sits on
// even ports only, so each of its registers is two ports further on.
void DmaControllers::MapController(Ports& ports, int index, std::uint16_t base, int step) {
  Controller& c = controllers_[index];
  // For the word controller, base C0h and step 2 put the mode register (n = 8 + 3) at C0h + 22 =
  // D6h; the byte controller has it at 0Bh.
  auto port = [base, step](int n) { return static_cast<std::uint16_t>(base + n * step); };
  for (int i = 0; i < 4; ++i) {
    const int channel = c.first + i;
    ports.Map(port(2 * i), [this, channel] { return ReadRegister16(channel, false); },
              [this, channel](std::uint8_t v) { WriteRegister16(channel, false, v); });
    ports.Map(port(2 * i + 1), [this, channel] { return ReadRegister16(channel, true); },
              [this, channel](std::uint8_t v) { WriteRegister16(channel, true, v); });
  }
  const auto writeOnly = [] { return std::uint8_t{0xFF}; };
  // One port, two registers: a read gives the status, a write sets the command.
  ports.Map(port(8 + STATUS), [this, &c] { return ReadStatus(c); }, [&c](std::uint8_t v) { c.command = v; });
  ports.Map(port(8 + REQUEST), writeOnly, [&c](std::uint8_t v) {
    const auto bit = static_cast<std::uint8_t>(1u << (v & 3));
    c.request = static_cast<std::uint8_t>((v & 0x04) ? (c.request | bit) : (c.request & ~bit));
  });
  ports.Map(port(8 + SINGLE_MASK), writeOnly, [this, &c](std::uint8_t v) {
    // Bits 0-1 pick the channel within the controller and bit 2 is its new mask state: 06h masks
    // channel 2, 02h unmasks it.
    channels_[c.first + (v & 3)].masked = v & 0x04;
  });
  ports.Map(port(8 + MODE), writeOnly, [this, index](std::uint8_t v) { WriteMode(index, v); });
  ports.Map(port(8 + CLEAR_FLIP_FLOP), writeOnly, [&c](std::uint8_t) { c.highByte = false; });
  // Reading here gives the temporary register of memory-to-memory transfers,
  // which this machine never makes.
  ports.Map(port(8 + MASTER_CLEAR), [] { return std::uint8_t{0}; }, [this, &c](std::uint8_t) { MasterClear(c); });
  ports.Map(port(8 + CLEAR_MASK), writeOnly, [this, &c](std::uint8_t) { SetMasks(c, 0x00); });
  ports.Map(port(8 + WRITE_ALL_MASK), writeOnly, [this, &c](std::uint8_t v) { SetMasks(c, v); });
}

// The flip-flop belongs to the controller, so its four channels and both register kinds share it.
// Each access toggles it, reads included: the first after a clear gives the low byte, the next the
// high byte. A lone access leaves the following one, on whichever channel, at the high byte.
std::uint8_t DmaControllers::ReadRegister16(int channel, bool count) {
  Controller& c = ControllerOf(channel);
  const ChannelState& ch = channels_[channel];
  const std::uint16_t value = count ? ch.currentCount : ch.currentAddress;
  const bool high = c.highByte;
  c.highByte = !c.highByte;
  return high ? High(value) : Low(value);
}

void DmaControllers::WriteRegister16(int channel, bool count, std::uint8_t value) {
  Controller& c = ControllerOf(channel);
  ChannelState& ch = channels_[channel];
  const bool high = c.highByte;
  c.highByte = !c.highByte;
  // Writing programs the base and the current register together.
  if (count) {
    // The untouched half comes from the base, so after a partly finished transfer a single byte
    // write also resets the other half of the current register.
    ch.baseCount = ch.currentCount = WithByte(ch.baseCount, high, value);
  } else {
    ch.baseAddress = ch.currentAddress = WithByte(ch.baseAddress, high, value);
  }
}

std::uint8_t DmaControllers::ReadStatus(Controller& c) {
  // Request bits go to bits 4-7 and terminal counts to bits 0-3: request 02h with channel 0
  // finished reads as 21h.
  std::uint8_t status = static_cast<std::uint8_t>(c.request << 4);
  for (int i = 0; i < 4; ++i) {
    ChannelState& ch = channels_[c.first + i];
    if (ch.terminalCount) status |= static_cast<std::uint8_t>(1u << i);
    ch.terminalCount = false;  // reading the status clears the terminal count bits
  }
  return status;
}

void DmaControllers::WriteMode(int controller, std::uint8_t value) {
  channels_[controllers_[controller].first + (value & 3)].mode = value;
}

void DmaControllers::MasterClear(Controller& c) {
  c.command = 0;
  c.request = 0;
  c.highByte = false;
  for (int i = 0; i < 4; ++i) channels_[c.first + i].terminalCount = false;
  SetMasks(c, 0x0F);
}

void DmaControllers::SetMasks(Controller& c, std::uint8_t bits) {
  for (int i = 0; i < 4; ++i) channels_[c.first + i].masked = bits & (1u << i);
}

// Decides whether a request moves anything at all. The conditions are tested on every pass of
// Move, so a channel that masks itself at the end of its block stops the loop there.
bool DmaControllers::Answers(int channel, Direction direction) const {
  if (channel < 0 || channel >= CHANNELS || channel == CASCADE_CHANNEL) return false;
  const ChannelState& ch = channels_[channel];
  if (ch.masked || (ControllerOf(channel).command & COMMAND_DISABLE)) return false;
  if ((ch.mode & MODE_SELECT_MASK) == MODE_CASCADE) return false;
  const std::uint8_t wanted = direction == Direction::Read ? MODE_READ : MODE_WRITE;
  if ((ch.mode & MODE_TYPE_MASK) != wanted) return false;
  if (channel < 4) {
    // The byte controller only reaches the bus through the cascade channel.
    const ChannelState& cascade = channels_[CASCADE_CHANNEL];
    if (cascade.masked || (cascade.mode & MODE_SELECT_MASK) != MODE_CASCADE) return false;
    if (controllers_[1].command & COMMAND_DISABLE) return false;
  }
  return true;
}

std::uint64_t DmaControllers::UnitsAvailable(int channel, Direction direction) const {
  if (!Answers(channel, direction)) return 0;
  const ChannelState& ch = channels_[channel];
  if (ch.mode & MODE_AUTO_INIT) return UNLIMITED;
  // The count register holds one less than the units left: 0 means one unit, FFFFh means 65536,
  // which is why the sum is widened to 64 bits.
  return std::uint64_t{ch.currentCount} + 1;
}

// Byte channel: page 02h and address 1234h give 21234h. Word channel: page 03h and address 8000h
// give 20000h | 10000h = 30000h, so address bit 15 takes the place of the dropped page bit.
std::uint32_t DmaControllers::UnitAddress(int channel, std::uint16_t address) const {
  const std::uint32_t page = Page(channel);
  if (channel < 4) return (page << 16) | address;
  // Word channels address words inside a 128 KB page; page bit 0 is not used.
  return ((page & 0xFE) << 16) | (std::uint32_t{address} << 1);
}

std::uint32_t DmaControllers::PhysicalAddress(int channel) const {
  return UnitAddress(channel, channels_[channel].currentAddress);
}

void DmaControllers::CopyByte(std::uint32_t linear, std::uint8_t* byte, Direction direction) {
  if (linear >= Memory::SIZE) {
    // Nothing answers there: reads see a floating bus, writes are lost.
    if (direction == Direction::Read) *byte = 0xFF;
    return;
  }
  // Turns a linear address into a segment and offset: 12345h becomes 1234:0005. From 1 MB up the
  // segment stays at FFFFh and the offset carries the rest, so 100000h is FFFF:0010.
  const auto seg = static_cast<std::uint16_t>(linear < 0x100000 ? linear >> 4 : 0xFFFF);
  const auto off = static_cast<std::uint16_t>(linear - (std::uint32_t{seg} << 4));
  if (direction == Direction::Read) {
    *byte = memory_.Read8(seg, off);
  } else {
    memory_.Write8(seg, off, *byte);
  }
}

std::size_t DmaControllers::MoveRun(int channel, std::uint8_t* bytes, std::size_t units, Direction direction) {
  ChannelState& ch = channels_[channel];
  const std::size_t width = static_cast<std::size_t>(UnitBytes(channel));
  const bool down = ch.mode & MODE_DECREMENT;
  const std::size_t inCount = std::size_t{ch.currentCount} + 1;
  // The address counter wraps inside its page; the page register stays.
  const std::size_t toWrap = down ? std::size_t{ch.currentAddress} + 1 : 0x10000 - ch.currentAddress;
  // Stops at whichever comes first: the request, the end of the count or the page wrap. Going up
  // from FFF0h with count 00FFh and 256 units asked, toWrap limits this run to 16; the address
  // becomes 0000h, the count 00EFh, and Move's next pass takes the other 240.
  const std::size_t n = std::min({units, inCount, toWrap});

  if (!down) {
    const std::uint32_t start = UnitAddress(channel, ch.currentAddress);
    // A direct span allows one block copy; when none is given, the same range goes byte by byte
    // through CopyByte, which also covers addresses beyond memory.
    if (std::uint8_t* ram = memory_.LinearSpan(start, n * width)) {
      if (direction == Direction::Read) {
        std::memcpy(bytes, ram, n * width);
      } else {
        std::memcpy(ram, bytes, n * width);
      }
    } else {
      for (std::size_t i = 0; i < n * width; ++i) CopyByte(start + static_cast<std::uint32_t>(i), bytes + i, direction);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t at = UnitAddress(channel, static_cast<std::uint16_t>(ch.currentAddress - i));
      // Only the order of units runs downwards; the two bytes of a word are still copied low
      // address first.
      for (std::size_t b = 0; b < width; ++b) CopyByte(at + static_cast<std::uint32_t>(b), bytes + i * width + b, direction);
    }
  }

  const auto step = static_cast<std::uint16_t>(n);
  // A full run of 65536 units makes step 0, which is still right: the address has gone once round
  // and ends where it began.
  ch.currentAddress = static_cast<std::uint16_t>(down ? ch.currentAddress - step : ch.currentAddress + step);
  ch.unitsMoved += n;
  if (n == inCount) {
    ch.terminalCount = true;
    if (ch.mode & MODE_AUTO_INIT) {
      // Reloading from the base lets the next run start the block over, so Move can fill a request
      // longer than the block.
      ch.currentAddress = ch.baseAddress;
      ch.currentCount = ch.baseCount;
    } else {
      // FFFFh is what a count of 0 becomes when it is decremented once more.
      ch.currentCount = 0xFFFF;
      ch.masked = true;  // the channel masks itself at the end of the transfer
    }
  } else {
    ch.currentCount = static_cast<std::uint16_t>(ch.currentCount - step);
  }
  return n;
}

std::size_t DmaControllers::Move(int channel, std::uint8_t* bytes, std::size_t units, Direction direction) {
  std::size_t moved = 0;
  const std::size_t width = static_cast<std::size_t>(UnitBytes(channel));
  // Each run moves at least one unit, since the remaining request, the count and the distance to
  // the wrap are all at least 1 here; the loop therefore ends.
  while (moved < units && Answers(channel, direction)) {
    moved += MoveRun(channel, bytes + moved * width, units - moved, direction);
  }
  return moved;
}

std::size_t DmaControllers::Read(int channel, std::span<std::uint8_t> out) {
  if (channel < 0 || channel >= CHANNELS) return 0;
  const auto width = static_cast<std::size_t>(UnitBytes(channel));
  // The division drops an incomplete unit: a 5-byte buffer on a word channel receives 2 units, and
  // 4 is returned.
  return Move(channel, out.data(), out.size() / width, Direction::Read) * width;
}

std::size_t DmaControllers::Write(int channel, std::span<const std::uint8_t> in) {
  if (channel < 0 || channel >= CHANNELS) return 0;
  const auto width = static_cast<std::size_t>(UnitBytes(channel));
  // In this direction Move only reads from the device's bytes.
  auto* bytes = const_cast<std::uint8_t*>(in.data());
  return Move(channel, bytes, in.size() / width, Direction::Write) * width;
}

void DmaControllers::Report(ReportLines& lines) const {
  for (int channel = 0; channel < CHANNELS; ++channel) {
    // These are units, not bytes, so a word channel has moved twice as many bytes as its line
    // shows.
    if (channels_[channel].unitsMoved == 0) continue;
    lines.emplace_back("dma_channel_" + std::to_string(channel) + "_transfers",
                       std::to_string(channels_[channel].unitsMoved));
  }
}

DmaControllers& InstallDmaControllers(Machine& machine) {
  auto& dma = machine.AddDevice<DmaControllers>(machine.memory);
  dma.AttachPorts(machine.ports);
  // What the BIOS does at power-on: channel 4 joins the byte controller to
  // the bus (cascade mode, unmasked); every other channel stays masked.
  machine.ports.Out(0xD6, 0xC0);
  // D4h is C0h + 2 * 10, the single mask register: value 0 selects the controller's channel 0,
  // which is channel 4, and clears its mask. Without both writes, Answers refuses channels 0-3.
  machine.ports.Out(0xD4, 0x00);
  return dma;
}

}  // namespace platform
