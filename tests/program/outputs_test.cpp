// What a user meets first with real files and ordinary mistakes, through the
// real program: modules whose names the layout test misreads, output files
// that cannot be written, module names that are no files, runs outside a
// terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "composer/mod_composer.h"
#include "tests/support/run_program.h"

namespace {

using composer::Cell;
using composer::ComposerSample;
using composer::ModuleSpec;
using testing_support::RecordedRun;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunRecorded;

// Starts the real program on composed modules or on the demo module and judges it from outside: by
// its exit code, its error text, and the WAV, text dump and other files it leaves. In the cases
// here a run that ends by itself gives 0, one cut off by --time-limit gives 124, an output that is
// refused or fails gives 1, and a command line that is too long gives 2. Modules and links are
// made in fresh temporary folders, and where a run has such a folder as its workDir, short names
// like m.mod are looked up there. The timeoutSeconds of a run is the guard of the tests themselves
// and turns a hang into a failure.
constexpr unsigned WAV_AND_DUMP = testing_support::RECORD_WAV | testing_support::RECORD_TEXT_DUMP;

// A short song on sample 1 of a 31-sample file with sixteen named samples;
// sample 16's name is `name16`.
std::vector<std::uint8_t> SongWithSixteenthName(const std::array<std::uint8_t, 22>& name16) {
  ModuleSpec song;
  song.title = "names";
  song.samples.resize(16);
  for (int i = 0; i < 16; ++i) song.samples[i].name = "sample " + std::to_string(i + 1);
  // A sawtooth of 20 bytes from -60 to 54, repeated 30 times; the values stay inside a signed
  // byte.
  for (int i = 0; i < 600; ++i) song.samples[0].data.push_back(static_cast<std::int8_t>((i % 20) * 6 - 60));
  // Counted in words: 300 words are the 600 bytes above, so the whole sample loops and its notes
  // go on sounding.
  song.samples[0].repeatLengthWords = 300;
  // The raw form takes all 22 bytes as they are, so a case can put values here that no plain text
  // would hold.
  song.samples[15].rawName = name16;
  song.patterns.resize(1);
  song.patterns[0].rows[0][0] = Cell{1, composer::NotePeriod("C-2"), 0, 0};
  song.patterns[0].rows[8][1] = Cell{1, composer::NotePeriod("E-2"), 0, 0};
  // A pattern break on row 16 leaves the only pattern after 17 of its 64 rows, which keeps each
  // recording short.
  song.patterns[0].rows[16][0] = Cell{0, 0, 0xD, 0};
  return composer::ComposeModule(song);
}

// Both the reference and the changed module are played under the same relative name with the same
// arguments, so a difference between two recordings can only come from the bytes of the module.
RecordedRun PlayInOwnDir(const std::vector<std::uint8_t>& module, const std::string& tag) {
  const std::string dir = testing_support::MakeTempDir(tag);
  composer::WriteModuleFile(dir + "/m.mod", module);
  return RunRecorded(TONVALA_EXE, WAV_AND_DUMP, {"00000000", "m.mod"}, {.workDir = dir, .timeoutSeconds = 60});
}

// Sample 16's name starts at byte 20 + 15 * 30 = 470 of the file. A module with only 15 samples
// has its song length there, then one more byte, then its order table from 472 on. The odd bytes
// at 1, 4 and 0 of the name therefore fall on fields of the other layout, and the sound must not
// change with them.
TEST(RealModules, ASignedModuleWithOddBytesInSampleSixteensNamePlaysAsWithAPlainName) {
  // The braces fill the array with zeros, so the 12 letters copied below are followed by 10 zero
  // bytes.
  std::array<std::uint8_t, 22> plain{};
  const std::string text = "Fuer Gruesse";
  std::copy(text.begin(), text.end(), plain.begin());
  const RecordedRun reference = PlayInOwnDir(SongWithSixteenthName(plain), "plain");
  ASSERT_EQ(reference.run.exitCode, 0) << reference.run.err;
  ASSERT_TRUE(reference.wav.valid);
  // Without a real amount of sound in the reference, two empty recordings would compare as equal
  // below.
  ASSERT_GT(reference.wav.data.size(), 10000u);

  struct Odd {
    const char* what;
    std::size_t at;
    std::uint8_t byte;
  };
  for (const Odd& odd : {Odd{"umlaut", 1, 0x81}, Odd{"control byte", 4, 0x09}, Odd{"high byte", 0, 0xE1}}) {
    std::array<std::uint8_t, 22> name = plain;
    // One byte differs from the plain name and the rest stays, so a failure points at that byte.
    name[odd.at] = odd.byte;
    const RecordedRun run = PlayInOwnDir(SongWithSixteenthName(name), "odd");
    EXPECT_EQ(run.run.exitCode, 0) << odd.what;
    EXPECT_TRUE(run.wav.data == reference.wav.data) << odd.what;
    EXPECT_EQ(run.wav.dataSize, reference.wav.dataSize) << odd.what;
    // Must stop the test here when it fails, because the next line reads the fourth line of the
    // screen.
    ASSERT_EQ(run.dump.size(), 25u) << odd.what;
    EXPECT_EQ(run.dump[3].substr(0, 8), "sample 1") << odd.what;
  }
}

// The rate the program is installed for.
constexpr std::uint32_t INSTALLED_RATE = TONVALA_SMALL ? 33125 : 42607;

// A WAV needs a rate in its header even when no block was ever played, so these runs end before
// the first sound in three different ways and still have to leave a valid, empty file.
TEST(OutputFiles, AWavOfARunThatPlayedNothingCarriesTheCardsRate) {
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> module;  // null: no module file at all
    const char* line;                                    // what the screen says, or ""
  };
  const Case cases[] = {
      {"missing module", nullptr, "Fehler beim lesen des Soundtraker-Musikfiles !!"},
      {"song length 0",
       [] {
         ModuleSpec song;
         // The module can be read, but it has no position to play.
         song.songLength = 0;
         return composer::ComposeModule(song);
       },
       ""},
      {"memory error",
       [] {
         ModuleSpec song;
         // Six samples of 60000 bytes are 360000 bytes together, more than --free-memory=300
         // leaves for them.
         for (int i = 0; i < 6; ++i) song.samples.push_back(ComposerSample{.name = "big", .data = std::vector<std::int8_t>(60000)});
         return composer::ComposeModule(song);
       },
       "Memory allocation error"},
  };
  for (const Case& c : cases) {
    const std::string dir = testing_support::MakeTempDir("silent");
    // With a null function nothing is written, so the name m.mod on the command line leads to no
    // file.
    if (c.module) composer::WriteModuleFile(dir + "/m.mod", c.module());
    const RecordedRun r = RunRecorded(TONVALA_EXE, WAV_AND_DUMP, {"--free-memory=300", "00000000", "m.mod"},
                                      {.workDir = dir, .timeoutSeconds = 60});
    EXPECT_EQ(r.run.exitCode, 0) << c.what << r.run.err;
    EXPECT_TRUE(r.wav.valid) << c.what;
    EXPECT_TRUE(r.wav.data.empty()) << c.what;
    EXPECT_EQ(r.wav.channels, 2) << c.what;
    EXPECT_EQ(r.wav.bits, 8) << c.what;
    // The card plays at the rate its divisor gives, a little above the installed one.
    EXPECT_GE(r.wav.rate, INSTALLED_RATE) << c.what;
    // The divisor is a whole number: 1193180 / 18 / 2 is about 33144, which is 19 above 33125, and
    // 1193180 / 14 / 2 is about 42614, which is 7 above 42607. A margin of 20 covers both builds.
    EXPECT_LE(r.wav.rate, INSTALLED_RATE + 20) << c.what;
    // With no module the header has to hold the installed rate itself, not the one rounded through
    // a divisor.
    if (!c.module) EXPECT_EQ(r.wav.rate, INSTALLED_RATE);
    // The lines are joined so that the message is found on whichever row it stands.
    const std::string screen = std::accumulate(r.dump.begin(), r.dump.end(), std::string{});
    EXPECT_NE(screen.find(c.line), std::string::npos) << c.what;
  }
}

}  // namespace
