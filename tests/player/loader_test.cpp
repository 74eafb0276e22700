// The module loader on modules from the composer: layout detection, the
// conversions, the prints, and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/image_layout.h"
#include "app/program.h"
#include "app/text_output.h"
#include "composer/mod_composer.h"
#include "mixer/tables.h"
#include "module/loader.h"
#include "module/module.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "replay/sequencer.h"
#include "tests/player/program_image.h"
#include "tests/support/run_program.h"

namespace {

using composer::Cell;
using composer::ComposeModule;
using composer::ComposerPattern;
using composer::ComposerSample;
using composer::ModuleSpec;

// Each test gets its own simulated machine with the program image in it. Load writes the bytes to
// a real file, opens it through the DOS layer and runs the loader, after which tests look at the
// Module fields, the simulated memory and the text screen.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    program_image::Load(machine);
    program_image::ShrinkAsAtStartUp();
    ResetModule();
    BuildMixTables();
    // The fixed rows, columns and colours expected below belong to a screen begun at the top left
    // in light red.
    TextCursor.CursorColumn = 0;
    TextCursor.CursorRow = 0;
    TextCursor.TextAttribute = ATTR_LIGHT_RED;
    TextCursor.GraphicTextPath = 0;
    dir = testing_support::MakeTempDir("loader");
  }
  // Closes just the handle of the latest load. A test that loads several files closes the earlier
  // ones itself, because LoadFile overwrites the handle.
  void TearDown() override { dos::Close(Program.ModuleHandle); }

  // Runs the six steps; true when they completed, false when the program ended.
  bool Load(const std::vector<std::uint8_t>& bytes) { return LoadFile(WriteModule(bytes)); }
  // The file name is the same on every call, so a second load within a test replaces the first
  // file.
  std::string WriteModule(const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir + "/m.mod";
    composer::WriteModuleFile(path, bytes);
    return path;
  }
  bool LoadFile(const std::string& path) {
    const auto r = dos::Open(path.c_str(), 0);
    EXPECT_FALSE(r.carry) << path;
    Program.ModuleHandle = r.ax;
    // The end of the program arrives here as an exception, which lets a test go on to inspect the
    // screen and memory it left behind.
    try {
      LoadModuleSteps();
    } catch (const platform::Terminated&) {
      return false;
    }
    return true;
  }
  std::string Row(int row) const {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(machine.video.CharAt(row, c));
    return s;
  }
  // Rows are joined without separators, so a position found in the string is row * 80 + column.
  std::string Screen() const {
    std::string s;
    for (int r = 0; r < 25; ++r) s += Row(r);
    return s;
  }
  // Samples are numbered from 1, as in the module; entry 0 is the empty one. The byte read is the
  // converted, unsigned one.
  std::uint8_t SampleByte(int sample, int offset) const {
    return machine.memory.Read8(Module.SampleSegments[sample], static_cast<std::uint16_t>(offset));
  }

  platform::Machine machine;
  std::string dir;
};

// The data is a ramp, so a loaded byte shows which offset it came from. Byte i is stored as i - 64
// and is expected as 80h + i - 64 after loading: 40h for byte 0, A3h for byte 99. From byte 192 on
// the signed value wraps, and the ramp repeats every 256 bytes.
ComposerSample Sample(const std::string& name, int bytes, std::uint8_t volume = 64) {
  ComposerSample s;
  s.name = name;
  s.volume = volume;
  for (int i = 0; i < bytes; ++i) s.data.push_back(static_cast<std::int8_t>(i - 64));
  return s;
}

TEST_F(Loader, ThirtyOneSampleModuleIsConvertedAndPrinted) {
  ModuleSpec song;
  song.title = "loader test";
  song.samples = {Sample("first", 100, 40), Sample("", 0), Sample("third", 8, 70)};
  song.samples[0].finetune = 5;
  song.samples[0].repeatStartWords = 7;
  song.samples[0].repeatLengthWords = 20;
  song.samples[2].repeatLengthWords = 0;
  song.songLength = 2;
  song.orders[0] = 1;
  song.orders[1] = 0;
  song.patterns.resize(2);
  song.patterns[1].rows[0][2] = Cell{0x1A, 0x123, 0x0C, 0x41};
  song.patterns[1].rows[1][0] = Cell{0x02, 0x0D6, 0x0C, 0x40};
  song.patterns[1].rows[2][3] = Cell{0x10, 0x0FF, 0x0A, 0x50};
  ASSERT_TRUE(Load(ComposeModule(song)));

  EXPECT_EQ(Module.SampleCount, 31);
  // The title is padded to 20 characters and followed by CR, LF and the "$" that ends a DOS print
  // string, 23 bytes in all.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Module.ModuleTitle), 23), "loader test         \r\n$");
  const SampleHeader& h = Module.SampleHeaders[1];
  EXPECT_EQ(h.length, 100);
  EXPECT_EQ(h.volume, 40);
  EXPECT_EQ(h.finetune, 5);
  // The two loop fields are treated differently: a start of 7 stays 7, while a length of 20 words
  // becomes 40 bytes.
  EXPECT_EQ(h.repeatStart, 7);
  EXPECT_EQ(h.repeatLength, 40);
  EXPECT_EQ(Module.SampleHeaders[3].repeatLength, 2);  // a repeat length of 0 means no loop
  EXPECT_EQ(Module.SampleHeaders[0].length, 0);
  EXPECT_EQ(Module.SampleHeaders[0].repeatLength, 2);
  EXPECT_EQ(Module.SampleHeaders[20].length, 0);
  // Sample 2 has no data: no block; sample 3's data follows sample 1's in the file.
  EXPECT_EQ(Module.SampleSegments[2], NO_SAMPLE_DATA);
  EXPECT_EQ(Module.SampleSegments[0], NO_SAMPLE_DATA);
  EXPECT_EQ(SampleByte(1, 0), 0x80 - 64);
  EXPECT_EQ(SampleByte(1, 99), 0x80 + 35);
  EXPECT_EQ(SampleByte(3, 0), 0x80 - 64);
  EXPECT_EQ(SampleByte(3, 7), 0x80 - 57);
  EXPECT_EQ(Module.SongLength, 2);
  EXPECT_EQ(Module.HighestPattern, 1);

  // Cells: b0 and b1 exchanged, C parameters limited to 40h, others kept.
  const std::uint16_t p1 = Module.PatternSegments[1];
  // A row is four channels of four bytes, hence 16 bytes per row and 4 per channel.
  auto word = [&](int row, int ch) { return machine.memory.Read16(p1, static_cast<std::uint16_t>(16 * row + 4 * ch)); };
  auto byte = [&](int row, int ch, int k) { return machine.memory.Read8(p1, static_cast<std::uint16_t>(16 * row + 4 * ch + k)); };
  // The file holds this cell as 11 23 AC 41. With the first two bytes exchanged, a little-endian
  // read gives 1123h: the sample number's high digit on top, the period 123h below. The third byte
  // keeps the low digit Ah beside effect C.
  EXPECT_EQ(word(0, 2), 0x1123);
  EXPECT_EQ(byte(0, 2, 2), 0xAC);
  EXPECT_EQ(byte(0, 2, 3), 0x40);
  EXPECT_EQ(byte(1, 0, 3), 0x40);
  EXPECT_EQ(word(2, 3), 0x10FF);
  EXPECT_EQ(byte(2, 3, 3), 0x50);

  EXPECT_EQ(Row(2).substr(0, 27), "Titel: loader test         ");
  EXPECT_EQ(Row(2).substr(52, 12), "Instrumente:");
  EXPECT_EQ(Row(3).substr(0, 22), "first                 ");
  EXPECT_EQ(Row(3).substr(26, 22), std::string(22, ' '));
  EXPECT_EQ(Row(3).substr(52, 5), "third");
  // Names go three to a row at columns 0, 26 and 52, starting on row 3. Thirty fill rows 3 to 12,
  // name 31 stands alone on row 13, and the version line takes the next column.
  EXPECT_EQ(Row(13).substr(26, 11), "Version 1.5");
  EXPECT_EQ(machine.video.AttrAt(13, 26), ATTR_YELLOW);
  EXPECT_EQ(machine.video.AttrAt(3, 0), ATTR_LIGHT_RED);
}

TEST_F(Loader, LayoutDetection) {
  // Sample 16's name decides, unless a four-channel signature stands at 1080:
  // a byte of 80h or above, or a control byte, makes it a 15-sample file.
  struct Case {
    std::uint8_t odd;       // the second byte of sample 16's name
    const char* signature;  // at offset 1080
    int sampleCount;
  };
  // The signature must match exactly, as "m.k." does not count, and the six- and eight-channel
  // ones do not either. The NULs that fill the rest of the name are not taken for control bytes,
  // or the 'a' with "XXXX" would give 15.
  const Case cases[] = {
      {'a', "M.K.", 31},  {0x81, "M.K.", 31}, {0x07, "M.K.", 31}, {0x81, "M!K!", 31}, {0x81, "FLT4", 31},
      {0x81, "4CHN", 31}, {0x81, "6CHN", 15}, {0x81, "FLT8", 15}, {0x81, "m.k.", 15}, {0x81, "", 15},
      {'a', "XXXX", 31},
  };
  for (const Case& c : cases) {
    ModuleSpec song;
    song.samples.resize(16);
    song.signature = c.signature;
    std::array<std::uint8_t, 22> name{};
    name[0] = 'M';
    name[1] = c.odd;
    song.samples[15].rawName = name;
    Load(ComposeModule(song));  // a 15-sample result reads what follows in the wrong layout
    EXPECT_EQ(Module.SampleCount, c.sampleCount) << int{c.odd} << " " << c.signature;
    dos::Close(Program.ModuleHandle);
  }
}

TEST_F(Loader, FifteenSampleFileThatLooksLikeTextIsTakenForThirtyOne) {
  ModuleSpec song;
  song.thirtyOneSamples = false;
  song.songLength = 0x41;
  song.tempoByte = 0x42;
  // In a 15-sample file, offset 470 holds the song length, then the tempo byte and the orders.
  // Read as sample 16's 22-byte name, these are 41h, 42h and twenty times 30h, all printable, so
  // nothing points to the shorter layout.
  for (int i = 0; i < 128; ++i) song.orders[i] = static_cast<std::uint8_t>(i < 20 ? 0x30 : 0);
  Load(ComposeModule(song));
  EXPECT_EQ(Module.SampleCount, 31);
}

TEST_F(Loader, FifteenSampleLayout) {
  ModuleSpec song;
  song.thirtyOneSamples = false;
  song.title = "fifteen";
  song.samples = {Sample("a", 4), Sample("b", 6)};
  song.songLength = 3;  // a control character among the tested bytes
  song.orders[0] = 0;
  song.orders[1] = 1;
  song.patterns.resize(2);
  song.patterns[1].rows[63][3] = Cell{2, 0x1AC, 0x0F, 0x06};
  ASSERT_TRUE(Load(ComposeModule(song)));
  EXPECT_EQ(Module.SampleCount, 15);
  EXPECT_EQ(Module.SongLength, 3);
  EXPECT_EQ(Module.HighestPattern, 1);
  // Row 63, channel 3 is the last cell of the pattern, at offset 1020 of 1024, so a pattern read
  // short or from the wrong place shows up here.
  EXPECT_EQ(machine.memory.Read16(Module.PatternSegments[1], 16 * 63 + 12), 0x01AC);
  EXPECT_EQ(SampleByte(2, 5), 0x80 - 59);
  EXPECT_EQ(Row(5).substr(0, 22), std::string(22, ' '));  // 15 names fill rows 3 to 7
  EXPECT_EQ(Row(3).substr(0, 1), "a");
  EXPECT_EQ(Row(3).substr(26, 1), "b");
}

TEST_F(Loader, ShortFileFallsBackOnTheBufferZeros) {
  // 480 bytes: the name test sees ten 'A's and twelve zero bytes.
  const std::vector<std::uint8_t> bytes(480, 'A');
  Load(bytes);
  EXPECT_EQ(Module.SampleCount, 31);
}

TEST_F(Loader, ASignatureCutShortByTheFileEndIsNoSignature) {
  // After a file with "M.K.", one that ends after "M.K": the byte the file
  // does not hold must not be taken from the earlier file.
  std::vector<std::uint8_t> bytes(1084, 0);
  // Offset 471 is the second byte of sample 16's name: 20 for the title, 15 headers of 30 bytes,
  // plus 1. It makes the name fail, leaving the signature as the only reason for 31 samples.
  bytes[471] = 0x81;
  bytes[1080] = 'M';
  bytes[1081] = '.';
  bytes[1082] = 'K';
  bytes[1083] = '.';
  Load(bytes);
  EXPECT_EQ(Module.SampleCount, 31);
  dos::Close(Program.ModuleHandle);
  bytes.pop_back();
  // There is no ResetModule between the two loads, unlike in the tempo test, so whatever the first
  // one left behind is still there for the second.
  Load(bytes);
  EXPECT_EQ(Module.SampleCount, 15);
}

TEST_F(Loader, TempoByteSelectsTheStartSpeed) {
  // The index is the tempo byte divided by 20, rounded down: 139 gives 6 and 255 gives 12. A byte
  // below 20 is first replaced by 120, which gives 6 as well.
  const std::pair<int, int> cases[] = {{0, 6}, {19, 6}, {20, 1}, {39, 1}, {120, 6}, {139, 6}, {240, 12}, {255, 12}};
  for (auto [tempo, index] : cases) {
    ResetModule();
    ModuleSpec song;
    song.tempoByte = static_cast<std::uint8_t>(tempo);
    ASSERT_TRUE(Load(ComposeModule(song)));
    EXPECT_EQ(SongPosition.speed, TickTable[index]) << "tempo " << tempo;
    EXPECT_EQ(Module.TempoByte, tempo < 20 ? 120 : tempo);
    dos::Close(Program.ModuleHandle);
  }
}

TEST_F(Loader, OrderEntriesBeyondTheSongLengthStillLoadTheirPatterns) {
  ModuleSpec song;
  song.songLength = 1;
  song.orders[0] = 0;
  song.orders[77] = 3;
  song.samples = {Sample("s", 10)};
  song.patterns.resize(4);
  song.patterns[3].rows[5][1] = Cell{1, 300, 0, 0};
  ASSERT_TRUE(Load(ComposeModule(song)));
  // The highest pattern comes from the whole order table, not just the one entry that plays.
  // Stopping at the song length would take pattern data for the sample.
  EXPECT_EQ(Module.HighestPattern, 3);
  EXPECT_EQ(machine.memory.Read16(Module.PatternSegments[3], 16 * 5 + 4), 0x012C);
  EXPECT_EQ(SampleByte(1, 9), 0x80 - 55);  // the sample data came after all four patterns
}

TEST_F(Loader, OrderEntriesOf128OrMorePlayPatternZero) {
  ModuleSpec song;
  song.songLength = 2;
  song.orders[0] = 1;
  song.orders[1] = 0;
  song.samples = {Sample("s", 4)};
  auto bytes = ComposeModule(song);
  // The order table starts at 952: 20 title bytes, 31 headers of 30, the length and the tempo
  // byte. Counting either patched entry as a pattern number would raise HighestPattern and move
  // the point where sample data is expected.
  bytes[952 + 1] = 0xC8;  // order entry 1 = 200
  bytes[952 + 100] = 0x80;
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Module.OrderTable[1], 0);
  EXPECT_EQ(Module.OrderTable[100], 0);
  EXPECT_EQ(Module.HighestPattern, 1);
  EXPECT_EQ(SampleByte(1, 3), 0x80 - 61);
}

TEST_F(Loader, LengthWordsOf8000hOrMoreKeepTheLongestSampleAndTheFollowingOnes) {
  ModuleSpec song;
  ComposerSample big = Sample("big", 0);
  // 8002h words are 10004h bytes, too many for a 16-bit length. The loader keeps FFFEh and has to
  // skip the remaining 6, otherwise the next sample would begin with BEh instead of 40h.
  for (int i = 0; i < 0x8002 * 2; ++i) big.data.push_back(static_cast<std::int8_t>(i & 0x3F));
  song.samples = {big, Sample("after", 6)};
  ASSERT_TRUE(Load(ComposeModule(song)));
  EXPECT_EQ(Module.SampleHeaders[1].length, 0xFFFE);
  EXPECT_EQ(SampleByte(1, 0xFFFD), 0x80 + (0xFFFD & 0x3F));
  EXPECT_EQ(SampleByte(2, 0), 0x80 - 64);
  EXPECT_EQ(SampleByte(2, 5), 0x80 - 59);
}

TEST_F(Loader, NulBytesPrintAsBlanks) {
  ModuleSpec song;
  std::array<std::uint8_t, 20> title{};
  title[0] = 'A';
  title[5] = 'B';
  song.rawTitle = title;
  std::array<std::uint8_t, 22> name{};
  name[3] = 'x';
  name[21] = 'y';
  song.samples.resize(1);
  song.samples[0].rawName = name;
  ASSERT_TRUE(Load(ComposeModule(song)));
  EXPECT_EQ(Row(2).substr(0, 27), "Titel: A    B              ");
  EXPECT_EQ(Row(3).substr(0, 23), "   x                 y ");
  EXPECT_EQ(Module.SampleHeaders[1].name[0], 0);  // the header keeps its NULs
}

TEST_F(Loader, TruncatedModuleLoadsWithoutMessage) {
  ModuleSpec song;
  song.samples = {Sample("long", 1000)};
  auto bytes = ComposeModule(song);
  bytes.resize(bytes.size() - 600);
  ASSERT_TRUE(Load(bytes));
  // 400 of the 1000 bytes are left, so 399 is the last offset with file data. 399 - 64 is 14Fh,
  // stored as 4Fh and converted to CFh.
  EXPECT_EQ(SampleByte(1, 399), static_cast<std::uint8_t>(static_cast<std::uint8_t>(399 - 64) + 0x80));
  EXPECT_EQ(Screen().find("Fehler"), std::string::npos);
}

TEST_F(Loader, ReadErrorEndsWithTheMessage) {
  // Reading this process's memory at a low address is an I/O error.
  ASSERT_FALSE(LoadFile("/proc/self/mem"));
  // At the cursor, right behind the version line.
  EXPECT_EQ(Screen().find("Version 1.5     Fehler beim lesen des Soundtraker-Musikfiles !!"), 13u * 80 + 26);
}

}  // namespace
