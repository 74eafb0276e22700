// The VGA's planes, latches and write modes as programs reach them through
// the ports and the A000h window, its palette path, and the VGA BIOS
// services for the 16-colour graphic screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bios_graphics.h"
#include "platform/font8x8.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_video.h"
#include "platform/vga.h"
#include "tests/support/vga_fixture.h"

namespace {

using platform::Vga;

class VgaTest : public testing_support::VgaFixture {
 protected:
  VgaTest() { bios::SetMode(0x12); }

  std::uint8_t Peek(std::uint16_t offset) { return machine.memory.Read8(VIDEO_SEGMENT, offset); }
  void Poke(std::uint16_t offset, std::uint8_t value) { machine.memory.Write8(VIDEO_SEGMENT, offset, value); }
  // Puts one byte into each plane at `offset` (write mode 0, one plane at a time).
  void PutPlanes(std::uint16_t offset, std::array<std::uint8_t, 4> bytes) {
    for (int p = 0; p < 4; ++p) PutPlaneByte(p, offset, bytes[p]);
  }
  std::array<std::uint8_t, 4> Planes(std::uint16_t offset) const {
    return {vga->Plane(0)[offset], vga->Plane(1)[offset], vga->Plane(2)[offset], vga->Plane(3)[offset]};
  }
  void FillScreen(std::uint8_t colour) {
    Gc(Vga::GC_MODE, 2);
    for (std::uint16_t i = 0; i < 38400; ++i) Poke(i, colour);
    Gc(Vga::GC_MODE, 0);
  }
};

TEST_F(VgaTest, Mode12hLeavesTheControllerAsProgramsExpectIt) {
  ASSERT_NE(vga, nullptr);
  EXPECT_EQ(vga->Graphics(Vga::GC_MODE), 0);
  EXPECT_EQ(vga->Graphics(Vga::GC_ENABLE_SET_RESET), 0);
  EXPECT_EQ(vga->Graphics(Vga::GC_BIT_MASK), 0xFF);
  EXPECT_EQ(vga->Sequencer(Vga::SEQ_MAP_MASK), 0x0F);
  const std::array<std::uint8_t, 16> ega = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vga->Attribute(static_cast<std::uint8_t>(i)), ega[i]) << i;
  // The standard sixteen colours on the screen.
  EXPECT_EQ(vga->ColourRgb(0), 0x000000u);
  EXPECT_EQ(vga->ColourRgb(1), 0x0000AAu);
  EXPECT_EQ(vga->ColourRgb(6), 0xAA5500u);
  EXPECT_EQ(vga->ColourRgb(7), 0xAAAAAAu);
  EXPECT_EQ(vga->ColourRgb(8), 0x555555u);
  EXPECT_EQ(vga->ColourRgb(14), 0xFFFF55u);
  EXPECT_EQ(vga->ColourRgb(15), 0xFFFFFFu);
  // A mode set clears the planes unless bit 7 asks to keep them.
  Poke(100, 0x5A);
  bios::SetMode(0x92);
  EXPECT_EQ(vga->Plane(3)[100], 0x5A);
  bios::SetMode(0x12);
  EXPECT_EQ(Planes(100), (std::array<std::uint8_t, 4>{}));
}

TEST_F(VgaTest, InstallingTwiceKeepsOneVga) {
  platform::InstallVga(machine);
  int vgas = 0;
  for (const auto& device : machine.devices()) vgas += dynamic_cast<Vga*>(device.get()) != nullptr;
  EXPECT_EQ(vgas, 1);
  Poke(7, 0x42);
  EXPECT_EQ(vga->Plane(0)[7], 0x42);
}

TEST_F(VgaTest, TextModeDoesNotDecodeTheGraphicWindow) {
  Poke(0, 0x77);
  bios::SetMode(0x03);
  EXPECT_EQ(Peek(0), 0xFF);
  Poke(0, 0x11);
  bios::SetMode(0x92);
  EXPECT_EQ(Planes(0), (std::array<std::uint8_t, 4>{0x77, 0x77, 0x77, 0x77}));
}

struct WriteCase {
  const char* name;
  std::uint8_t mode, setReset, enableSetReset, rotate, bitMask, mapMask, value;
  std::array<std::uint8_t, 4> before, after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// Each case loads the latches from `before` with a read, then writes `value`.
const WriteCase WRITE_CASES[] = {
    {"mode 0 plain", 0, 0, 0, 0, 0xFF, 0x0F, 0xA5, {1, 2, 3, 4}, {0xA5, 0xA5, 0xA5, 0xA5}},
    {"mode 0 map mask", 0, 0, 0, 0, 0xFF, 0x05, 0xA5, {1, 2, 3, 4}, {0xA5, 2, 0xA5, 4}},
    {"mode 0 set/reset", 0, 0x0A, 0x0F, 0, 0xFF, 0x0F, 0x33, {1, 2, 3, 4}, {0x00, 0xFF, 0x00, 0xFF}},
    {"mode 0 partial enable", 0, 0x01, 0x03, 0, 0xFF, 0x0F, 0x33, {1, 2, 3, 4}, {0xFF, 0x00, 0x33, 0x33}},
    {"mode 0 bit mask", 0, 0, 0, 0, 0xF0, 0x0F, 0x00, {0xFF, 0x0F, 0xAA, 0x55}, {0x0F, 0x0F, 0x0A, 0x05}},
    {"mode 0 erase", 0, 0x00, 0x0F, 0, 0xFF, 0x0F, 0xFF, {0xFF, 0x0F, 0xAA, 0x55}, {0, 0, 0, 0}},
    {"mode 0 rotate", 0, 0, 0, 4, 0xFF, 0x0F, 0x12, {0, 0, 0, 0}, {0x21, 0x21, 0x21, 0x21}},
    {"mode 0 AND", 0, 0, 0, 0x08, 0xFF, 0x0F, 0x0F, {0xFF, 0x3C, 0x00, 0xF0}, {0x0F, 0x0C, 0x00, 0x00}},
    {"mode 0 OR", 0, 0, 0, 0x10, 0xFF, 0x0F, 0x0F, {0xFF, 0x3C, 0x00, 0xF0}, {0xFF, 0x3F, 0x0F, 0xFF}},
    {"mode 0 XOR", 0, 0, 0, 0x18, 0xFF, 0x0F, 0x0F, {0xFF, 0x3C, 0x00, 0xF0}, {0xF0, 0x33, 0x0F, 0xFF}},
    {"mode 1 copies latches", 1, 0, 0, 0, 0x00, 0x0F, 0x00, {9, 8, 7, 6}, {9, 8, 7, 6}},
    {"mode 2 colour", 2, 0, 0x0F, 0, 0xFF, 0x0F, 0x0B, {1, 2, 3, 4}, {0xFF, 0xFF, 0x00, 0xFF}},
    {"mode 2 masked pixel", 2, 0, 0, 0, 0x81, 0x0F, 0x0F, {0, 0x10, 0x7E, 0}, {0x81, 0x91, 0xFF, 0x81}},
    {"mode 2 XOR", 2, 0, 0, 0x18, 0x01, 0x0F, 0x03, {0xFF, 0xFF, 0, 0}, {0xFE, 0xFE, 0, 0}},
    {"mode 3 set/reset through mask", 3, 0x05, 0, 4, 0x3C, 0x0F, 0x0F, {0, 0xFF, 0, 0xFF}, {0x30, 0xCF, 0x30, 0xCF}},
};

class WriteModes : public VgaTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteModes, CombineDataSetResetBitMaskAndLatches) {
  const WriteCase& c = GetParam();
  PutPlanes(200, c.before);
  PutPlanes(300, {1, 2, 3, 4});
  Gc(Vga::GC_SET_RESET, c.setReset);
  Gc(Vga::GC_ENABLE_SET_RESET, c.enableSetReset);
  Gc(Vga::GC_DATA_ROTATE, c.rotate);
  Gc(Vga::GC_BIT_MASK, c.bitMask);
  Gc(Vga::GC_MODE, c.mode);
  MapMask(c.mapMask);
  // The latches come from another byte than the one written, so that what
  // the bit mask keeps is told apart from what was there.
  (void)Peek(200);
  Poke(300, c.value);
  auto expected = c.after;
  for (int p = 0; p < 4; ++p) {
    if (!((c.mapMask >> p) & 1)) expected[p] = static_cast<std::uint8_t>(p + 1);
  }
  EXPECT_EQ(Planes(300), expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Vga, WriteModes, ::testing::ValuesIn(WRITE_CASES));

// The VGA as its manuals describe it, one plane and one register at a time:
// what the device must agree with after any sequence of register changes.
struct PlanarModel {
  std::array<std::uint8_t, 9> gc{0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
  std::uint8_t mapMask = 0x0F;
  std::array<std::array<std::uint8_t, 16>, 4> planes{};
  std::array<std::uint8_t, 4> latches{};

  bool Decoded() const { return ((gc[Vga::GC_MISC] >> 2) & 3) <= 1; }
  std::uint8_t Read(int offset) {
    if (!Decoded()) return 0xFF;
    for (int p = 0; p < 4; ++p) latches[p] = planes[p][offset];
    if (!(gc[Vga::GC_MODE] & 0x08)) return latches[gc[Vga::GC_READ_MAP] & 3];
    std::uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit) {
      bool match = true;
      for (int p = 0; p < 4; ++p) {
        if ((gc[Vga::GC_COLOR_DONT_CARE] >> p) & 1) match &= ((latches[p] >> bit) & 1) == ((gc[Vga::GC_COLOR_COMPARE] >> p) & 1);
      }
      result = static_cast<std::uint8_t>(result | (match << bit));
    }
    return result;
  }
  void Write(int offset, std::uint8_t value) {
    if (!Decoded()) return;
    const int count = gc[Vga::GC_DATA_ROTATE] & 7;
    const auto rotated = static_cast<std::uint8_t>((value >> count) | (value << (8 - count)));
    for (int p = 0; p < 4; ++p) {
      const auto bitOf = [p](std::uint8_t v) { return static_cast<std::uint8_t>(((v >> p) & 1) ? 0xFF : 0x00); };
      std::uint8_t data = rotated;
      std::uint8_t mask = gc[Vga::GC_BIT_MASK];
      switch (gc[Vga::GC_MODE] & 3) {
        case 0:
          if ((gc[Vga::GC_ENABLE_SET_RESET] >> p) & 1) data = bitOf(gc[Vga::GC_SET_RESET]);
          break;
        case 1:
          data = latches[p];
          mask = 0xFF;
          break;
        case 2: data = bitOf(value); break;
        default:
          data = bitOf(gc[Vga::GC_SET_RESET]);
          mask &= rotated;
          break;
      }
      if ((gc[Vga::GC_MODE] & 3) != 1) {
        switch ((gc[Vga::GC_DATA_ROTATE] >> 3) & 3) {
          case 1: data &= latches[p]; break;
          case 2: data |= latches[p]; break;
          case 3: data ^= latches[p]; break;
          default: break;
        }
      }
      if ((mapMask >> p) & 1) planes[p][offset] = static_cast<std::uint8_t>((data & mask) | (latches[p] & ~mask));
    }
  }
};

// The same pseudo-random sequence on every run: a number below `range`.
struct Lcg {
  std::uint32_t seed;
  std::uint32_t operator()(std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  }
};

// Random register changes, one at a time, between reads and writes: a write
// or a read must act on every register as it is at that moment.
TEST_F(VgaTest, EveryRegisterChangeTakesEffectOnTheNextAccess) {
  PlanarModel model;
  Lcg next{12345};
  for (int step = 0; step < 20000; ++step) {
    const auto offset = static_cast<std::uint16_t>(next(16));
    const auto value = static_cast<std::uint8_t>(next(256));
    switch (next(4)) {
      case 0: {
        const auto index = static_cast<std::uint8_t>(next(9));
        // The memory map mostly stays on A0000h, so that accesses get through.
        const std::uint8_t v = index == Vga::GC_MISC ? static_cast<std::uint8_t>(next(8) == 0 ? 0x0D : 0x05) : value;
        Gc(index, v);
        model.gc[index] = v;
        break;
      }
      case 1:
        MapMask(value);
        model.mapMask = value;
        break;
      case 2: ASSERT_EQ(Peek(offset), model.Read(offset)) << "step " << step; break;
      default:
        Poke(offset, value);
        model.Write(offset, value);
        ASSERT_EQ(Planes(offset), (std::array<std::uint8_t, 4>{model.planes[0][offset], model.planes[1][offset],
                                                               model.planes[2][offset], model.planes[3][offset]}))
            << "step " << step;
        break;
    }
  }
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga->Latch(p), model.latches[p]) << p;
}

// A list of accesses at once does what its single accesses would, in list
// order, under every register setting (the short way and the long ones),
// with offsets that repeat, and counts each access.
TEST_F(VgaTest, ListedAccessesActAsTheSingleAccessesInOrder) {
  PlanarModel model;
  Lcg next{777};
  const auto count = [this](const char* name) {
    platform::Device::ReportLines lines;
    vga->Report(lines);
    for (const auto& [key, value] : lines) {
      if (key == name) return std::stoull(value);
    }
    return 0ull;
  };
  std::uint64_t reads = count("vga.video_reads");
  std::uint64_t writes = count("vga.video_writes");
  for (int step = 0; step < 3000; ++step) {
    const auto index = static_cast<std::uint8_t>(next(9));
    const std::uint8_t v = index == Vga::GC_MISC ? static_cast<std::uint8_t>(next(8) == 0 ? 0x0D : 0x05)
                                                 : static_cast<std::uint8_t>(next(256));
    Gc(index, v);
    model.gc[index] = v;
    if (next(4) == 0) {
      model.mapMask = static_cast<std::uint8_t>(next(256));
      MapMask(model.mapMask);
    }
    std::vector<std::uint16_t> offsets(next(40));
    for (auto& o : offsets) o = static_cast<std::uint16_t>(next(16));
    const auto value = static_cast<std::uint8_t>(next(256));
    const bool read = next(2) == 0;
    if (read) {
      machine.memory.ReadWriteEach(VIDEO_SEGMENT, offsets.data(), offsets.size(), value);
    } else {
      machine.memory.WriteEach(VIDEO_SEGMENT, offsets.data(), offsets.size(), value);
    }
    for (const std::uint16_t o : offsets) {
      if (read) (void)model.Read(o);
      model.Write(o, value);
    }
    for (std::uint16_t o = 0; o < 16; ++o) {
      ASSERT_EQ(Planes(o), (std::array<std::uint8_t, 4>{model.planes[0][o], model.planes[1][o], model.planes[2][o],
                                                         model.planes[3][o]}))
          << "step " << step << " offset " << o;
    }
    for (int p = 0; p < 4; ++p) ASSERT_EQ(vga->Latch(p), model.latches[p]) << "step " << step << " plane " << p;
    if (model.Decoded()) {
      if (read) reads += offsets.size();
      writes += offsets.size();
    }
    ASSERT_EQ(count("vga.video_reads"), reads) << "step " << step;
    ASSERT_EQ(count("vga.video_writes"), writes) << "step " << step;
  }
}

TEST_F(VgaTest, ReadsLoadLatchesAndSelectThePlane) {
  PutPlanes(10, {0x11, 0x22, 0x44, 0x88});
  for (std::uint8_t p = 0; p < 4; ++p) {
    Gc(Vga::GC_READ_MAP, p);
    EXPECT_EQ(Peek(10), 0x11 << p);
  }
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga->Latch(p), 0x11 << p);
  // Read mode 1: bits where the pixel's colour matches in the planes that count.
  PutPlanes(11, {0xF0, 0xCC, 0x00, 0xFF});  // pixels 0-1: 11, 2-3: 9, 4-5: 10, 6-7: 8
  Gc(Vga::GC_MODE, 0x08);
  Gc(Vga::GC_COLOR_COMPARE, 0x0B);
  Gc(Vga::GC_COLOR_DONT_CARE, 0x0F);
  EXPECT_EQ(Peek(11), 0xC0);
  Gc(Vga::GC_COLOR_DONT_CARE, 0x09);  // only planes 0 and 3
  EXPECT_EQ(Peek(11), 0xF0);
  Gc(Vga::GC_COLOR_DONT_CARE, 0x00);
  EXPECT_EQ(Peek(11), 0xFF);
}

// A restart goes back to the latches, the registers and the counts as they
// were remembered, and the next write merges exactly those.
TEST_F(VgaTest, ARestartTakesBackTheLatchesAndTheWriteTheyFeed) {
  PutPlanes(0, {0xF0, 0xF0, 0xF0, 0xF0});
  Gc(Vga::GC_MODE, 2);
  Gc(Vga::GC_BIT_MASK, 0x0F);
  (void)Peek(0);
  const auto counts = [this] {
    platform::Device::ReportLines lines;
    vga->Report(lines);
    return lines;
  };
  const platform::Device::ReportLines remembered = counts();
  vga->RememberPowerOn();
  Gc(Vga::GC_MODE, 0);
  Gc(Vga::GC_BIT_MASK, 0xFF);
  MapMask(0x03);
  PutPlanes(1, {1, 2, 3, 4});
  (void)Peek(1);
  vga->Restart();
  EXPECT_EQ(counts(), remembered);
  Poke(2, 0x05);
  EXPECT_EQ(Planes(1), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(Planes(2), (std::array<std::uint8_t, 4>{0xFF, 0xF0, 0xFF, 0xF0}));
}

TEST_F(VgaTest, GlyphThroughWriteMode2KeepsTheOtherPixels) {
  FillScreen(3);
  // The sequence the program's text output uses for one glyph row.
  Gc(Vga::GC_MODE, 2);
  Gc(Vga::GC_BIT_MASK, 0x3C);
  (void)Peek(500);
  Poke(500, 0x0C);
  Gc(Vga::GC_MODE, 0);
  Gc(Vga::GC_BIT_MASK, 0xFF);
  const int y = 500 / 80, x0 = (500 % 80) * 8;
  const int expected[8] = {3, 3, 12, 12, 12, 12, 3, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(vga->Pixel(x0 + i, y), expected[i]) << i;
  EXPECT_EQ(vga->Pixel(x0 - 1, y), 3);
}

TEST_F(VgaTest, AttributeControllerUsesItsFlipFlop) {
  (void)machine.ports.In(0x3DA);
  machine.ports.Out(0x3C0, 0x05);  // index 5, palette address source clear
  machine.ports.Out(0x3C0, 0x2A);
  EXPECT_EQ(machine.ports.In(0x3C1), 0x2A);
  // While the palette is unlocked from the display the screen shows the overscan colour.
  machine.ports.Out(0x3C0, 0x11);
  machine.ports.Out(0x3C0, 0x01);
  EXPECT_EQ(vga->Render()[0], 0x0000AAu);
  machine.ports.Out(0x3C0, 0x25);  // index 5 with the source bit set: palette locked
  machine.ports.Out(0x3C0, 0x3F);
  EXPECT_EQ(vga->Attribute(5), 0x2A);
  EXPECT_EQ(machine.ports.In(0x3C0), 0x25);
  // A read of input status 1 puts the flip-flop back to "index".
  machine.ports.Out(0x3C0, 0x05);
  (void)machine.ports.In(0x3DA);
  machine.ports.Out(0x3C0, 0x12);
  machine.ports.Out(0x3C0, 0x07);
  EXPECT_EQ(vga->Attribute(Vga::AC_COLOR_PLANE_ENABLE), 0x07);
  EXPECT_EQ(vga->Attribute(5), 0x2A);
}

TEST_F(VgaTest, RetraceBitsChangeOnEveryRead) {
  const std::uint8_t a = machine.ports.In(0x3DA);
  const std::uint8_t b = machine.ports.In(0x3DA);
  EXPECT_EQ((a ^ b) & 0x09, 0x09);
}

TEST_F(VgaTest, DacPortsWriteAndReadTriplesWithAutoIncrement) {
  machine.ports.Out(0x3C8, 0xFF);
  for (std::uint8_t v : {0x01, 0x02, 0x43, 0x04, 0x05, 0x06}) machine.ports.Out(0x3C9, v);
  EXPECT_EQ(vga->Dac(0xFF), (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(vga->Dac(0x00), (std::array<std::uint8_t, 3>{4, 5, 6}));  // the index wraps
  EXPECT_EQ(machine.ports.In(0x3C8), 1);
  machine.ports.Out(0x3C7, 0xFF);
  EXPECT_EQ(machine.ports.In(0x3C7), 3);
  std::array<std::uint8_t, 6> back{};
  for (auto& v : back) v = machine.ports.In(0x3C9);
  EXPECT_EQ(back, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
}

TEST_F(VgaTest, BiosLoadsPaletteAndDacAndTheScreenShowsThem) {
  // A palette table in conventional memory, as the program hands it over.
  const std::uint8_t table[6] = {63, 32, 0, 10, 20, 30};
  for (int i = 0; i < 6; ++i) machine.memory.Write8(0x2000, static_cast<std::uint16_t>(0x10 + i), table[i]);
  for (std::uint8_t i = 0; i < 16; ++i) bios::SetPaletteRegister(i, i);
  bios::LoadDacBlock(5, 2, 0x2000, 0x10);
  EXPECT_EQ(vga->Attribute(6), 6);
  EXPECT_EQ(vga->Dac(5), (std::array<std::uint8_t, 3>{63, 32, 0}));
  EXPECT_EQ(vga->Dac(6), (std::array<std::uint8_t, 3>{10, 20, 30}));
  FillScreen(5);
  Gc(Vga::GC_MODE, 2);
  (void)Peek(80 * 479 + 79);
  Gc(Vga::GC_BIT_MASK, 0x01);
  Poke(80 * 479 + 79, 6);
  Gc(Vga::GC_BIT_MASK, 0xFF);
  Gc(Vga::GC_MODE, 0);
  const auto screen = vga->Render();
  ASSERT_EQ(screen.size(), 640u * 480u);
  EXPECT_EQ(screen[0], 0xFF8200u);  // 6-bit 32 scales to 130
  EXPECT_EQ(screen[640 * 480 - 1], 0x285179u);
  EXPECT_EQ(screen[640 * 480 - 2], 0xFF8200u);
}

// A picture kept from one showing to the next converts only the rows that
// changed, and looks each time as a picture made anew.
TEST_F(VgaTest, AKeptPictureMatchesAFreshOneAfterEachChange) {
  for (std::uint8_t i = 0; i < 16; ++i) bios::SetPaletteRegister(i, i);
  std::vector<std::uint32_t> kept(640 * 480);
  Vga::Shown shown;
  std::vector<int> everyRow(480);
  std::iota(everyRow.begin(), everyRow.end(), 0);
  const auto check = [&](const char* after, const std::vector<int>& converted) {
    SCOPED_TRACE(after);
    vga->Render(kept, shown);
    EXPECT_EQ(kept, vga->Render());
    EXPECT_EQ(shown.converted, converted);
  };
  check("the first showing", everyRow);
  FillScreen(5);
  check("the whole screen filled", everyRow);
  PutPlaneByte(2, 80 * 200 + 7, 0x5A);
  PutPlaneByte(0, 80 * 479 + 79, 0x81);
  check("two bytes on two rows", {200, 479});
  check("nothing changed", {});
  bios::SetPaletteRegister(5, 9);
  check("a palette register", everyRow);
  machine.ports.Out(0x3C8, 9);
  for (const std::uint8_t v : {1, 2, 3}) machine.ports.Out(0x3C9, v);
  check("a DAC colour", everyRow);
}

TEST_F(VgaTest, FontServicesGiveTheRom8x8SetAndSelectIt) {
  const platform::FarPtr font = bios::GetFontInfo(3);
  EXPECT_EQ(font.segment, 0xF000);
  for (int i = 0; i < 128 * 8; ++i) {
    ASSERT_EQ(machine.memory.Read8(font.segment, static_cast<std::uint16_t>(font.offset + i)), platform::FONT_8X8[i]) << i;
  }
  // The ROM refuses CPU writes.
  machine.memory.Write8(font.segment, static_cast<std::uint16_t>(font.offset + 8 * 'A'), 0x00);
  EXPECT_EQ(machine.memory.Read8(font.segment, static_cast<std::uint16_t>(font.offset + 8 * 'A')), platform::FONT_8X8['A' * 8]);
  auto* services = platform::FindVgaBios(machine);
  ASSERT_NE(services, nullptr);
  EXPECT_EQ(services->GetFontInfo(3).bytesPerCharacter, 16);  // the set on the screen after mode 12h
  EXPECT_EQ(services->GetFontInfo(1).lastRow, 29);
  bios::SetGraphicCharset8x8(0, 8);
  EXPECT_EQ(machine.memory.Read16(0x40, 0x85), 8);
  EXPECT_EQ(machine.memory.Read8(0x40, 0x84), 7);  // DL is the number of rows
  EXPECT_EQ(bios::GetFontInfo(1), font);
  EXPECT_EQ(machine.cpu.Vector(0x43), font);
  EXPECT_EQ(services->GetFontInfo(3).bytesPerCharacter, 8);
  bios::SetGraphicCharset8x8(2, 0);
  EXPECT_EQ(machine.memory.Read8(0x40, 0x84), 24);
  EXPECT_TRUE(bios::GetFontInfo(2).IsNull());
}

// The pixels of the cell at text (row, col) for a character height.
void ExpectCell(const Vga& vga, int row, int col, int height, std::uint8_t ch, int fg, int bg, bool doubled) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t bits = platform::FONT_8X8[ch * 8 + (doubled ? y / 2 : y)];
    for (int x = 0; x < 8; ++x) {
      const int want = ((bits >> (7 - x)) & 1) ? fg : bg;
      ASSERT_EQ(vga.Pixel(col * 8 + x, row * height + y), want) << "row " << y << " column " << x;
    }
  }
}

TEST_F(VgaTest, WriteCharacterDrawsGlyphsOnColour0AlongTheRow) {
  FillScreen(5);
  bios::SetGraphicCharset8x8(0, 8);
  bios::SetCursor(0, 2, 3);
  Gc(Vga::GC_BIT_MASK, 0x0F);  // whatever the program left, the BIOS draws whole cells
  bios::WriteCharAttr('A', 0, 0x0C, 2);
  ExpectCell(*vga, 2, 3, 8, 'A', 12, 0, false);
  ExpectCell(*vga, 2, 4, 8, 'A', 12, 0, false);
  ExpectCell(*vga, 2, 5, 8, ' ', 5, 5, false);
  EXPECT_EQ(vga->Graphics(Vga::GC_MODE), 0);
  EXPECT_EQ(vga->Graphics(Vga::GC_BIT_MASK), 0xFF);
  EXPECT_EQ(vga->Sequencer(Vga::SEQ_MAP_MASK), 0x0F);
  // Bit 7: XOR the colour into the glyph's pixels, leave the background.
  bios::SetCursor(0, 4, 0);
  bios::WriteCharAttr('Z', 0, 0x8F, 1);
  ExpectCell(*vga, 4, 0, 8, 'Z', 5 ^ 15, 5, false);
  EXPECT_EQ(vga->Graphics(Vga::GC_DATA_ROTATE), 0);
  // The row ends the run.
  bios::SetCursor(0, 6, 79);
  bios::WriteCharAttr('H', 0, 0x0A, 3);
  ExpectCell(*vga, 6, 79, 8, 'H', 10, 0, false);
  ExpectCell(*vga, 7, 0, 8, ' ', 5, 5, false);
}

TEST_F(VgaTest, WriteCharacterUsesTheTallSetAfterTheModeSet) {
  bios::SetCursor(0, 1, 1);
  bios::WriteCharAttr('g', 0, 0x0F, 1);
  ExpectCell(*vga, 1, 1, 16, 'g', 15, 0, true);
}

TEST_F(VgaTest, ScrollMovesCharacterRowsOfTheGraphicSetAndFillsWithBh) {
  bios::SetGraphicCharset8x8(0, 8);
  FillScreen(2);
  bios::SetCursor(0, 1, 0);
  bios::WriteCharAttr('M', 0, 0x0E, 80);
  bios::SetCursor(0, 3, 0);
  bios::WriteCharAttr('W', 0, 0x09, 80);
  Gc(Vga::GC_BIT_MASK, 0x81);
  bios::ScrollUp(1, 0x1C, 0x0000, 0x024F);  // rows 0-2 up by one, fill colour 12
  ExpectCell(*vga, 0, 0, 8, 'M', 14, 0, false);
  ExpectCell(*vga, 0, 79, 8, 'M', 14, 0, false);
  ExpectCell(*vga, 1, 40, 8, ' ', 2, 2, false);
  ExpectCell(*vga, 2, 10, 8, ' ', 12, 12, false);
  ExpectCell(*vga, 3, 10, 8, 'W', 9, 0, false);  // outside the window
  EXPECT_EQ(vga->Graphics(Vga::GC_MODE), 0);
  EXPECT_EQ(vga->Graphics(Vga::GC_BIT_MASK), 0xFF);
  // A window of some columns; lines = 0 blanks the whole window.
  bios::ScrollUp(0, 0x07, 0x030A, 0x0313);
  ExpectCell(*vga, 3, 9, 8, 'W', 9, 0, false);
  ExpectCell(*vga, 3, 10, 8, ' ', 7, 7, false);
  ExpectCell(*vga, 3, 19, 8, ' ', 7, 7, false);
  ExpectCell(*vga, 3, 20, 8, 'W', 9, 0, false);
}

}  // namespace
