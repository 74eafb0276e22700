#include "platform/vga.h"

#include <algorithm>
#include <string>

#include "platform/ports.h"

namespace platform {

namespace {
using planar::Broadcast;
using planar::PLANE_BITS;

constexpr std::uint16_t AC_PORT = 0x3C0;
constexpr std::uint16_t AC_DATA_READ = 0x3C1;
constexpr std::uint16_t MISC_WRITE = 0x3C2;  // reads give input status 0
constexpr std::uint16_t SEQ_INDEX = 0x3C4;
constexpr std::uint16_t SEQ_DATA = 0x3C5;
constexpr std::uint16_t PEL_MASK = 0x3C6;
constexpr std::uint16_t DAC_READ_INDEX = 0x3C7;  // reads give the DAC state
constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DAC_DATA = 0x3C9;
constexpr std::uint16_t MISC_READ = 0x3CC;
constexpr std::uint16_t GC_INDEX = 0x3CE;
constexpr std::uint16_t GC_DATA = 0x3CF;
constexpr std::uint16_t CRTC_INDEX = 0x3D4;
constexpr std::uint16_t CRTC_DATA = 0x3D5;
constexpr std::uint16_t INPUT_STATUS_1 = 0x3DA;  // writes go to feature control

constexpr std::uint8_t PALETTE_ADDRESS_SOURCE = 0x20;
constexpr std::uint8_t READ_MODE_COMPARE = 0x08;
constexpr std::uint8_t DISPLAY_ENABLE_AND_RETRACE = 0x09;

// The palette registers the BIOS loads for the 16-colour modes: the EGA's
// colours, with brown and the eight bright colours at their 64-colour places.
constexpr std::array<std::uint8_t, 16> EGA_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// A plane byte as eight pixels, leftmost (bit 7) in the lowest byte: 1 where
// the pixel's bit is set.
constexpr std::array<std::uint64_t, 256> PIXEL_BITS = [] {
  std::array<std::uint64_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    for (int k = 0; k < 8; ++k) {
      if ((byte >> (7 - k)) & 1) table[byte] |= std::uint64_t{1} << (8 * k);
    }
  }
  return table;
}();

std::uint8_t Scale6To8(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }
}  // namespace

Vga::Vga() {
  window_.planes = planes_.data();
  LoadModeRegisters(false);
  LoadDefaultDac();
}

void Vga::RememberPowerOn() {
  powerOn_ = std::make_unique<std::pair<VgaState, PlaneWords>>(static_cast<const VgaState&>(*this), planes_);
}

void Vga::Restart() {
  if (!powerOn_) return;
  static_cast<VgaState&>(*this) = powerOn_->first;
  planes_ = powerOn_->second;
}

void Vga::MapPorts(Ports& ports) {
  ports.Map(AC_PORT, [this] { return attributeAddress_; }, [this](std::uint8_t v) { WriteAttributePort(v); });
  ports.Map(AC_DATA_READ, [this] { return ReadAttributeData(); }, nullptr);
  ports.Map(MISC_WRITE, [] { return std::uint8_t{0x00}; }, [this](std::uint8_t v) { miscOutput_ = v; });
  ports.Map(MISC_READ, [this] { return miscOutput_; }, nullptr);
  ports.Map(SEQ_INDEX, [this] { return sequencerIndex_; }, [this](std::uint8_t v) { sequencerIndex_ = v; });
  ports.Map(
      SEQ_DATA, [this] { return sequencerIndex_ < sequencer_.size() ? sequencer_[sequencerIndex_] : std::uint8_t{0xFF}; },
      [this](std::uint8_t v) { SetSequencer(sequencerIndex_, v); });
  ports.Map(GC_INDEX, [this] { return graphicsIndex_; }, [this](std::uint8_t v) { graphicsIndex_ = v; });
  ports.Map(
      GC_DATA, [this] { return graphicsIndex_ < graphics_.size() ? graphics_[graphicsIndex_] : std::uint8_t{0xFF}; },
      [this](std::uint8_t v) { SetGraphics(graphicsIndex_, v); });
  ports.Map(CRTC_INDEX, [this] { return crtcIndex_; }, [this](std::uint8_t v) { crtcIndex_ = v; });
  ports.Map(
      CRTC_DATA, [this] { return crtcIndex_ < crtc_.size() ? crtc_[crtcIndex_] : std::uint8_t{0xFF}; },
      [this](std::uint8_t v) {
        if (crtcIndex_ < crtc_.size()) crtc_[crtcIndex_] = v;
      });
  ports.Map(INPUT_STATUS_1, [this] { return InputStatus1(); }, [](std::uint8_t) {});
  ports.Map(PEL_MASK, [this] { return pelMask_; }, [this](std::uint8_t v) {
    pelMask_ = v;
    ++changes_;
  });
  ports.Map(
      DAC_READ_INDEX, [this] { return dacReading_ ? std::uint8_t{0x03} : std::uint8_t{0x00}; },
      [this](std::uint8_t v) {
        dacReadIndex_ = v;
        dacComponent_ = 0;
        dacReading_ = true;
      });
  ports.Map(
      DAC_WRITE_INDEX, [this] { return dacWriteIndex_; },
      [this](std::uint8_t v) {
        dacWriteIndex_ = v;
        dacComponent_ = 0;
        dacReading_ = false;
      });
  ports.Map(DAC_DATA, [this] { return ReadDacData(); }, [this](std::uint8_t v) { WriteDacData(v); });
}

// ---- Mode set -------------------------------------------------------------

void Vga::SetMode(std::uint8_t mode) {
  const std::uint8_t number = mode & 0x7F;
  const bool graphic = !IsTextMode(number);
  LoadModeRegisters(graphic);
  LoadDefaultDac();
  if (graphic && !(mode & 0x80)) planes_.fill(0);
  ++changes_;
}

void Vga::LoadModeRegisters(bool graphic) {
  // Graphic: all four planes written, sequential planar addressing, the
  // 64 KB window at A0000h, write mode 0 with set/reset off and a full bit
  // mask. Text: odd/even addressing of planes 0 and 1 at B8000h, so the
  // A000h window is not decoded.
  sequencer_ = graphic ? std::array<std::uint8_t, 5>{0x03, 0x01, 0x0F, 0x00, 0x06}
                       : std::array<std::uint8_t, 5>{0x03, 0x00, 0x03, 0x00, 0x02};
  graphics_ = graphic ? std::array<std::uint8_t, 9>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}
                      : std::array<std::uint8_t, 9>{0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
  std::copy(EGA_PALETTE.begin(), EGA_PALETTE.end(), attribute_.begin());
  attribute_[AC_MODE_CONTROL] = graphic ? 0x01 : 0x0C;
  attribute_[AC_OVERSCAN] = 0x00;
  attribute_[AC_COLOR_PLANE_ENABLE] = 0x0F;
  attribute_[AC_HORIZONTAL_PAN] = graphic ? 0x00 : 0x08;
  attribute_[AC_COLOR_SELECT] = 0x00;
  attributeAddress_ = PALETTE_ADDRESS_SOURCE;
  attributeExpectsData_ = false;
  miscOutput_ = graphic ? 0xE3 : 0x67;
  pelMask_ = 0xFF;
  window_.latches = 0;
  sequencerIndex_ = graphicsIndex_ = crtcIndex_ = 0;
  DeriveAccess();
}

// The VGA BIOS loads the 64 colours of the EGA into the DAC for the
// 16-colour modes (bits 0-2: two thirds of blue, green, red; bits 3-5: one
// third of each) and clears the rest.
void Vga::LoadDefaultDac() {
  for (int i = 0; i < 256; ++i) {
    if (i >= 64) {
      dac_[i] = {0, 0, 0};
      continue;
    }
    auto level = [i](int primary, int secondary) {
      return static_cast<std::uint8_t>(((i >> primary) & 1) * 0x2A + ((i >> secondary) & 1) * 0x15);
    };
    dac_[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  dacWriteIndex_ = dacReadIndex_ = 0;
  dacComponent_ = 0;
  dacReading_ = false;
}

// ---- Registers -------------------------------------------------------------

void Vga::SetSequencer(std::uint8_t index, std::uint8_t value) {
  if (index >= sequencer_.size()) return;
  sequencer_[index] = value;
  if (index != SEQ_MAP_MASK) return;
  window_.access.mapMask = PLANE_BITS[value & 0x0F];
  window_.Combine();
}

// Each register works out only the part of the access it takes part in:
// the bit mask changes for every dot a scope draws, the write mode and
// set/reset for every scope and glyph, the read map for every plane row of
// a picture.
void Vga::SetGraphics(std::uint8_t index, std::uint8_t value) {
  if (index >= graphics_.size()) return;
  // What the access does follows from the registers alone, so a register
  // written with the value it holds changes none of it: the scopes set
  // their write mode and set/reset again for every window. (The memory
  // map's writes count as changes of the picture all the same.)
  if (graphics_[index] == value && index != GC_MISC) return;
  graphics_[index] = value;
  switch (index) {
    case GC_BIT_MASK: return window_.SetBitMask(Broadcast(value));
    case GC_READ_MAP:
    case GC_COLOR_COMPARE:
    case GC_COLOR_DONT_CARE: return DeriveRead();
    case GC_SET_RESET:
    case GC_ENABLE_SET_RESET:
    case GC_DATA_ROTATE: return DeriveWrite();
    case GC_MISC: ++changes_; return DeriveAccess();
    default: DeriveRead(); return DeriveWrite();
  }
}

// The memory map field of the miscellaneous register: 0 and 1 decode
// A0000h, 2 and 3 only the B0000h area that this window does not cover.
void Vga::DeriveAccess() {
  VgaAccess& a = window_.access;
  a.windowEnd = ((graphics_[GC_MISC] >> 2) & 3) <= 1 ? PLANE_SIZE : 0;
  a.bitMask = Broadcast(graphics_[GC_BIT_MASK]);
  a.mapMask = PLANE_BITS[sequencer_[SEQ_MAP_MASK] & 0x0F];
  DeriveRead();
  DeriveWrite();
}

void Vga::DeriveRead() {
  VgaAccess& a = window_.access;
  a.readShift = static_cast<std::uint8_t>(8 * (graphics_[GC_READ_MAP] & 3));
  a.readCompare = graphics_[GC_MODE] & READ_MODE_COMPARE;
  a.compareColour = PLANE_BITS[graphics_[GC_COLOR_COMPARE] & 0x0F];
  a.comparedPlanes = PLANE_BITS[graphics_[GC_COLOR_DONT_CARE] & 0x0F];
  a.plainReadEnd = a.readCompare ? 0 : a.windowEnd;
}

void Vga::DeriveWrite() {
  VgaAccess& a = window_.access;
  a.writeMode = graphics_[GC_MODE] & 3;
  a.rotate = graphics_[GC_DATA_ROTATE] & 7;
  a.function = (graphics_[GC_DATA_ROTATE] >> 3) & 3;
  const bool direct = a.writeMode == 1 || (a.writeMode != 3 && a.function == 0);
  a.write = direct ? VgaAccess::WRITE_DIRECT : VgaAccess::WRITE_COMBINED;
  a.setReset = PLANE_BITS[graphics_[GC_SET_RESET] & 0x0F];
  const std::uint32_t useSetReset = PLANE_BITS[graphics_[GC_ENABLE_SET_RESET] & 0x0F];
  a.cpuPlanes = ~useSetReset;
  a.fixedPlanes = a.setReset & useSetReset;
  window_.Combine();
}

void Vga::SetAttribute(std::uint8_t index, std::uint8_t value) {
  if (index >= attribute_.size()) return;
  attribute_[index] = index < 16 ? (value & 0x3F) : value;
  ++changes_;
}

void Vga::SetDac(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  dac_[index] = {static_cast<std::uint8_t>(red & 0x3F), static_cast<std::uint8_t>(green & 0x3F),
                 static_cast<std::uint8_t>(blue & 0x3F)};
  ++changes_;
}

// Reading input status 1 puts the attribute flip-flop back to "index". The
// retrace and display-enable bits change with every read, so a program that
// waits for the start or the end of a retrace always sees both.
std::uint8_t Vga::InputStatus1() {
  attributeExpectsData_ = false;
  ++retraceCounter_;
  return (retraceCounter_ & 1) ? DISPLAY_ENABLE_AND_RETRACE : 0x00;
}

// The palette registers only take writes while the palette address source
// bit is clear, that is while the display does not read them.
void Vga::WriteAttributePort(std::uint8_t value) {
  if (!attributeExpectsData_) {
    attributeAddress_ = value & 0x3F;
    if (value & PALETTE_ADDRESS_SOURCE) ++changes_;
  } else {
    const std::uint8_t index = attributeAddress_ & 0x1F;
    const bool paletteLocked = index < 16 && (attributeAddress_ & PALETTE_ADDRESS_SOURCE);
    if (!paletteLocked) SetAttribute(index, value);
  }
  attributeExpectsData_ = !attributeExpectsData_;
}

std::uint8_t Vga::ReadAttributeData() const {
  const std::uint8_t index = attributeAddress_ & 0x1F;
  return index < attribute_.size() ? attribute_[index] : 0xFF;
}

// A register takes its three components together, after the blue one.
void Vga::WriteDacData(std::uint8_t value) {
  dacPending_[dacComponent_++] = value & 0x3F;
  if (dacComponent_ < 3) return;
  SetDac(dacWriteIndex_, dacPending_[0], dacPending_[1], dacPending_[2]);
  ++dacWriteIndex_;
  dacComponent_ = 0;
}

std::uint8_t Vga::ReadDacData() {
  const std::uint8_t value = dac_[dacReadIndex_][dacComponent_++];
  if (dacComponent_ == 3) {
    ++dacReadIndex_;
    dacComponent_ = 0;
  }
  return value;
}

// ---- What the screen shows -----------------------------------------------------

std::uint8_t Vga::Pixel(int x, int y) const {
  const std::size_t offset = static_cast<std::size_t>(y) * BYTES_PER_ROW + static_cast<std::size_t>(x) / 8;
  const int bit = 7 - (x & 7);
  const std::uint32_t word = planes_[offset] >> bit;
  return static_cast<std::uint8_t>((word & 1) | ((word >> 7) & 2) | ((word >> 14) & 4) | ((word >> 21) & 8));
}

// Colour plane enable, palette register, then the colour select bits above
// the palette's six (or four, in 16-page mode) bits, then the pel mask.
std::uint8_t Vga::DacIndexFor(std::uint8_t colour) const {
  const std::uint8_t palette = attribute_[colour & attribute_[AC_COLOR_PLANE_ENABLE] & 0x0F];
  const std::uint8_t select = attribute_[AC_COLOR_SELECT];
  std::uint8_t index = (attribute_[AC_MODE_CONTROL] & 0x80) ? static_cast<std::uint8_t>(((select & 3) << 4) | (palette & 0x0F))
                                                            : palette;
  index = static_cast<std::uint8_t>(index | ((select & 0x0C) << 4));
  return index & pelMask_;
}

std::uint32_t Vga::DacRgb(std::uint8_t index) const {
  const auto& rgb = dac_[index];
  return (std::uint32_t{Scale6To8(rgb[0])} << 16) | (std::uint32_t{Scale6To8(rgb[1])} << 8) | Scale6To8(rgb[2]);
}

std::uint32_t Vga::ColourRgb(std::uint8_t index) const { return DacRgb(DacIndexFor(index)); }

std::array<std::uint32_t, 16> Vga::Colours() const {
  std::array<std::uint32_t, 16> colours{};
  const bool displaying = attributeAddress_ & PALETTE_ADDRESS_SOURCE;
  for (int c = 0; c < 16; ++c) {
    colours[c] = displaying ? ColourRgb(static_cast<std::uint8_t>(c)) : DacRgb(attribute_[AC_OVERSCAN]);
  }
  return colours;
}

// Eight pixels at a time: each plane byte spread to one bit per pixel byte,
// the four planes shifted into place give the eight colour indices.
void Vga::RenderRows(std::span<std::uint32_t> out, const std::array<std::uint32_t, 16>& colours,
                     std::size_t firstByte, std::size_t bytes) const {
  std::uint32_t* pixel = out.data() + firstByte * 8;
  for (std::size_t offset = firstByte; offset < firstByte + bytes; ++offset, pixel += 8) {
    const std::uint32_t word = planes_[offset];
    const std::uint64_t indices = PIXEL_BITS[word & 0xFF] | (PIXEL_BITS[(word >> 8) & 0xFF] << 1) |
                                  (PIXEL_BITS[(word >> 16) & 0xFF] << 2) | (PIXEL_BITS[word >> 24] << 3);
    for (int k = 0; k < 8; ++k) pixel[k] = colours[(indices >> (8 * k)) & 0x0F];
  }
}

void Vga::Render(std::span<std::uint32_t> out) const {
  RenderRows(out, Colours(), 0, std::min(out.size(), static_cast<std::size_t>(WIDTH) * HEIGHT) / 8);
}

void Vga::Render(std::span<std::uint32_t> out, Shown& shown) const {
  const std::size_t bytes = std::min(out.size(), static_cast<std::size_t>(WIDTH) * HEIGHT) / 8;
  const std::array<std::uint32_t, 16> colours = Colours();
  const bool whole = colours != shown.colours || shown.planes.size() != bytes;
  if (whole) {
    RenderRows(out, colours, 0, bytes);
    shown.colours = colours;
    shown.planes.assign(planes_.begin(), planes_.begin() + static_cast<std::ptrdiff_t>(bytes));
  }
  shown.converted.clear();
  for (std::size_t row = 0; row < bytes; row += BYTES_PER_ROW) {
    const std::size_t n = std::min<std::size_t>(BYTES_PER_ROW, bytes - row);
    if (!whole) {
      if (std::equal(planes_.begin() + static_cast<std::ptrdiff_t>(row),
                     planes_.begin() + static_cast<std::ptrdiff_t>(row + n),
                     shown.planes.begin() + static_cast<std::ptrdiff_t>(row))) {
        continue;
      }
      RenderRows(out, colours, row, n);
      std::copy_n(planes_.begin() + static_cast<std::ptrdiff_t>(row), n,
                  shown.planes.begin() + static_cast<std::ptrdiff_t>(row));
    }
    shown.converted.push_back(static_cast<int>(row / BYTES_PER_ROW));
  }
}

std::vector<std::uint32_t> Vga::Render() const {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(WIDTH) * HEIGHT);
  Render(out);
  return out;
}

void Vga::Report(ReportLines& lines) const {
  lines.emplace_back("vga.video_reads", std::to_string(window_.reads));
  lines.emplace_back("vga.video_writes", std::to_string(window_.writes));
}

Vga* FindVga(Machine& machine) {
  for (const auto& device : machine.devices()) {
    if (auto* vga = dynamic_cast<Vga*>(device.get())) return vga;
  }
  return nullptr;
}

}  // namespace platform
