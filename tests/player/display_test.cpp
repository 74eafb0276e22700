// The graphic screen: title picture decoding, the channel and output scopes,
// the level meters and the octave analyser, drawn into the VGA model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/program.h"
#include "app/text_output.h"
#include "display/analyser.h"
#include "display/channel_scopes.h"
#include "display/hooks.h"
#include "display/output_scope.h"
#include "display/picture.h"
#include "display/screen.h"
#include "display/vga_registers.h"
#include "mixer/output.h"
#include "platform/bios_graphics.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_video.h"
#include "platform/vga.h"
#include "tests/player/program_image.h"
#include "tests/support/vga_fixture.h"

// Declared outside the unnamed namespace, because inside it the names would have internal linkage
// and not refer to the embedded file.
extern const std::uint8_t TitlePictureFile[];
extern const std::size_t TitlePictureFileSize;

namespace {

using platform::Vga;

// Gives each test a loaded program, a silent ring block and an empty 640 x 480 screen. The display
// routines take their input from the globals RenderBuffers and Program.OptionChars and from the
// ring segment. They keep saved points, bar heights and analyser history between calls, so a test
// controls what is drawn by filling these before it calls a hook.
class Display : public testing_support::VgaFixture {
 protected:
  Display() {
    program_image::Load(machine);
    // Shrinks the program's block to the image plus 0x10 paragraphs for the 256-byte PSP, which
    // frees memory for the allocation that follows.
    dos::Resize(Program.PspSegment, IMAGE_PARAGRAPHS + 0x10);
    // A block holds BlockSize frames of two bytes, and DOS counts in paragraphs of 16 bytes.
    ring = dos::Allocate(2 * BlockSize / 16).ax;
    Options("00000000");
    ResetDisplayState();
    // 0x80 is the middle of unsigned 8-bit samples, that is silence.
    std::fill(std::begin(RenderBuffers), std::end(RenderBuffers), 0x80);
    std::fill(Half(), Half() + 2 * BlockSize, 0x80);
    TextCursor.GlyphTransparent = FLAG_SET;
    TextCursor.TextAttribute = ATTR_LIGHT_RED;
    bios::SetMode(0x12);
  }
  // TextCursor is global and outlives the fixture; left set, the flag would send later text to the
  // graphic screen.
  ~Display() override { TextCursor.GraphicTextPath = FLAG_CLEAR; }

  // Copies the characters without a terminator, so the string must have at least OPTION_COUNT of
  // them. Position 2 is the channel scopes, 3 the output scope, 4 the analyser and 5 the graphic
  // screen.
  static void Options(const char* eight) { std::memcpy(Program.OptionChars, eight, OPTION_COUNT); }
  std::uint8_t* Half() { return pc::Span(ring, 0, 2 * BlockSize); }
  std::uint8_t* Picture() {
    return pc::Span(ImageSegment(Program.PspSegment, IMAGE_PICTURE_PARA), 0, TITLE_PICTURE_BYTES);
  }
  // Frame k of the analysed ones (every SCOPE_FRAME_DISTANCE-th).
  void SetUsedFrame(int k, std::uint8_t b0, std::uint8_t b1) {
    // Frames are two bytes, so used frame k starts at byte 2 x SCOPE_FRAME_DISTANCE x k.
    Half()[2 * SCOPE_FRAME_DISTANCE * k] = b0;
    Half()[2 * SCOPE_FRAME_DISTANCE * k + 1] = b1;
  }

  // All eight pixels of a PixelGroup in one colour, plane by plane.
  void PaintGroup(std::uint16_t offset, std::uint8_t colour) {
    // Bit p of the colour decides plane p: colour 5 fills planes 0 and 2 and clears 1 and 3.
    for (int p = 0; p < 4; ++p) PutPlaneByte(p, offset, (colour >> p) & 1 ? 0xFF : 0x00);
  }
  std::uint8_t PlaneByte(int plane, std::uint32_t offset) const { return vga->Plane(plane)[offset]; }
  int CountColour(int x0, int x1, int y0, int y1, std::uint8_t colour) const {
    // Both ends of each range are included, so a window from 8 to 135 is 128 pixels wide.
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += vga->Pixel(x, y) == colour;
    return n;
  }
  int CountNonZero(int x0, int x1, int y0, int y1) const {
    return (x1 - x0 + 1) * (y1 - y0 + 1) - CountColour(x0, x1, y0, y1, 0);
  }
  // The state every display routine must leave behind.
  void ExpectControllerAtRest(const std::string& after) const {
    // At rest means write mode 0, no set/reset, all eight pixels and all four planes writable. A
    // plain memory write by the next routine depends on this.
    EXPECT_EQ(vga->Graphics(Vga::GC_MODE) & 3, 0) << after;
    EXPECT_EQ(vga->Graphics(Vga::GC_ENABLE_SET_RESET), 0) << after;
    EXPECT_EQ(vga->Graphics(Vga::GC_BIT_MASK), 0xFF) << after;
    EXPECT_EQ(vga->Sequencer(Vga::SEQ_MAP_MASK), 0x0F) << after;
  }
  void WithBarState(const std::function<void()>& draw) {
    // MoveBar expects its caller to have chosen write mode 2, in which a written byte is a colour
    // for all planes. Mode 0 is put back afterwards, so that later plain writes work.
    Gc(Vga::GC_MODE, 2);
    draw();
    Gc(Vga::GC_MODE, 0);
  }

  std::uint16_t ring = 0;
};

// ---- Picture decoder ------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

void Decode(const Bytes& data, int width, int height, int planes, int x, int y) {
  DecodePlanarPicture(data.data(), static_cast<std::uint16_t>(data.size()), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(planes), static_cast<std::uint16_t>(x),
                      static_cast<std::uint16_t>(y));
}

TEST_F(Display, DecoderRunsInterleavedPlanesAndNoOperation) {
  // A control byte n from 0 to 127 copies n + 1 bytes, -1 to -127 repeats the next byte 1 - n
  // times, and -128 (0x80) does nothing. So 0xFF repeats twice and 0xFE three times. Sixteen
  // pixels need two bytes per plane and row.
  const Bytes data = {
      0x80, 0x01, 0xAA, 0x55,  // row 0 plane 0: a no-op, then two literal bytes
      0xFF, 0x3C,              // row 0 plane 1: 3C twice
      0x00, 0x12, 0x80, 0x00, 0x34,  // row 1 plane 0: one literal, a no-op, one literal
      0xFE, 0x77,              // row 1 plane 1: three repeats, the third past the row's end
      0x01, 0xC3, 0x81,        // row 2 plane 0: the next control byte starts the row
      0xFF, 0x00,              // row 2 plane 1
  };
  Decode(data, 16, 3, 2, 0, 0);
  // Screen rows are 80 bytes apart. The third byte of each row lies past the 16 pixels and must
  // stay zero.
  const std::pair<int, std::array<std::uint8_t, 3>> expected[] = {
      {0, {0xAA, 0x55, 0x00}}, {80, {0x12, 0x34, 0x00}}, {160, {0xC3, 0x81, 0x00}}};
  for (const auto& [offset, plane0] : expected) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PlaneByte(0, offset + i), plane0[i]) << offset + i;
  }
  EXPECT_EQ(PlaneByte(1, 0), 0x3C);
  EXPECT_EQ(PlaneByte(1, 1), 0x3C);
  EXPECT_EQ(PlaneByte(1, 80), 0x77);
  EXPECT_EQ(PlaneByte(1, 81), 0x77);
  EXPECT_EQ(PlaneByte(1, 82), 0x00);  // the run's excess is dropped
  EXPECT_EQ(PlaneByte(2, 0), 0x00);
  ExpectControllerAtRest("DecodePlanarPicture");
}

TEST_F(Display, DecoderAtAnUnalignedXKeepsTheNeighbouringPixels) {
  struct Case {
    int x;
    std::uint8_t background;
    std::uint8_t data;
    std::array<std::uint8_t, 4> expected;  // plane 0 from the group of x on
  };
  // Sixteen pixels at x 3 cover 3 to 18: the first byte keeps its top three bits (0xE0) and the
  // third its low five (0x1F). At x 13 they cover 13 to 28, which gives 0x07, 0xFF and 0xF8 from
  // the second group of the row on. An aligned x touches just two bytes.
  const Case cases[] = {
      {3, 0xFF, 0x00, {0xE0, 0x00, 0x1F, 0xFF}},
      {13, 0x00, 0xFF, {0x07, 0xFF, 0xF8, 0x00}},
      {0, 0x5A, 0xFF, {0xFF, 0xFF, 0x5A, 0x5A}},
  };
  for (const Case& c : cases) {
    const std::uint16_t first = ScreenOffset(static_cast<std::uint16_t>(c.x), 10);
    for (int i = 0; i < 4; ++i) PutPlaneByte(0, static_cast<std::uint16_t>(first + i), c.background);
    Decode({0x01, c.data, c.data}, 16, 1, 1, c.x, 10);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PlaneByte(0, first + i), c.expected[i]) << "x " << c.x << " byte " << i;
  }
}

TEST_F(Display, DecoderMergesTheLastByteOfAnOddWidth) {
  // 12 pixels: rows are padded to two bytes; pixels 12-15 keep their colour.
  PutPlaneByte(0, 1, 0x05);
  PutPlaneByte(0, 81, 0x0A);
  Decode({0x01, 0xFF, 0xFF, 0x01, 0x81, 0xF0}, 12, 2, 1, 0, 0);
  // In the second byte only the upper four bits belong to the picture: 0xF from the data joins 0x5
  // from the screen to 0xF5, and in the next row 0xF joins 0xA.
  EXPECT_EQ(PlaneByte(0, 0), 0xFF);
  EXPECT_EQ(PlaneByte(0, 1), 0xF5);
  EXPECT_EQ(PlaneByte(0, 80), 0x81);
  EXPECT_EQ(PlaneByte(0, 81), 0xFA);
}

TEST_F(Display, DecoderStopsWhereTheDataEnd) {
  for (int i = 0; i < 4; ++i) PutPlaneByte(1, static_cast<std::uint16_t>(i), 0x99);
  PutPlaneByte(0, 80, 0x99);
  // Row 0 plane 1 announces four literal bytes but only two follow.
  Decode({0x03, 0x11, 0x22, 0x33, 0x44, 0x03, 0x55, 0x66}, 32, 2, 2, 0, 0);
  EXPECT_EQ(PlaneByte(0, 3), 0x44);
  EXPECT_EQ(PlaneByte(1, 0), 0x55);
  EXPECT_EQ(PlaneByte(1, 1), 0x66);
  // The missing bytes leave the old 0x99 in place, and row 1 is not begun.
  EXPECT_EQ(PlaneByte(1, 2), 0x99);
  EXPECT_EQ(PlaneByte(0, 80), 0x99);
  ExpectControllerAtRest("a short BODY");
}

TEST_F(Display, DecoderWritesNothingBelowTheScreen) {
  // Row 479 is the last visible one. A second row would land at 480 x 80 = 38400, which is still
  // within a plane's memory, so a stray write would be seen there.
  Decode({0xFF, 0x12, 0xFF, 0x34}, 16, 2, 1, 0, 479);
  EXPECT_EQ(PlaneByte(0, 479 * 80), 0x12);
  EXPECT_EQ(PlaneByte(0, 480 * 80), 0x00);
  EXPECT_EQ(PlaneByte(0, 480 * 80 + 1), 0x00);
}

// ---- Title picture ----------------------------------------------------------------

// A 47430-byte ILBM with CMAP at 40 and BODY at 2154: row r has colour r mod 16.
Bytes MakePicture() {
  Bytes p(TITLE_PICTURE_BYTES, 0);
  // Copies the four letters without the terminator. The chunk length fields stay zero, so the
  // picture can be read only by looking for the chunk names.
  auto put = [&](std::size_t at, const char* text) { std::memcpy(p.data() + at, text, 4); };
  put(0, "FORM");
  put(8, "ILBM");
  put(12, "BMHD");
  put(40, "CMAP");
  // The palette follows the 8-byte chunk header: 16 colours of three bytes. The largest value is
  // 47 x 5 + 3 = 238, so all 48 bytes differ and a wrong offset shows.
  for (int i = 0; i < 48; ++i) p[48 + i] = static_cast<std::uint8_t>(i * 5 + 3);
  put(2154, "BODY");
  std::size_t at = 2162;
  for (int r = 0; r < 480; ++r) {
    for (int plane = 0; plane < 4; ++plane) {
      // 0xB1 is -79 as a signed byte, hence 1 + 79 = 80 repeats, one full row of a plane. The data
      // end at 2162 + 480 x 4 x 2 = 6002; the zeros after them leave room for the edited chunks of
      // the scan test.
      p[at++] = 0xB1;  // 80 repeats
      p[at++] = ((r % 16) >> plane) & 1 ? 0xFF : 0x00;
    }
  }
  return p;
}

bool ShowsRowColours(const Vga& vga) {
  // 7 and 16 have no common factor, so steps of seven rows still meet all sixteen colours.
  for (int y = 0; y < 480; y += 7)
    for (int x : {0, 5, 333, 639})
      if (vga.Pixel(x, y) != y % 16) return false;
  return true;
}

// Records the DAC and the attribute palette at the first write into video memory.
class FirstWriteSpy : public platform::VgaMemoryDevice {
 public:
  explicit FirstWriteSpy(Vga& vga) : vga_(vga) {}
  std::uint8_t ReadVideo(std::uint32_t offset) override { return vga_.ReadVideo(offset); }
  void WriteVideo(std::uint32_t offset, std::uint8_t value) override {
    // The registers are copied before the write is passed on, so they show the state in which the
    // first pixel appeared.
    if (!seen) {
      seen = true;
      for (int i = 0; i < 16; ++i) {
        dac[i] = vga_.Dac(static_cast<std::uint8_t>(i));
        attributes[i] = vga_.Attribute(static_cast<std::uint8_t>(i));
      }
    }
    vga_.WriteVideo(offset, value);
  }
  bool seen = false;
  std::array<std::array<std::uint8_t, 3>, 16> dac{};
  std::array<std::uint8_t, 16> attributes{};

 private:
  // Not owned: the model must outlive the spy.
  Vga& vga_;
};

TEST_F(Display, TitlePictureLoadsThePaletteBeforeAnyPixel) {
  const Bytes picture = MakePicture();
  std::copy(picture.begin(), picture.end(), Picture());
  FirstWriteSpy spy(*vga);
  machine.memory.AttachVga(&spy);
  ShowTitlePicture();
  // The spy is local to the test, so the real device is attached again before the spy goes out of
  // scope.
  machine.memory.AttachVga(vga);
  // Without a write the recorded arrays would still be zero, and comparing them would say nothing
  // about the order.
  ASSERT_TRUE(spy.seen);
  for (int i = 0; i < 16; ++i) {
    // The DAC holds six bits per component, the file eight. The last colour's red is 45 x 5 + 3 =
    // 228, which becomes 57.
    const std::array<std::uint8_t, 3> rgb = {static_cast<std::uint8_t>(picture[48 + 3 * i] >> 2),
                                             static_cast<std::uint8_t>(picture[49 + 3 * i] >> 2),
                                             static_cast<std::uint8_t>(picture[50 + 3 * i] >> 2)};
    EXPECT_EQ(spy.dac[i], rgb) << "colour " << i;
    // Attribute i must lead to DAC entry i. The BIOS default for this mode does not: colour 6, for
    // one, points to entry 0x14.
    EXPECT_EQ(spy.attributes[i], i);
    EXPECT_EQ(vga->Dac(static_cast<std::uint8_t>(i)), rgb);
  }
  EXPECT_TRUE(ShowsRowColours(*vga));
  ExpectControllerAtRest("ShowTitlePicture");
}

TEST_F(Display, TitlePictureChunkScans) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> edit;
    int paletteAt;  // -1: the DAC keeps the mode's colours
    bool drawn;
  };
  // The palette lies 8 bytes after the name, so a CMAP at 20 gives 28. The search for BODY goes on
  // from where CMAP was found, which is why a BODY at 24 is passed over. A CMAP 20 bytes before
  // the end leaves 12 bytes for a palette of 48 and is not used.
  const Case cases[] = {
      {"a CMAP inside BMHD's data is taken", [](Bytes& p) { std::memcpy(p.data() + 20, "CMAP", 4); }, 28, true},
      {"a BODY before CMAP is passed over", [](Bytes& p) { std::memcpy(p.data() + 24, "BODY", 4); }, 48, true},
      {"no CMAP: BODY is found from the start", [](Bytes& p) { p[40] = 'X'; }, -1, true},
      {"CMAP without room for its palette", [](Bytes& p) { p[40] = 'X'; std::memcpy(p.data() + p.size() - 20, "CMAP", 4); }, -1, true},
      {"no BODY: nothing drawn", [](Bytes& p) { p[2154] = 'X'; }, 48, false},
      {"BODY as the last bytes: nothing drawn", [](Bytes& p) { p[2154] = 'X'; std::memcpy(p.data() + p.size() - 4, "BODY", 4); }, 48, false},
  };
  for (const Case& c : cases) {
    // Setting the mode again clears the screen and restores its colours, so that no case sees the
    // picture or palette of the one before.
    bios::SetMode(0x12);
    std::array<std::array<std::uint8_t, 3>, 16> modeDac{};
    for (int i = 0; i < 16; ++i) modeDac[i] = vga->Dac(static_cast<std::uint8_t>(i));
    Bytes picture = MakePicture();
    c.edit(picture);
    std::copy(picture.begin(), picture.end(), Picture());
    ShowTitlePicture();
    for (int i = 0; i < 16; ++i) {
      const auto expected = c.paletteAt < 0 ? modeDac[i]
                                            : std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(picture[c.paletteAt + 3 * i] >> 2),
                                                                          static_cast<std::uint8_t>(picture[c.paletteAt + 3 * i + 1] >> 2),
                                                                          static_cast<std::uint8_t>(picture[c.paletteAt + 3 * i + 2] >> 2)};
      EXPECT_EQ(vga->Dac(static_cast<std::uint8_t>(i)), expected) << c.name << ", colour " << i;
    }
    if (c.drawn) {
      // Pixel values are compared, not the colours shown, so this also holds for a picture drawn
      // without a palette.
      EXPECT_TRUE(ShowsRowColours(*vga)) << c.name;
    } else {
      EXPECT_EQ(CountNonZero(0, 639, 0, 479), 0) << c.name;
    }
    ExpectControllerAtRest(c.name);
  }
}

// Bytes of ByteRun1 data that decode to `rows` rows of `rowBytes` each.
std::size_t CompressedLength(const std::uint8_t* data, std::size_t limit, int rows, int rowBytes) {
  std::size_t at = 0;
  for (int r = 0; r < rows; ++r) {
    int produced = 0;
    while (produced < rowBytes && at < limit) {
      // The control byte is read as signed: 0 or more copies n + 1 bytes, a negative one takes a
      // single byte and repeats it 1 - n times, and -128 produces nothing.
      const auto n = static_cast<std::int8_t>(data[at++]);
      if (n >= 0) {
        at += n + 1;
        produced += n + 1;
      } else if (n != -128) {
        at += 1;
        produced += 1 - n;
      }
    }
    // Also reached when the data run out before the row is full.
    if (produced != rowBytes) return 0;  // a run crosses the row's end
  }
  return at;
}

TEST_F(Display, ShippedTitlePictureFillsTheScreenAndLeavesTheWindowsDark) {
  if (TitlePictureFileSize != TITLE_PICTURE_BYTES) GTEST_SKIP() << "assets/title.iff is not in place yet";
  const std::uint8_t* file = TitlePictureFile;
  EXPECT_EQ(std::memcmp(file + 40, "CMAP", 4), 0);
  EXPECT_EQ(std::memcmp(file + 2154, "BODY", 4), 0);
  // 480 rows of four planes with 80 bytes each. 2162 + 45267 = 47429, one short of the file's
  // 47430, because IFF pads an odd chunk to an even length.
  EXPECT_EQ(CompressedLength(file + 2162, TITLE_PICTURE_BYTES - 2162, 480 * 4, 80), 45267u);
  Options("00001000");
  ScreenSetup();
  const std::uint8_t palette[16][3] = {
      {0x00, 0x1B, 0x2F}, {0x00, 0x27, 0x43}, {0x07, 0x37, 0x57}, {0x07, 0x4B, 0x6B}, {0x0F, 0x5B, 0x7F}, {0x13, 0x6F, 0x93},
      {0x1B, 0x83, 0xA7}, {0x27, 0x9B, 0xBB}, {0x2F, 0xB3, 0xCF}, {0x3B, 0xCB, 0xE3}, {0x4B, 0xE3, 0xF7}, {0x57, 0xFF, 0x57},
      {0xFF, 0x57, 0x57}, {0x63, 0x1B, 0x00}, {0x00, 0xAB, 0x00}, {0xFF, 0xFF, 0xFF}};
  for (int i = 0; i < 16; ++i) {
    const std::array<std::uint8_t, 3> rgb = {static_cast<std::uint8_t>(palette[i][0] >> 2),
                                             static_cast<std::uint8_t>(palette[i][1] >> 2),
                                             static_cast<std::uint8_t>(palette[i][2] >> 2)};
    EXPECT_EQ(vga->Dac(static_cast<std::uint8_t>(i)), rgb) << "colour " << i;
  }
  struct Area {
    int x0, x1, y0, y1;
  };
  // These are the places where moving parts are drawn: the four channel windows, the output scope,
  // the band bars and the two level meters. The last entry is the first pixel group of the screen,
  // which the scopes' first erase clears. Erasing writes colour 0, so a picture with other colours
  // here would get holes.
  const Area dark[] = {{8, 135, 139, 244},  {168, 295, 139, 244}, {344, 471, 139, 244}, {504, 631, 139, 244},
                       {64, 575, 276, 359}, {136, 503, 391, 479}, {0, 31, 391, 479},    {608, 639, 391, 479},
                       {0, 7, 0, 0}};
  for (const Area& a : dark) EXPECT_EQ(CountNonZero(a.x0, a.x1, a.y0, a.y1), 0) << a.x0 << "," << a.y0;
  EXPECT_GT(CountNonZero(0, 639, 0, 479), 0);
}

TEST_F(Display, GraphicScreenSetUpAndRestore) {
  const Bytes picture = MakePicture();
  std::copy(picture.begin(), picture.end(), Picture());
  // A text mode is set first, so that the mode saved and restored differs from the graphic one.
  bios::SetMode(0x03);
  Options("00001000");
  ScreenSetup();
  EXPECT_EQ(ScreenState.SavedVideoMode, 0x03);
  // The BIOS keeps the current video mode at 0040:0049.
  EXPECT_EQ(pc::Peek(0x40, 0x49), 0x12);
  EXPECT_EQ(ScreenState.GraphicsFont,
            (platform::FarPtr{platform::VgaBios::FONT_8X8_OFFSET, platform::VgaBios::FONT_SEGMENT}));
  // Interrupt vectors are far pointers of four bytes, so vector n is at n x 4 in segment 0.
  EXPECT_EQ(machine.memory.ReadFar(0, platform::VgaBios::GRAPHIC_FONT_VECTOR * 4), ScreenState.GraphicsFont);
  EXPECT_EQ(TextCursor.GraphicTextPath, FLAG_SET);
  EXPECT_TRUE(ShowsRowColours(*vga));
  ExpectControllerAtRest("ScreenSetup");
  ScreenRestore();
  EXPECT_EQ(pc::Peek(0x40, 0x49), 0x03);
}

TEST_F(Display, GlyphsTransparentOverThePictureAndOpaqueOnRow15) {
  ScreenState.GraphicsFont = bios::GetFontInfo(3);
  TextCursor.CursorColumn = 22;
  TextCursor.CursorRow = 15;
  // A text row is eight lines of 80 bytes, so row 15 starts at 15 x 640. Column 22 is the byte
  // within the line, which puts the glyph at pixel 176, 120.
  const auto cell = static_cast<std::uint16_t>(15 * 640 + 22);
  for (const bool transparent : {true, false}) {
    // The cell is painted again for each pass, because the opaque glyph must replace colour 5 with
    // 0 and the transparent one must keep it.
    for (int r = 0; r < 8; ++r) PaintGroup(static_cast<std::uint16_t>(cell + 80 * r), 5);
    TextCursor.GlyphTransparent = transparent ? FLAG_SET : FLAG_CLEAR;
    DrawGlyph('A');
    for (int r = 0; r < 8; ++r) {
      const std::uint8_t bits = pc::Peek(ScreenState.GraphicsFont.segment,
                                         static_cast<std::uint16_t>(ScreenState.GraphicsFont.offset + 8 * 'A' + r));
      for (int b = 0; b < 8; ++b) {
        // The highest bit of a font byte is the leftmost pixel.
        const bool set = (bits << b) & 0x80;
        const int expected = set ? ATTR_LIGHT_RED : (transparent ? 5 : 0);
        EXPECT_EQ(vga->Pixel(22 * 8 + b, 120 + r), expected) << (transparent ? "transparent" : "opaque") << " row " << r;
      }
    }
    ExpectControllerAtRest("DrawGlyph");
  }
}

// ---- Channel oscilloscopes -----------------------------------------------------

std::uint8_t& ChannelSample(int channel, int dot) { return RenderBuffers[channel * BlockSize + dot * SCOPE_SAMPLE_DISTANCE]; }

TEST_F(Display, SilentChannelsDrawRow192) {
  Options("01000000");
  ChannelScopeHook(0);
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    const int left = ChannelScopeLeft[c];
    // The 256 dots share 128 columns, two to a column. In silence both fall on the same pixel, so
    // 128 are lit.
    EXPECT_EQ(CountColour(left, left + 127, 192, 192, 15), 128) << "channel " << c + 1;
    // The area is eight pixels wider on each side than the window, to catch dots drawn beside it.
    EXPECT_EQ(CountNonZero(left - 8, left + 135, 139, 244), 128) << "channel " << c + 1;
    for (int k = 0; k < CHANNEL_SCOPE_DOTS; ++k)
      ASSERT_EQ(SavedPointList[c][k], ScreenOffset(static_cast<std::uint16_t>(left + k / 2), 192)) << k;
  }
  ExpectControllerAtRest("ChannelScopeHook");
}

TEST_F(Display, ChannelSampleValuesToRows) {
  // The rows equal 139 + (value >> 1) x 106 / 128, cut to a whole number. 128 gives 139 + 64 x 106
  // / 128 = 192, and 253 gives 139 + 104 = 243.
  const std::pair<int, int> cases[] = {{0, 139}, {1, 139},   {2, 139},   {3, 139},  {128, 192},
                                       {252, 243}, {253, 243}, {254, 244}, {255, 244}};
  Options("01000000");
  for (auto [value, row] : cases) {
    EXPECT_EQ(ChannelScopeRows.row[value >> 1], row * 80) << value;
    ChannelSample(2, 5) = static_cast<std::uint8_t>(value);
    ChannelScopeHook(0);
    EXPECT_EQ(vga->Pixel(344 + 2, row), 15) << value;  // dot 5 sits in the window's third column
    // Dot 4 shares the column and stays on row 192. If dot 5 moves away, one more pixel is lit:
    // 129. The count holds over the whole loop only because each call erases the trace before it.
    EXPECT_EQ(CountNonZero(344, 471, 139, 244), value == 128 ? 128 : 129) << value;
  }
  std::set<std::uint16_t> rows(std::begin(ChannelScopeRows.row), std::end(ChannelScopeRows.row));
  // Rows 139 to 244 are 106 rows, and each one can be reached.
  EXPECT_EQ(rows.size(), 106u);
}

TEST_F(Display, ChannelScopeUsesEverySampleDistance) {
  Options("01000000");
  // Dot 9 of channel 2: its neighbours in the buffer are loud, the used sample is low.
  ChannelSample(1, 9) = 0;
  // If a neighbour were used, or averaged in, the dot would move down towards row 244.
  RenderBuffers[BlockSize + 9 * SCOPE_SAMPLE_DISTANCE - 1] = 255;
  RenderBuffers[BlockSize + 9 * SCOPE_SAMPLE_DISTANCE + 1] = 255;
  ChannelScopeHook(0);
  EXPECT_EQ(vga->Pixel(168 + 4, 139), 15);
  EXPECT_EQ(CountNonZero(168, 295, 240, 244), 0);
}

TEST_F(Display, ChannelErasesWholePixelGroups) {
  Options("01000000");
  PaintGroup(0, 5);  // the first erase of each scope writes offset 0
  for (int g = 0; g < 16; ++g) {
    PaintGroup(ScreenOffset(static_cast<std::uint16_t>(8 + 8 * g), 192), 5);
    PaintGroup(ScreenOffset(static_cast<std::uint16_t>(8 + 8 * g), 139), 5);
  }
  PaintGroup(ScreenOffset(8, 200), 5);  // near the trace but never drawn on
  ChannelScopeHook(0);
  // The saved points are zero after the reset, so the first erase clears the group at offset 0,
  // pixels 0 to 7 of the top row.
  EXPECT_EQ(CountColour(0, 7, 0, 0, 0), 8);
  EXPECT_EQ(CountColour(8, 135, 192, 192, 15), 128);  // the dots take only their own pixel
  EXPECT_EQ(CountColour(8, 135, 139, 139, 5), 128);
  // Lowest samples move the whole trace of channel 1 to row 139, so the second call has to erase
  // row 192 and draw elsewhere.
  std::fill(RenderBuffers, RenderBuffers + BlockSize, 0);
  ChannelScopeHook(0);
  EXPECT_EQ(CountColour(8, 135, 192, 192, 0), 128);  // dots and the 5s beside them
  EXPECT_EQ(CountColour(8, 135, 139, 139, 15), 128);
  // Erasing goes by the saved points alone; a group that held no dot keeps its contents.
  EXPECT_EQ(CountColour(8, 15, 200, 200, 5), 8);
}

TEST_F(Display, ChannelScopesOffDrawNothing) {
  // Option 2 is off in each string: '0', the other character '2', and '0' among ones. An empty
  // port log and untouched saved points show that the hook returns before doing anything.
  for (const char* options : {"00000000", "02111111", "10111111"}) {
    Options(options);
    machine.ports.ClearLog();
    machine.ports.SetRecording(true);
    ChannelScopeHook(0);
    machine.ports.SetRecording(false);
    EXPECT_TRUE(machine.ports.log().empty()) << options;
    EXPECT_EQ(CountNonZero(0, 639, 0, 479), 0) << options;
    for (const auto& list : SavedPointList)
      EXPECT_TRUE(std::all_of(std::begin(list), std::end(list), [](std::uint16_t e) { return e == 0; })) << options;
  }
}

// ---- Output scope ----------------------------------------------------------------

TEST_F(Display, SilentOutputDrawsRow318) {
  Options("00100000");
  OutputScopeHook(ring);
  EXPECT_EQ(CountColour(64, 575, 318, 318, 15), 512);
  // One lit pixel per column in the window, and the wider area checked next shows that none fell
  // outside it.
  EXPECT_EQ(CountColour(64, 575, 276, 359, 15), 512);
  EXPECT_EQ(CountNonZero(56, 583, 270, 365), 512);
  ExpectControllerAtRest("OutputScopeHook");
}

TEST_F(Display, OutputFramesToRows) {
  struct Case {
    std::uint8_t b0, b1;
    int row;
  };
  // Both bytes of a frame are averaged and the table is indexed by half of that. (0, 255) gives
  // 127, index 63 and row 276 + 63 x 84 / 128 = 317; (128, 128) gives index 64 and row 318.
  const Case cases[] = {{0, 0, 276}, {1, 1, 276}, {255, 255, 359}, {254, 254, 359}, {0, 255, 317}, {128, 128, 318}};
  Options("00100000");
  for (const Case& c : cases) {
    SetUsedFrame(13, c.b0, c.b1);
    Half()[2 * SCOPE_FRAME_DISTANCE * 13 + 2] = 7;  // the frame after it is not used
    OutputScopeHook(ring);
    EXPECT_EQ(vga->Pixel(64 + 13, c.row), 15) << int(c.b0) << "," << int(c.b1);
    EXPECT_EQ(CountColour(64 + 13, 64 + 13, 276, 359, 15), 1);
  }
  std::set<std::uint16_t> rows(std::begin(OutputScopeRows.row), std::end(OutputScopeRows.row));
  EXPECT_EQ(rows.size(), 84u);
  // These entries already include the left edge at x 64. The channel table holds row x 80 alone,
  // because four windows with different left edges share it.
  EXPECT_EQ(OutputScopeRows.row[0], ScreenOffset(64, 276));
  EXPECT_EQ(OutputScopeRows.row[127], ScreenOffset(64, 359));
}

TEST_F(Display, OutputScopeErasesItsPreviousDots) {
  Options("00100000");
  for (int k = 0; k < 512; ++k) SetUsedFrame(k, 0, 0);
  OutputScopeHook(ring);
  EXPECT_EQ(CountColour(64, 575, 276, 276, 15), 512);
  std::fill(Half(), Half() + 2 * BlockSize, 0x80);
  OutputScopeHook(ring);
  // The dots at the top can only be found through OutputSavedPointList, as the samples that placed
  // them are gone.
  EXPECT_EQ(CountNonZero(64, 575, 276, 276), 0);
  EXPECT_EQ(CountColour(64, 575, 318, 318, 15), 512);
}

// ---- Bars ----------------------------------------------------------------------------

TEST_F(Display, BandBarRisesInFifteenBlocksAndFalls) {
  std::uint16_t height = 0;
  WithBarState([&] {
    for (int block = 1; block <= 15; ++block) {
      MoveBar(BAR_MAX_HEIGHT, height, BandBars[0]);
      // A call moves the bar by at most six rows: 14 calls reach 84, and the 15th is cut short at
      // 89.
      EXPECT_EQ(height, std::min(6 * block, 89)) << block;
    }
  });
  const std::uint8_t colours[4] = {14, 11, 11, 14};
  // A bar is four pixel groups wide, 32 pixels, each group in its own colour. A height of 89 fills
  // rows 391 to 479.
  for (int g = 0; g < 4; ++g) EXPECT_EQ(CountColour(136 + 8 * g, 143 + 8 * g, 391, 479, colours[g]), 8 * 89) << g;
  EXPECT_EQ(CountNonZero(136, 167, 0, 390), 0);
  const auto changes = vga->changeCount();
  WithBarState([&] { MoveBar(BAR_MAX_HEIGHT, height, BandBars[0]); });
  EXPECT_EQ(vga->changeCount(), changes);  // the target equals the height: nothing drawn
  WithBarState([&] { MoveBar(0, height, BandBars[0]); });
  EXPECT_EQ(height, 83);
  // Falling by one block clears the six rows at the top, 391 to 396, and leaves the 83 below.
  EXPECT_EQ(CountNonZero(136, 167, 391, 396), 0);
  EXPECT_EQ(CountNonZero(136, 167, 397, 479), 32 * 83);
}

TEST_F(Display, LevelMeterBars) {
  std::uint16_t height = 0;
  WithBarState([&] { MoveBar(1, height, LevelMeterBar); });
  const std::uint8_t colours[4] = {7, 10, 10, 7};
  for (int g = 0; g < 4; ++g) EXPECT_EQ(CountColour(608 + 8 * g, 615 + 8 * g, 479, 479, colours[g]), 8);
  // One height drives two bars, and the left one stands a row lower than the right. At height 1
  // its only row would be 480, at offset 38400, which must not be written even though the memory
  // exists.
  EXPECT_EQ(CountNonZero(0, 31, 0, 479), 0);  // the left bar's row 0 lies below the screen
  for (int p = 0; p < 4; ++p) EXPECT_EQ(PlaneByte(p, 38400), 0);
  WithBarState([&] {
    for (int block = 0; block < 15; ++block) MoveBar(BAR_MAX_HEIGHT, height, LevelMeterBar);
  });
  ASSERT_EQ(height, 89);
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(CountColour(608 + 8 * g, 615 + 8 * g, 391, 479, colours[g]), 8 * 89);
    // For the same reason the left bar shows 88 rows when the right one shows 89.
    EXPECT_EQ(CountColour(8 * g, 7 + 8 * g, 392, 479, colours[g]), 8 * 88);
  }
  EXPECT_EQ(CountNonZero(0, 31, 0, 391), 0);
  EXPECT_EQ(CountNonZero(608, 639, 0, 390), 0);
}

TEST_F(Display, SilenceGivesLevelZeroAndTheBarsFall) {
  WithBarState([&] {
    // Four calls raise each bar by 6, 12, 18 and then 20 rows, as the last step is cut short.
    for (int b = 0; b < BAR_COUNT; ++b)
      for (int i = 0; i < 4; ++i) MoveBar(20, BarHeights[b], b == 0 ? LevelMeterBar : BandBars[b - 1]);
  });
  Options("00110000");
  // Each call lowers the bars by six; the step from 2 stops at 0 and does not wrap the unsigned
  // height.
  for (const int expected : {14, 8, 2, 0, 0}) {
    OutputScopeHook(ring);
    for (int b = 0; b < BAR_COUNT; ++b) EXPECT_EQ(BarHeights[b], expected) << "bar " << b;
    // Eight band bars of 32 pixels, each as high as expected.
    EXPECT_EQ(CountNonZero(136, 503, 391, 479), 8 * 32 * expected);
    EXPECT_EQ(CountNonZero(608, 639, 391, 479), 32 * expected);
  }
  // Silence gives (128 >> 1) x 2 = 128 as the mono value, its average is 128 too, and the
  // remainder 128 - 128 + 128 stays there.
  EXPECT_TRUE(std::all_of(std::begin(AnalyserWorkArea.x), std::end(AnalyserWorkArea.x), [](std::uint8_t v) { return v == 128; }));
  EXPECT_TRUE(std::all_of(std::begin(AnalyserWorkArea.lp), std::end(AnalyserWorkArea.lp), [](std::uint8_t v) { return v == 128; }));
  ExpectControllerAtRest("OutputScopeHook");
}

TEST_F(Display, RemainderWrapsAround) {
  // The remainder is (x - lp + 128) in eight bits: 254 - 0 + 128 = 382 becomes 126, and 0 - 255 +
  // 128 = -127 becomes 129.
  const std::array<std::uint8_t, 3> cases[] = {{254, 0, 126}, {0, 255, 129}, {128, 128, 128}, {10, 200, 194}};
  for (const auto& [x, lp, expected] : cases) {
    // The 7s around the range 64 to 575 show whether KeepRemainder writes outside it.
    std::fill(std::begin(AnalyserWorkArea.x), std::end(AnalyserWorkArea.x), 7);
    std::fill(AnalyserWorkArea.x + 64, AnalyserWorkArea.x + 576, x);
    std::fill(std::begin(AnalyserWorkArea.lp), std::end(AnalyserWorkArea.lp), lp);
    KeepRemainder();
    EXPECT_EQ(AnalyserWorkArea.x[64], expected) << int(x) << " - " << int(lp);
    EXPECT_EQ(AnalyserWorkArea.x[575], expected);
    EXPECT_EQ(AnalyserWorkArea.x[63], 7);
    EXPECT_EQ(AnalyserWorkArea.x[576], 7);
  }
}

// The analyser and level meter written out plainly, without running sums.
struct Reference {
  // 128 values of history followed by the block's 512 mono values. The history lets the longest
  // average reach back before the block.
  std::array<int, 640> x;
  std::array<int, 9> targets{};  // level meter, then bands 1-8

  // Starts from silence, as the analyser must after ResetDisplayState.
  Reference() { x.fill(128); }
  // Twice the mean distance from the mean, since 512 distances are divided by 256. Half the values
  // at 126 and half at 130 give a sum of distances of 1024 and a level of 4. Each division cuts
  // off the fraction.
  static int Level(const std::array<int, 512>& v) {
    int sum = 0;
    for (int a : v) sum += a;
    const int m = sum / 512;
    int spread = 0;
    for (int a : v) spread += std::abs(a - m);
    return spread / 256;
  }
  void Block(const std::uint8_t* half) {
    auto frame = [&](int k) { return half + 2 * SCOPE_FRAME_DISTANCE * k; };
    for (int k = 0; k < 512; ++k) x[128 + k] = (frame(k)[0] >> 1) + (frame(k)[1] >> 1);
    // The filters overwrite x, but the history for the next block needs the unfiltered values, so
    // a copy is kept.
    const std::array<int, 640> mono = x;
    // The average shrinks from 128 values in stage 1 to 2 in stage 7, so the bands go from low to
    // high.
    for (int s = 1; s <= 7; ++s) {
      const int length = 1 << (8 - s);
      std::array<int, 512> lp{};
      for (int k = 0; k < 512; ++k) {
        int sum = 0;
        // The window has exactly length values. In stage 1 it runs from x[1] to x[128] for k = 0
        // and from x[512] to x[639] for k = 511, which just fits the array.
        for (int i = 65 + k - length / 2; i <= 64 + k + length / 2; ++i) sum += x[i];
        lp[k] = sum / length;
      }
      targets[s] = std::min(4 * Level(lp), 89);
      // Runs after the averages are complete, because they must all come from the unchanged
      // values. What is left goes to the next, shorter average, and the rest after stage 7 is band
      // 8.
      for (int k = 0; k < 512; ++k) x[64 + k] = (x[64 + k] - lp[k] + 128) & 0xFF;
    }
    std::array<int, 512> rest{};
    std::copy(x.begin() + 64, x.begin() + 576, rest.begin());
    targets[8] = std::min(4 * Level(rest), 89);
    std::copy(mono.begin() + 512, mono.end(), x.begin());  // history: the block's last 128 mono values
    int sum = 0;
    for (int k = 0; k < 512; ++k) sum += frame(k)[0] + frame(k)[1];
    const int m = sum / 2 / 512;
    int spread = 0;
    // The meter averages the two bytes as whole values, not halved one by one as for the analyser,
    // so odd samples keep their last bit.
    for (int k = 0; k < 512; ++k) spread += std::abs((frame(k)[0] + frame(k)[1]) / 2 - m);
    targets[0] = std::min(spread / 128, 89);
  }
};

// Tones from low to high and some noise, moderate enough to keep the bars below the top.
void FillMusic(std::uint8_t* half, int block) {
  // A fixed seed per block makes the noise the same in each run.
  unsigned noise = 12345u + static_cast<unsigned>(block);
  for (int j = 0; j < BlockSize; ++j) {
    noise = noise * 1103515245u + 12345u;
    // Time counts used frames, so the periods of 300 down to 2.1 are in the analyser's own
    // samples. It goes on from block to block, without a jump that would disturb the history.
    const double t = static_cast<double>(j + block * BlockSize) / SCOPE_FRAME_DISTANCE;
    const double tone = 9 * std::sin(t * 2 * std::numbers::pi / 300) + 6 * std::sin(t * 2 * std::numbers::pi / 70) + 4 * std::sin(t * 2 * std::numbers::pi / 17) +
                        3 * std::sin(t * 2 * std::numbers::pi / 5) + 2 * std::sin(t * 2 * std::numbers::pi / 2.1);
    const int n = static_cast<int>((noise >> 16) % 9) - 4;
    // The tones add up to at most 24 and the noise to 4, so samples stay between 100 and 156 and
    // the clamp is not reached.
    half[2 * j] = static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(tone) + n, 0, 255));
    half[2 * j + 1] = static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(tone * 0.7) - n, 0, 255));
  }
}

TEST_F(Display, AnalyserAndLevelMeterFollowTheirFormulas) {
  Options("00110000");
  // One reference serves all three blocks, because the history of each block feeds the next.
  Reference reference;
  std::set<int> seen;
  for (int block = 0; block < 3; ++block) {
    FillMusic(Half(), block);
    reference.Block(Half());
    // A bar keeps its height exactly when the target equals it.
    for (int b = 0; b < BAR_COUNT; ++b) BarHeights[b] = static_cast<std::uint16_t>(reference.targets[b]);
    OutputScopeHook(ring);
    for (int b = 0; b < BAR_COUNT; ++b) {
      EXPECT_EQ(BarHeights[b], reference.targets[b]) << "block " << block << " bar " << b;
      seen.insert(reference.targets[b]);
    }
    for (int i = 0; i < 128; ++i) ASSERT_EQ(AnalyserWorkArea.x[i], reference.x[i]) << "history " << i;
  }
  EXPECT_GE(seen.size(), 6u);  // the signal spreads over the bands
}

TEST_F(Display, OutputOptionsEachAlone) {
  struct Case {
    const char* options;
    bool analyser, scope;
  };
  const Case cases[] = {{"00010000", true, false}, {"00100000", false, true}, {"01001111", false, false}};
  for (const Case& c : cases) {
    // Bar heights, saved points and analyser values last between calls, so each case starts from
    // the reset state.
    ResetDisplayState();
    bios::SetMode(0x12);
    Options(c.options);
    FillMusic(Half(), 0);
    // Every second used frame drops from about 128 to 20 and 30, a strong fast change that is sure
    // to lift the meter and some band.
    for (int k = 0; k < 512; k += 2) SetUsedFrame(k, 20, 30);
    OutputScopeHook(ring);
    const bool bandsMoved =
        std::any_of(BarHeights.begin() + 1, BarHeights.end(), [](std::uint16_t h) { return h > 0; });
    EXPECT_EQ(bandsMoved, c.analyser) << c.options;
    EXPECT_EQ(CountNonZero(136, 503, 391, 479) > 0, c.analyser) << c.options;
    const bool filtered = std::any_of(AnalyserWorkArea.x + 64, std::end(AnalyserWorkArea.x), [](std::uint8_t v) { return v != 128; });
    EXPECT_EQ(filtered, c.analyser) << c.options;
    // The level meter goes with the output scope's option, not with the analyser's.
    EXPECT_EQ(BarHeights[LEVEL_METER_BAR] > 0, c.scope) << c.options;
    EXPECT_EQ(CountNonZero(608, 639, 391, 479) > 0, c.scope) << c.options;
    EXPECT_EQ(CountColour(64, 575, 276, 359, 15), c.scope ? 512 : 0) << c.options;
    EXPECT_EQ(OutputSavedPointList[5] != 0, c.scope) << c.options;
    ExpectControllerAtRest(c.options);
  }
}

// The (index, value) pairs written to the graphics controller, and whether
// anything else than the graphics controller was written.
std::vector<std::pair<int, int>> GraphicsWrites(const std::vector<platform::PortAccess>& log, bool& others) {
  std::vector<std::pair<int, int>> writes;
  others = false;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!log[i].write) continue;
    // An index write must be followed at once by its data port. A lone write to either port, or to
    // another one, counts as something else.
    if (log[i].port == 0x3CE && i + 1 < log.size() && log[i + 1].port == 0x3CF) {
      writes.emplace_back(log[i].value, log[i + 1].value);
      ++i;
    } else {
      others = true;
    }
  }
  return writes;
}

TEST_F(Display, RegisterSequences) {
  using Writes = std::vector<std::pair<int, int>>;
  // Write mode 0 with set/reset enabled on all planes and the value 0: whatever byte is written
  // then clears the whole pixel group.
  const Writes erase = {{5, 0}, {1, 0x0F}, {0, 0}};
  // Write mode 2 with one bit mask per pixel position. The dots are drawn in eight passes, one per
  // position within a group, so the mask changes eight times and not once per dot.
  const Writes draw = {{5, 2}, {1, 0}, {8, 0x80}, {8, 0x40}, {8, 0x20}, {8, 0x10}, {8, 0x08}, {8, 0x04}, {8, 0x02}, {8, 0x01}};
  const Writes end = {{5, 0}, {8, 0xFF}, {1, 0}};
  Writes scope = erase;
  scope.insert(scope.end(), draw.begin(), draw.end());
  scope.insert(scope.end(), end.begin(), end.end());
  // Bars fill whole groups, so the mask stays at 0xFF; the last two writes put the controller back
  // to rest.
  const Writes bars = {{5, 2}, {8, 0xFF}, {5, 0}, {8, 0xFF}};
  FillMusic(Half(), 2);
  const std::pair<const char*, std::function<void()>> routines[] = {
      {"DrawChannelScope", [] { DrawChannelScope(RenderBuffers + BlockSize, 168, SavedPointList[1].data()); }},
      {"DrawOutputScope", [this] { DrawOutputScope(Half()); }},
      {"RunOctaveAnalyser", [this] { RunOctaveAnalyser(Half()); }},
      {"DrawLevelMeter", [this] { DrawLevelMeter(Half()); }},
  };
  // In the order of the routines above: the two scopes share one sequence and the two bar displays
  // another.
  const Writes* expected[] = {&scope, &scope, &bars, &bars};
  for (std::size_t i = 0; i < std::size(routines); ++i) {
    machine.ports.ClearLog();
    machine.ports.SetRecording(true);
    routines[i].second();
    machine.ports.SetRecording(false);
    // Starts as true, so the check below passes only if GraphicsWrites has cleared it.
    bool others = true;
    EXPECT_EQ(GraphicsWrites(machine.ports.log(), others), *expected[i]) << routines[i].first;
    EXPECT_FALSE(others) << routines[i].first;
  }
}

TEST_F(Display, EveryRoutineLeavesTheControllerAtRest) {
  FillMusic(Half(), 1);
  // 37 is odd, so any 256 samples in a row take all byte values and the traces reach all rows of
  // the table.
  for (int i = 0; i < 4 * BlockSize; ++i) RenderBuffers[i] = static_cast<std::uint8_t>(i * 37);
  const std::pair<const char*, std::function<void()>> routines[] = {
      {"DrawChannelScope", [] { DrawChannelScope(RenderBuffers, 8, SavedPointList[0].data()); }},
      {"DrawOutputScope", [this] { DrawOutputScope(Half()); }},
      {"RunOctaveAnalyser", [this] { RunOctaveAnalyser(Half()); }},
      {"DrawLevelMeter", [this] { DrawLevelMeter(Half()); }},
      {"both hooks",
       [this] {
         Options("01110000");
         ChannelScopeHook(0);
         OutputScopeHook(ring);
       }},
  };
  for (const auto& [name, routine] : routines) {
    routine();
    ExpectControllerAtRest(name);
  }
}

}  // namespace
