// The MOD composer that the loader and replay tests build their files with:
// every byte position it writes, in both layouts.
#include "composer/mod_composer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/run_program.h"

namespace {

using composer::Cell;
using composer::ComposeModule;
using composer::ComposerPattern;
using composer::ComposerSample;
using composer::EncodeCell;
using composer::ModuleSpec;
using composer::NotePeriod;
using composer::PatternOffset;

using Bytes = std::vector<std::uint8_t>;

// The range must lie inside `bytes`: the iterators are not checked, so tests that read near the
// end of a file assert its size first.
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// Pads with zero bytes up to `size`. `text` must not be longer than that, since the copy does not
// stop at the end of `out`. It copies by the string's length, so zeros inside the text survive.
Bytes Text(const std::string& text, std::size_t size) {
  Bytes out(size, 0);
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

ComposerSample Sample(const std::string& name, std::vector<std::int8_t> data) {
  ComposerSample sample;
  sample.name = name;
  sample.data = std::move(data);
  return sample;
}

// Values wrap as signed bytes: from a start of 0, element 127 is 127 and element 128 is -128. Read
// back as unsigned file bytes, element i is simply (start + i) & 0xFF.
std::vector<std::int8_t> Ramp(std::size_t size, int start) {
  std::vector<std::int8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::int8_t>(start + static_cast<int>(i));
  return data;
}

// Records start at byte 20 and take 30 bytes each: 22 of name, then the length word, finetune,
// volume, repeat start and repeat length. The three samples therefore sit at 20, 50 and 80.
TEST(ModComposer, TitleAndSampleRecordsSitAtTheirOffsetsWithBigEndianWords) {
  ModuleSpec song;
  song.title = "a title that is far too long";
  ComposerSample first;
  first.name = "bass";
  first.data = Ramp(600, 0);  // 300 words = 0x012C
  first.finetune = 0x0F;
  first.volume = 0x30;
  first.repeatStartWords = 0x0102;
  first.repeatLengthWords = 0x0A0B;
  ComposerSample second;
  second.name = "a sample name longer than twenty-two";
  second.data = Ramp(3, 1);  // odd: stored as 4 bytes, 2 words
  ComposerSample third;
  third.rawName = std::array<std::uint8_t, 22>{'a', 0, 0x84, 'b'};
  third.data = Ramp(8, 0);
  third.lengthWordsOverride = 0x8001;
  song.samples = {first, second, third};
  const Bytes file = ComposeModule(song);

  EXPECT_EQ(Slice(file, 0, 20), Text("a title that is far ", 20));
  EXPECT_EQ(Slice(file, 20, 30), (Bytes{'b', 'a', 's', 's', 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,   0,
                                        0,   0,   0,   0,   0,    0,    0,    0x01, 0x2C, 0x0F, 0x30, 0x01, 0x02, 0x0A, 0x0B}));
  EXPECT_EQ(Slice(file, 50, 22), Text("a sample name longer t", 22));
  EXPECT_EQ(Slice(file, 72, 8), (Bytes{0x00, 0x02, 0x00, 0x40, 0x00, 0x00, 0x00, 0x01}));  // defaults: volume 64, no loop
  // The raw name goes out byte for byte, including the letter after its zero and the byte above
  // 0x7F. Building the string from a list keeps that inner zero, where a literal would end at it.
  EXPECT_EQ(Slice(file, 80, 22), Text(std::string{'a', 0, '\x84', 'b'}, 22));
  EXPECT_EQ(Slice(file, 102, 2), (Bytes{0x80, 0x01}));  // the override, not the data size
  EXPECT_EQ(Slice(file, 110, 30), Bytes(30, 0));        // sample 4 onwards: empty records

  // The data of all three samples follows the one pattern, in order; the
  // override does not change what is written.
  const std::size_t data = PatternOffset(true, 1);
  // Stops the test on a wrong size, because the reads below would otherwise run past the end. The
  // 3-byte sample counts as 4 because of its padding zero.
  ASSERT_EQ(file.size(), data + 600 + 4 + 8);
  EXPECT_EQ(file[data], 0);
  EXPECT_EQ(file[data + 599], static_cast<std::uint8_t>(599 & 0xFF));
  EXPECT_EQ(Slice(file, data + 600, 4), (Bytes{1, 2, 3, 0}));
  EXPECT_EQ(Slice(file, data + 604, 8), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ModComposer, NegativeSampleBytesAreStoredAsTheirTwosComplement) {
  ModuleSpec song;
  song.samples = {ComposerSample{}, Sample("signed", {-128, -1, 0, 127})};  // an empty first sample takes no data bytes
  const Bytes file = ComposeModule(song);
  EXPECT_EQ(Slice(file, PatternOffset(true, 1), 4), (Bytes{0x80, 0xFF, 0x00, 0x7F}));
  // Each length word sits 22 bytes into its record: 20 + 22 = 42 for the empty sample, 50 + 22 =
  // 72 for the second, whose 4 bytes make 2 words.
  EXPECT_EQ(Slice(file, 42, 2), (Bytes{0, 0}));
  EXPECT_EQ(Slice(file, 72, 2), (Bytes{0, 2}));
}

TEST(ModComposer, OrderListAndSignaturePositionsInBothLayouts) {
  for (const bool big : {true, false}) {
    SCOPED_TRACE(big ? "31 samples" : "15 samples");
    ModuleSpec song;
    song.thirtyOneSamples = big;
    song.songLength = 3;
    song.tempoByte = 0x7D;
    song.orders[0] = 0;
    song.orders[1] = 1;
    song.orders[2] = 0;
    const Bytes file = ComposeModule(song);
    // The list follows the title and the sample records: 20 + 31 * 30 = 950, or 20 + 15 * 30 =
    // 470.
    const std::size_t list = big ? 950 : 470;
    EXPECT_EQ(file[list], 3);
    EXPECT_EQ(file[list + 1], 0x7D);
    EXPECT_EQ(Slice(file, list + 2, 4), (Bytes{0, 1, 0, 0}));
    // After the list start come the length byte, the tempo byte and 128 order entries. With 31
    // samples a 4-byte signature follows, giving 950 + 2 + 128 + 4 = 1084; with 15 there is none,
    // giving 470 + 2 + 128 = 600.
    EXPECT_EQ(PatternOffset(big, 0), big ? 1084u : 600u);
    EXPECT_EQ(PatternOffset(big, 2), big ? 1084u + 2048 : 600u + 2048);
    // Highest order entry 1 means two patterns of 1024 bytes, and without samples the file ends
    // right behind them.
    EXPECT_EQ(file.size(), PatternOffset(big, 2));
    if (big) {
      EXPECT_EQ(Slice(file, 1080, 4), (Bytes{'M', '.', 'K', '.'}));
    }
  }
  ModuleSpec shortSignature;
  shortSignature.signature = "FL";
  EXPECT_EQ(Slice(ComposeModule(shortSignature), 1080, 4), (Bytes{'F', 'L', 0, 0}));
}

TEST(ModComposer, PatternCountFollowsTheHighestOrderEntryEvenBeyondSongLength) {
  ModuleSpec song;
  song.songLength = 1;
  song.orders[127] = 5;  // never played, but a loader still reads patterns 0..5
  song.patterns.resize(2);
  song.patterns[1].rows[63][3] = Cell{1, 428, 0xC, 0x20};
  song.patterns.resize(8);  // patterns beyond the highest order entry are not written
  song.patterns[7].rows[0][0] = Cell{1, 428, 0, 0};
  song.samples = {Sample("s", {42, 43})};
  const Bytes file = ComposeModule(song);
  ASSERT_EQ(file.size(), PatternOffset(true, 6) + 2);
  // Row 63, channel 3 is the last cell of a pattern, at 1008 + 12 = 1020 of 1024 bytes. Period 428
  // is 0x1AC, and sample 1 shares its third byte with effect C.
  EXPECT_EQ(Slice(file, PatternOffset(true, 1) + 16 * 63 + 12, 4), (Bytes{0x01, 0xAC, 0x1C, 0x20}));
  EXPECT_EQ(Slice(file, PatternOffset(true, 2), 4 * 1024), Bytes(4 * 1024, 0));  // not in the vector: empty
  EXPECT_EQ(Slice(file, PatternOffset(true, 6), 2), (Bytes{42, 43}));
}

TEST(ModComposer, CellsLandAtRowTimesSixteenPlusChannelTimesFourIn15SampleFiles) {
  ModuleSpec song;
  song.thirtyOneSamples = false;
  song.patterns.resize(1);
  song.patterns[0].rows[0][0] = Cell{1, 856, 0, 0};
  song.patterns[0].rows[5][2] = Cell{15, 113, 0xF, 0x06};
  song.samples = {Sample("x", {7, 8})};
  const Bytes file = ComposeModule(song);
  ASSERT_EQ(file.size(), 600u + 1024 + 2);
  EXPECT_EQ(Slice(file, 600, 4), (Bytes{0x03, 0x58, 0x10, 0x00}));
  EXPECT_EQ(Slice(file, 600 + 16 * 5 + 8, 4), (Bytes{0x00, 0x71, 0xFF, 0x06}));
  EXPECT_EQ(Slice(file, 1624, 2), (Bytes{7, 8}));
  EXPECT_EQ(Slice(file, 20, 1), Bytes{'x'});
  EXPECT_EQ(file[470], 1);  // song length right after the 15 records
}

// The first byte holds the sample's high nibble and period bits 8 to 11, the third the sample's
// low nibble and the effect. Sample 0xA5, period 0x123 and effect 0xB thus give A1 23 5B, which
// DecodeCell joins back together.
TEST(ModComposer, CellEncodingSplitsTheSampleNumberOverTwoNibbles) {
  struct Case {
    Cell cell;
    std::array<std::uint8_t, 4> bytes;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {0x00, 0x00, 0x00, 0x00}},
      {{1, 428, 0, 0x37}, {0x01, 0xAC, 0x10, 0x37}},
      {{15, 856, 0xA, 0x0F}, {0x03, 0x58, 0xFA, 0x0F}},
      {{16, 113, 0, 0}, {0x10, 0x71, 0x00, 0x00}},
      {{0x1F, 0xFFF, 0xF, 0xFF}, {0x1F, 0xFF, 0xFF, 0xFF}},
      {{0xA5, 0x123, 0xB, 0x80}, {0xA1, 0x23, 0x5B, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sample " << int{c.cell.sample} << " period " << c.cell.period);
    EXPECT_EQ(EncodeCell(c.cell), c.bytes);
  }
  // The period has 12 bits and the effect 4, so 0x1000 and 0x10 are the first values that no
  // longer fit.
  EXPECT_THROW(EncodeCell(Cell{0, 0x1000, 0, 0}), std::invalid_argument);
  EXPECT_THROW(EncodeCell(Cell{0, 0, 0x10, 0}), std::invalid_argument);
}

TEST(ModComposer, RefusesWhatTheLayoutCannotHold) {
  ModuleSpec song;
  song.samples.resize(31);
  EXPECT_NO_THROW(ComposeModule(song));
  song.samples.resize(32);
  EXPECT_THROW(ComposeModule(song), std::invalid_argument);
  song.thirtyOneSamples = false;
  song.samples.resize(15);
  EXPECT_NO_THROW(ComposeModule(song));
  song.samples.resize(16);
  EXPECT_THROW(ComposeModule(song), std::invalid_argument);
  // 65535 words is the longest sample a record can describe.
  song.samples = {Sample("long", std::vector<std::int8_t>(2 * 65535))};
  EXPECT_EQ(Slice(ComposeModule(song), 42, 2), (Bytes{0xFF, 0xFF}));
  // One more byte makes the size odd; rounded up it is 65536 words, which a 16-bit length cannot
  // hold.
  song.samples[0].data.push_back(0);
  EXPECT_THROW(ComposeModule(song), std::invalid_argument);
}

TEST(ModComposer, NotePeriodsCoverThreeOctaves) {
  const std::pair<const char*, int> cases[] = {{"C-1", 856}, {"C#1", 808}, {"A-1", 508}, {"B-1", 453}, {"C-2", 428},
                                               {"F#2", 302}, {"A-2", 254}, {"C-3", 214}, {"G#3", 135}, {"A-3", 127}, {"B-3", 113}};
  // Going up an octave halves the period, rounded to a whole number: 856, 428, 214 for C and 508,
  // 254, 127 for A.
  for (const auto& [name, period] : cases) EXPECT_EQ(NotePeriod(name), period) << name;
  // Covers octaves outside 1 to 3, sharps that E and B do not have, an unknown letter, a missing
  // or doubled separator, lower case and an empty name.
  for (const char* bad : {"C-0", "C-4", "E#1", "B#2", "H-1", "C2", "C--2", "c-2", ""}) {
    EXPECT_THROW(NotePeriod(bad), std::invalid_argument) << bad;
  }
}

TEST(ModComposer, WrittenFileHoldsExactlyTheBytes) {
  ModuleSpec song;
  song.title = "file";
  song.samples = {Sample("s", {1, -1})};
  const Bytes bytes = ComposeModule(song);
  const std::string path = testing_support::MakeTempDir("composer") + "/song.mod";
  composer::WriteModuleFile(path, bytes);
  const std::string read = testing_support::ReadFile(path);
  // ReadFile returns chars, so they are converted to unsigned bytes before comparing; the sample
  // value -1 has to come back as 0xFF.
  EXPECT_EQ(Bytes(read.begin(), read.end()), bytes);
  // Removing the directory cleans up and also sets up the failure checked next, so it must come
  // after the read.
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  EXPECT_THROW(composer::WriteModuleFile(path, bytes), std::runtime_error);  // its directory is gone
}

}  // namespace
