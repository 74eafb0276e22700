// The shipped title picture: the exact IFF layout the player's memory plan
// relies on, its palette, a BODY that decodes to exactly the screen, and
// colour 0 wherever the displays draw during playback.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int ROW_BYTES = 80;
// The chunk starts at 2154 with a 4-byte name and a 4-byte length, so its data begins at 2162.
// 2162 + 45267 data bytes + 1 pad byte = 47430, the file size SetUp demands.
constexpr std::size_t BODY_DATA = 2154 + 8;
constexpr std::size_t BODY_SIZE = 45267;

// Tries the path relative to this source file first. __FILE__ may itself be relative, so the other
// candidates cover runs from the project root or from a directory one or two levels below it. If
// none opens, the result is empty and SetUp fails each test.
Bytes LoadPicture() {
  const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
  for (const std::filesystem::path& p : {here / "../../assets/title.iff", std::filesystem::path("assets/title.iff"),
                                         std::filesystem::path("../assets/title.iff"),
                                         std::filesystem::path("../../assets/title.iff")}) {
    std::ifstream in(p, std::ios::binary);
    if (in) return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  return {};
}

// IFF numbers are big-endian: bytes 0x02 0x80 give 640. Neither reader checks bounds, so the
// caller must know that the bytes exist.
unsigned Word(const Bytes& b, std::size_t at) { return (unsigned{b[at]} << 8) | b[at + 1]; }
std::size_t Long(const Bytes& b, std::size_t at) { return (std::size_t{Word(b, at)} << 16) | Word(b, at + 2); }
std::string Name(const Bytes& b, std::size_t at) { return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4); }

std::size_t Find(const Bytes& b, const std::string& what, std::size_t from) {
  // The sum is compared, not b.size() - what.size(), which would wrap round for a buffer shorter
  // than the name.
  for (std::size_t i = from; i + what.size() <= b.size(); ++i) {
    if (std::equal(what.begin(), what.end(), b.begin() + static_cast<long>(i))) return i;
  }
  return std::string::npos;
}

// ByteRun1 as the player decodes it: runs until the plane row is full. A
// run that would overflow the row, a -128 control byte or running out of
// data counts as a fault here, since the shipped picture has none.
struct Decoded {
  Bytes planeRows;  // rows * planes * rowBytes
  std::size_t consumed = 0;
  std::string fault;
};

// Plane rows come out interleaved: planes 0 to planes - 1 of row 0, then those of row 1. A fault
// ends both loops and leaves planeRows short, so callers must check fault before indexing it.
Decoded DecodeByteRun1(const Bytes& b, std::size_t start, std::size_t end, int rows, int planes, int rowBytes) {
  Decoded d;
  std::size_t at = start;
  for (int r = 0; r < rows * planes && d.fault.empty(); ++r) {
    int produced = 0;
    while (produced < rowBytes) {
      if (at >= end) {
        d.fault = "data ends in plane row " + std::to_string(r);
        break;
      }
      const auto n = static_cast<std::int8_t>(b[at++]);
      if (n == -128) {
        d.fault = "control byte -128";
        break;
      }
      // Control byte 2 copies the next 3 bytes; 0xFE, which is -2, repeats the next single byte 3
      // times.
      const int count = n >= 0 ? n + 1 : 1 - n;
      // Tested before anything is copied: a literal run needs count bytes of input, a repeat only
      // one.
      if (produced + count > rowBytes || at + (n >= 0 ? count : 1) > end) {
        d.fault = "run crosses the end of plane row " + std::to_string(r);
        break;
      }
      for (int i = 0; i < count; ++i) d.planeRows.push_back(n >= 0 ? b[at + static_cast<std::size_t>(i)] : b[at]);
      at += n >= 0 ? static_cast<std::size_t>(count) : 1;
      produced += count;
    }
  }
  d.consumed = at - start;
  return d;
}

// The file is read and decoded once, and the tests share the result without changing it.
class TitlePicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    file_ = new Bytes(LoadPicture());
    if (file_->size() > BODY_DATA) {
      body_ = new Decoded(DecodeByteRun1(*file_, BODY_DATA, BODY_DATA + BODY_SIZE, HEIGHT, 4, ROW_BYTES));
    }
  }
  static void TearDownTestSuite() {
    delete file_;
    delete body_;
  }
  // A fatal failure here keeps the test body from running, which lets the tests read fixed offsets
  // without bounds checks.
  void SetUp() override { ASSERT_EQ(file_->size(), 47430u) << "assets/title.iff not found or of the wrong size"; }

  // The colour index of a pixel from the decoded planes.
  static int Pixel(int x, int y) {
    int colour = 0;
    for (int p = 0; p < 4; ++p) {
      // For x = 10, y = 1, plane 2 the byte is (1 * 4 + 2) * 80 + 1 = 481 and the bit is 7 - 2 =
      // 5, as the leftmost pixel sits in bit 7. Plane p supplies bit p of the colour.
      const std::uint8_t byte = body_->planeRows[static_cast<std::size_t>((y * 4 + p) * ROW_BYTES + x / 8)];
      colour |= ((byte >> (7 - x % 8)) & 1) << p;
    }
    return colour;
  }

  static Bytes* file_;
  static Decoded* body_;
};
Bytes* TitlePicture::file_ = nullptr;
Decoded* TitlePicture::body_ = nullptr;

TEST_F(TitlePicture, ChunksLieAtTheirFixedOffsets) {
  const Bytes& f = *file_;
  EXPECT_EQ(Name(f, 0), "FORM");
  EXPECT_EQ(Long(f, 4), 47422u);
  EXPECT_EQ(Name(f, 8), "ILBM");
  struct Expected {
    std::size_t offset;
    const char* name;
    std::size_t length;
  };
  // Each offset is the previous one plus 8 header bytes, the data and any padding: 12 + 8 + 20 =
  // 40. The 16 CRNG chunks take 16 bytes each, from 214 up to 470.
  std::vector<Expected> chunks = {{12, "BMHD", 20}, {40, "CMAP", 48}, {96, "DPPS", 110}};
  for (std::size_t i = 0; i < 16; ++i) chunks.push_back({214 + 16 * i, "CRNG", 8});
  chunks.push_back({470, "TINY", 1675});
  chunks.push_back({2154, "BODY", 45267});
  for (const auto& c : chunks) {
    EXPECT_EQ(Name(f, c.offset), c.name) << c.offset;
    EXPECT_EQ(Long(f, c.offset + 4), c.length) << c.name << " at " << c.offset;
    // IFF pads odd-sized data to an even offset without counting the pad in the length: TINY ends
    // at 470 + 8 + 1675 = 2153, so BODY starts at 2154.
    if (c.length & 1) {
      EXPECT_EQ(f[c.offset + 8 + c.length], 0) << "pad byte of " << c.name;
    }
  }
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(Word(f, 214 + 16 * i + 8 + 4), 0u) << "range " << i << " is active";
  // The player finds its chunks by scanning for their names.
  EXPECT_EQ(Find(f, "CMAP", 0), 40u);
  // The scan starts at the CMAP data. Since Find returns the first match, this also proves that no
  // data in between happens to spell the name.
  EXPECT_EQ(Find(f, "BODY", 48), 2154u);
}

TEST_F(TitlePicture, BitmapHeaderDeclaresTheScreen) {
  const Bytes& f = *file_;
  const std::size_t h = 20;
  EXPECT_EQ(Word(f, h), 640u);
  EXPECT_EQ(Word(f, h + 2), 480u);
  EXPECT_EQ(Word(f, h + 4), 0u);
  EXPECT_EQ(Word(f, h + 6), 0u);
  EXPECT_EQ(f[h + 8], 4);   // planes
  EXPECT_EQ(f[h + 9], 0);   // no mask
  EXPECT_EQ(f[h + 10], 1);  // ByteRun1
  EXPECT_EQ(Word(f, h + 12), 15u);
  EXPECT_EQ(f[h + 14], f[h + 15]);  // square pixels
  EXPECT_EQ(Word(f, h + 16), 640u);
  EXPECT_EQ(Word(f, h + 18), 480u);
}

TEST_F(TitlePicture, PaletteIsTheBlueRampWithItsAccents) {
  const std::array<std::uint32_t, 16> palette = {0x001B2F, 0x002743, 0x073757, 0x074B6B, 0x0F5B7F, 0x136F93,
                                                 0x1B83A7, 0x279BBB, 0x2FB3CF, 0x3BCBE3, 0x4BE3F7, 0x57FF57,
                                                 0xFF5757, 0x631B00, 0x00AB00, 0xFFFFFF};
  for (std::size_t i = 0; i < 16; ++i) {
    // CMAP data starts at 48 with three bytes per colour, red first, so colour 1 lies at 51 to 53.
    const std::size_t at = 48 + 3 * i;
    const std::uint32_t rgb = (std::uint32_t{(*file_)[at]} << 16) | (std::uint32_t{(*file_)[at + 1]} << 8) | (*file_)[at + 2];
    EXPECT_EQ(rgb, palette[i]) << "colour " << i;
  }
}

TEST_F(TitlePicture, BodyDecodesToExactlyTheScreen) {
  ASSERT_NE(body_, nullptr);
  EXPECT_EQ(body_->fault, "");
  EXPECT_EQ(body_->planeRows.size(), static_cast<std::size_t>(HEIGHT) * 4 * ROW_BYTES);
  // The decoder stops once the last row is full and does not report leftover input, so the
  // consumed length needs its own check.
  EXPECT_EQ(body_->consumed, BODY_SIZE);
}

TEST_F(TitlePicture, ThumbnailFillsItsChunk) {
  const std::size_t at = 470 + 8;
  const int w = static_cast<int>(Word(*file_, at)), h = static_cast<int>(Word(*file_, at + 2));
  ASSERT_GT(w, 0);
  // ILBM rows are padded to 16 bits; a width that is a multiple of 16 makes w / 8 the exact row
  // size.
  ASSERT_EQ(w % 16, 0);
  // The two size words take the first 4 of the 1675 bytes; the rest is packed like BODY, with four
  // planes.
  const Decoded tiny = DecodeByteRun1(*file_, at + 4, at + 1675, h, 4, w / 8);
  EXPECT_EQ(tiny.fault, "");
  EXPECT_EQ(tiny.consumed, 1675u - 4u);
}

// Both corners are inclusive: x 8 to 135 is 128 pixels.
struct DarkArea {
  const char* use;
  int x0, y0, x1, y1;
};
const DarkArea DARK_AREAS[] = {
    {"channel scope 1", 8, 139, 135, 244},   {"channel scope 2", 168, 139, 295, 244},
    {"channel scope 3", 344, 139, 471, 244}, {"channel scope 4", 504, 139, 631, 244},
    {"output scope", 64, 276, 575, 359},     {"octave analyser", 136, 391, 503, 479},
    {"left level meter", 0, 391, 31, 479},   {"right level meter", 608, 391, 639, 479},
    {"first erase", 0, 0, 7, 0},             {"song length", 176, 120, 191, 127},
    {"order position", 376, 120, 391, 127},  {"row number", 536, 120, 551, 127},
};

TEST_F(TitlePicture, DisplayAreasAreColour0) {
  ASSERT_NE(body_, nullptr);
  // Pixel indexes planeRows unchecked, so a decode cut short by a fault must stop the test here.
  ASSERT_EQ(body_->fault, "");
  for (const DarkArea& a : DARK_AREAS) {
    int bright = 0;
    for (int y = a.y0; y <= a.y1; ++y)
      for (int x = a.x0; x <= a.x1; ++x) bright += Pixel(x, y) != 0;
    EXPECT_EQ(bright, 0) << a.use;
  }
}

// The title, sample names and version line are drawn over rows 16-111 in
// light red and green; apart from the name in the header the picture keeps
// that band dark there.
TEST_F(TitlePicture, TextBandStaysDark) {
  ASSERT_NE(body_, nullptr);
  ASSERT_EQ(body_->fault, "");
  int bright = 0;
  for (int y = 16; y < 112; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      const bool header = y < 24 && x >= 216 && x < 416;
      // Colours 0 to 2, the darkest of the ramp, pass as background; anything above counts, except
      // in the 200 by 8 pixel box of the header name.
      if (!header) bright += Pixel(x, y) > 2;
    }
  }
  EXPECT_EQ(bright, 0);
}

}  // namespace
