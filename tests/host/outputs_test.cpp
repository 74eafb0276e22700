// What a user meets first with real files and ordinary mistakes, through the
// real program: modules whose names the layout test misreads, output files
// that cannot be written, module names that are no files, runs outside a
// terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// Both recordings together let one run be checked for its sound and for its text screen.
constexpr unsigned WAV_AND_DUMP = testing_support::RECORD_WAV | testing_support::RECORD_TEXT_DUMP;

// A short song on sample 1 of a 31-sample file with sixteen named samples;
// sample 16's name is `name16`.
std::vector<std::uint8_t> SongWithSixteenthName(const std::array<std::uint8_t, 22>& name16) {
  ModuleSpec song;
  song.title = "names";
  song.samples.resize(16);
  for (int i = 0; i < 16; ++i) song.samples[i].name = "sample " + std::to_string(i + 1);
  // A sawtooth of 20 steps from -60 to 54, repeated 30 times to fill 600 bytes.
  for (int i = 0; i < 600; ++i) song.samples[0].data.push_back(static_cast<std::int8_t>((i % 20) * 6 - 60));
  // 300 words are the whole 600 bytes, so the sample loops over its full length and a note keeps
  // sounding.
  song.samples[0].repeatLengthWords = 300;
  // In a 31-sample file this name starts at 20 + 15 * 30 = 470, exactly where a 15-sample file
  // keeps its song length. Byte 0 of the name then reads as the length, byte 1 as the byte after
  // it, and bytes 2 and up as order entries.
  song.samples[15].rawName = name16;
  song.patterns.resize(1);
  song.patterns[0].rows[0][0] = Cell{1, composer::NotePeriod("C-2"), 0, 0};
  song.patterns[0].rows[8][1] = Cell{1, composer::NotePeriod("E-2"), 0, 0};
  // Effect D breaks off the pattern at row 16, so the run need not play all 64 rows.
  song.patterns[0].rows[16][0] = Cell{0, 0, 0xD, 0};
  return composer::ComposeModule(song);
}

// The module gets the same short name in each run, found through the working directory, so two
// runs differ only in the module's bytes.
RecordedRun PlayInOwnDir(const std::vector<std::uint8_t>& module, const std::string& tag) {
  const std::string dir = testing_support::MakeTempDir(tag);
  composer::WriteModuleFile(dir + "/m.mod", module);
  return RunRecorded(TONVALA_EXE, WAV_AND_DUMP, {"00000000", "m.mod"}, {.workDir = dir, .timeoutSeconds = 60});
}

// The plain name's run is the reference. Each further run changes a single byte of that name and
// must give the same sound, which shows the name has no say in how the file is read.
TEST(RealModules, ASignedModuleWithOddBytesInSampleSixteensNamePlaysAsWithAPlainName) {
  std::array<std::uint8_t, 22> plain{};
  const std::string text = "Fuer Gruesse";
  // The text fills 12 of the 22 bytes; the rest stay zero from the initializer.
  std::copy(text.begin(), text.end(), plain.begin());
  const RecordedRun reference = PlayInOwnDir(SongWithSixteenthName(plain), "plain");
  ASSERT_EQ(reference.run.exitCode, 0) << reference.run.err;
  ASSERT_TRUE(reference.wav.valid);
  // Without a lower bound, two runs that both stayed silent would compare as equal below.
  ASSERT_GT(reference.wav.data.size(), 10000u);

  struct Odd {
    const char* what;
    std::size_t at;
    std::uint8_t byte;
  };
  // Read as a 15-sample header, 0xE1 at byte 0 would be a song length of 225, above the 128
  // positions a song can have, and 0x09 at byte 4 would be the third order entry, pattern 9.
  for (const Odd& odd : {Odd{"umlaut", 1, 0x81}, Odd{"control byte", 4, 0x09}, Odd{"high byte", 0, 0xE1}}) {
    std::array<std::uint8_t, 22> name = plain;
    name[odd.at] = odd.byte;
    const RecordedRun run = PlayInOwnDir(SongWithSixteenthName(name), "odd");
    EXPECT_EQ(run.run.exitCode, 0) << odd.what;
    EXPECT_TRUE(run.wav.data == reference.wav.data) << odd.what;
    EXPECT_EQ(run.wav.dataSize, reference.wav.dataSize) << odd.what;
    // Stops here if the screen does not have its 25 rows, since the next check indexes row 3.
    ASSERT_EQ(run.dump.size(), 25u) << odd.what;
    EXPECT_EQ(run.dump[3].substr(0, 8), "sample 1") << odd.what;
  }
}

// The rate the program is installed for.
constexpr std::uint32_t INSTALLED_RATE = TONVALA_SMALL ? 33125 : 42607;

// Each case ends without sound for a different reason, yet must leave a valid stereo 8-bit WAV
// with an empty data part and a usable rate.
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
         song.songLength = 0;
         return composer::ComposeModule(song);
       },
       ""},
      {"memory error",
       [] {
         ModuleSpec song;
         // Six samples of 60000 bytes need 360000 bytes together, more than the run is given by
         // --free-memory=300.
         for (int i = 0; i < 6; ++i) song.samples.push_back(ComposerSample{.name = "big", .data = std::vector<std::int8_t>(60000)});
         return composer::ComposeModule(song);
       },
       "Memory allocation error"},
  };
  for (const Case& c : cases) {
    const std::string dir = testing_support::MakeTempDir("silent");
    // With a null module nothing is written, so the name m.mod on the command line leads to no
    // file.
    if (c.module) composer::WriteModuleFile(dir + "/m.mod", c.module());
    const RecordedRun r = RunRecorded(TONVALA_EXE, WAV_AND_DUMP, {"--free-memory=300", "00000000", "m.mod"},
                                      {.workDir = dir, .timeoutSeconds = 60});
    // These errors are told on the program's own screen; the exit code stays 0.
    EXPECT_EQ(r.run.exitCode, 0) << c.what << r.run.err;
    EXPECT_TRUE(r.wav.valid) << c.what;
    EXPECT_TRUE(r.wav.data.empty()) << c.what;
    EXPECT_EQ(r.wav.channels, 2) << c.what;
    EXPECT_EQ(r.wav.bits, 8) << c.what;
    // The card plays at the rate its divisor gives, a little above the installed one.
    EXPECT_GE(r.wav.rate, INSTALLED_RATE) << c.what;
    // At an installed rate of 42607 this accepts 42607 to 42627.
    EXPECT_LE(r.wav.rate, INSTALLED_RATE + 20) << c.what;
    // With no module file the rate must be the installed one exactly, without the tolerance above.
    if (!c.module) EXPECT_EQ(r.wav.rate, INSTALLED_RATE);
    // The rows are joined with nothing between them, so the search does not depend on which row
    // the message stands in.
    const std::string screen = std::accumulate(r.dump.begin(), r.dump.end(), std::string{});
    EXPECT_NE(screen.find(c.line), std::string::npos) << c.what;
  }
}

// Counts line ends, so a last line without a newline is not counted. A result of 1 therefore also
// means that the message was ended properly.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A song that never ends: a run that plays it before looking at its outputs
// never ends either.
std::string EndlessSong(const std::string& dir) {
  ModuleSpec song;
  song.patterns.resize(1);
  // Effect B jumps to the song position in its parameter. Here that is 0, the only position, so
  // the song starts over again and again.
  song.patterns[0].rows[0][0] = Cell{0, 0, 0xB, 0};
  composer::WriteModuleFile(dir + "/endless.mod", composer::ComposeModule(song));
  return dir + "/endless.mod";
}

// Each output option with a file name: "--wav=F" and so on.
const std::vector<std::string> OUTPUT_OPTIONS = {"--wav=",        "--text-dump=",         "--report=",
                                                 "--screenshot=", "--screenshot-at=0.5:",
#ifdef TONVALA_HAVE_FLAC
                                                 "--flac="
#endif
};

// The endless song is what proves the order: if an output were only opened after playing, the run
// would hit the 30 second timeout instead of exiting with 1.
TEST(OutputFiles, AnOutputThatCannotBeCreatedEndsTheRunBeforeItStarts) {
  const std::string dir = testing_support::MakeTempDir("nocreate");
  const std::string song = EndlessSong(dir);
  for (const std::string& option : OUTPUT_OPTIONS) {
    // Two different failures: a parent folder that does not exist, and a path that is itself an
    // existing folder.
    for (const std::string& path : std::vector<std::string>{"/nonexistent-dir/out", dir}) {
      const auto run = RunProgram(TONVALA_EXE, {option + path, "00000000", song}, {.timeoutSeconds = 30});
      EXPECT_FALSE(run.timedOut) << option << path;
      EXPECT_EQ(run.exitCode, 1) << option << path;
      // The whole error text is compared, so a second message or a stray warning fails the test
      // too.
      EXPECT_EQ(run.err, "tonvala: cannot write " + path + ": " +
                             (path == dir ? "Is a directory (a folder takes the files of a list of modules)"
                                          : "No such file or directory") +
                             "\n");
    }
  }
  // Files that were not there before the check are not left behind.
  const auto run = RunProgram(TONVALA_EXE, {"--report=" + dir + "/r.txt", "--wav=/nonexistent-dir/w", "00000000", song},
                              {.timeoutSeconds = 30});
  // The report could be created but the WAV could not, so the report's path has already passed its
  // check when the run is given up.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(testing_support::ReadFile(dir + "/r.txt").empty());
  // An empty file left behind would also read as empty above; only this check tells it from no
  // file.
  EXPECT_NE(access((dir + "/r.txt").c_str(), F_OK), 0);
}

// /dev/full can be opened but fails each write with "no space left", so the output passes the
// check at the start and fails later, while the run is under way or being finished.
TEST(OutputFiles, AWriteThatFailsIsSaidOnceAndTheRunGoesOn) {
  for (const std::string& option : OUTPUT_OPTIONS) {
    const std::string dir = testing_support::MakeTempDir("devfull");
    const RecordedRun r = RunRecorded(TONVALA_EXE, testing_support::RECORD_WAV,
                                      {option + "/dev/full", "--time-limit=1.5", "01111000", testing_support::DemoModulePath()},
                                      {.workDir = dir, .timeoutSeconds = 60});
    // The failed write decides the exit code, not the 124 that a run ended by its time limit gives
    // elsewhere.
    EXPECT_EQ(r.run.exitCode, 1) << option;
    EXPECT_EQ(Lines(r.run.err), 1) << option << r.run.err;
    EXPECT_EQ(r.run.err.rfind("tonvala: cannot write", 0), 0u) << option << r.run.err;
    // The image library's own messages must not reach the user beside the program's one line.
    EXPECT_EQ(r.run.err.find("libpng"), std::string::npos) << r.run.err;
    EXPECT_NE(r.run.err.find("/dev/full"), std::string::npos) << r.run.err;
    // The other files are written in full.
    if (option != "--wav=") {
      EXPECT_TRUE(r.wav.valid) << option;
      // The limit is 1.5 s, so more than 1.4 s of sound shows that the run was not cut off by the
      // failure.
      EXPECT_GT(r.wav.Seconds(), 1.4) << option;
    }
  }
}

TEST(OutputFiles, AnOutputThatIsTheModuleItselfIsRefused) {
  const std::string dir = testing_support::MakeTempDir("self");
  const std::string module = testing_support::ReadFile(testing_support::DemoModulePath());
  testing_support::WriteFile(dir + "/Song.Mod", module);
  ASSERT_EQ(symlink("Song.Mod", (dir + "/link").c_str()), 0);
  // A hard link is the same file under a second name with no link to follow, so comparing resolved
  // paths would not find it.
  ASSERT_EQ(link((dir + "/Song.Mod").c_str(), (dir + "/hard").c_str()), 0);
  struct Case {
    std::string output;
    std::string moduleName;  // as the user types it
  };
  // The output may reach the module by another spelling, a symbolic or a hard link, and the module
  // may be typed in another letter case or without its extension. All pairs mean one file.
  const Case cases[] = {
      {"Song.Mod", "Song.Mod"}, {"./Song.Mod", "Song.Mod"}, {"link", "Song.Mod"},   {"Song.Mod", "link"},
      {"hard", "Song.Mod"},     {"Song.Mod", "song.mod"},  {"Song.Mod", "SONG"},      {dir + "/Song.Mod", "Song.Mod"},
  };
  for (const Case& c : cases) {
    for (const std::string& option : OUTPUT_OPTIONS) {
      const auto run = RunProgram(TONVALA_EXE, {option + c.output, "00000000", c.moduleName},
                                  {.workDir = dir, .timeoutSeconds = 30});
      EXPECT_EQ(run.exitCode, 1) << option << c.output << " " << c.moduleName;
      EXPECT_EQ(run.err, "tonvala: will not write " + c.output + ": it is the module being played\n");
    }
  }
  // Checked after all the refused runs: opening an output for writing even once would have emptied
  // the module.
  EXPECT_TRUE(testing_support::ReadFile(dir + "/Song.Mod") == module);
  // Another file beside it is no reason to refuse.
  const auto run = RunProgram(TONVALA_EXE, {"--report=song.mod", "--time-limit=0.2", "00000000", "Song.Mod"},
                              {.workDir = dir, .timeoutSeconds = 30});
  EXPECT_EQ(run.exitCode, 124) << run.err;
}

// Opening a pipe without a writer blocks and /dev/zero never ends, so the program must find out
// what a name stands for before it reads. The timeout catches a run that hangs.
TEST(ModuleNames, NamesThatAreNoRegularFilesGiveTheReadErrorAtOnce) {
  const std::string dir = testing_support::MakeTempDir("nofile");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo.MOD").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
  for (const std::string& name : {dir + "/fifo", std::string("/dev/zero"), std::string("/dev/tty"), dir + "/folder"}) {
    const RecordedRun r = RunRecorded(TONVALA_EXE, testing_support::RECORD_TEXT_DUMP, {"00000000", name},
                                      {.workDir = testing_support::MakeTempDir("nofile-run"), .timeoutSeconds = 20});
    EXPECT_FALSE(r.run.timedOut) << name;
    EXPECT_EQ(r.run.exitCode, 0) << name;
    ASSERT_FALSE(r.dump.empty()) << name;
    EXPECT_EQ(r.dump[0].rfind("Fehler beim lesen des Soundtraker-Musikfiles !!", 0), 0u) << name;
  }
}

TEST(ModuleNames, EveryPartOfThePathIsFoundInAnyLetterCase) {
  const std::string dir = testing_support::MakeTempDir("case");
  ASSERT_EQ(mkdir((dir + "/Music").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/Music/Old Songs").c_str(), 0700), 0);
  // Mu is also the start of Music, so a folder must match as a whole name. It keeps MU/DEMO at 7
  // characters, short enough to get its extension.
  ASSERT_EQ(mkdir((dir + "/Mu").c_str(), 0700), 0);
  const std::string demo = testing_support::ReadFile(testing_support::DemoModulePath());
  testing_support::WriteFile(dir + "/Music/Old Songs/Demo.Mod", demo);
  testing_support::WriteFile(dir + "/Mu/Demo.Mod", demo);
  // ".MOD" is added to names short enough for it (below 14 characters).
  const std::vector<std::string> names = {"Music/Old Songs/Demo.Mod", "music/old songs/demo.mod", "MU/DEMO",
                                          "./MUSIC/old SONGS/demo.mod", dir + "/MUSIC/OLD SONGS/DEMO.MOD"};
  for (const std::string& name : names) {
    const RecordedRun r = RunRecorded(TONVALA_EXE, testing_support::RECORD_TEXT_DUMP,
                                      {"--time-limit=0.2", "00000000", name}, {.workDir = dir, .timeoutSeconds = 20});
    EXPECT_EQ(r.run.exitCode, 124) << name;
    ASSERT_EQ(r.dump.size(), 25u) << name;
    // The title row proves that the file was found and loaded, which the exit code alone does not.
    EXPECT_EQ(r.dump[2].rfind("Titel: tonvala demo", 0), 0u) << name;
  }
}

TEST(ModuleNames, AHostLineLongerThanTheDosCommandTailIsRefused) {
  // " 00000000 " and the name: 126 characters fit, 127 do not.
  const std::string dir = testing_support::MakeTempDir("tail");
  // The two spaces and eight digits take 10 characters, so 116 gives 126 and 117 gives 127. The
  // --time-limit option is not counted.
  for (const int length : {116, 117}) {
    const std::string name(static_cast<std::size_t>(length), 'x');
    const auto run = RunProgram(TONVALA_EXE, {"--time-limit=0.2", "00000000", name}, {.workDir = dir});
    if (length == 116) {
      EXPECT_EQ(run.exitCode, 0) << run.err;  // the program's own read error
    } else {
      // A refused command line exits with 2, apart from the 1 of an output that cannot be written.
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_NE(run.err.find("127 characters; DOS takes at most 126"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
