// The song's course as the host finds it by watching the player, and what
// the host does with it: a run that only writes files ends after one pass
// of a song that repeats, --loops, --start, and lists of modules.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "composer/mod_composer.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"

namespace {

using composer::Cell;
using composer::ComposerSample;
using composer::ModuleSpec;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::ReportValue;
using testing_support::RunProgram;

constexpr bool SMALL = TONVALA_SMALL;
const std::string PROGRAM = SMALL ? "tonvala-s" : "tonvala";
constexpr std::uint64_t BLOCK = SMALL ? 1536 : 2048;
constexpr std::uint64_t WAV_HEADER = 44;

// Frames of one row at speed index i: five sub-ticks of the tick table's entry.
std::uint64_t RowFrames(unsigned i) {
  const unsigned rate = SMALL ? 33125 : 42607;
  return 5 * ((rate * i / 250) & ~1u);
}

// A note on every channel at the start of each pattern; `patterns` patterns
// played in order, `positions` order entries.
ModuleSpec Song(int patterns, int positions) {
  ModuleSpec song;
  song.title = "course";
  for (int s = 0; s < 4; ++s) {
    ComposerSample sample;
    sample.name = "wave" + std::to_string(s);
    for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<std::int8_t>(((i * (s + 1)) % 64) * 2 - 64));
    sample.repeatLengthWords = 16;
    song.samples.push_back(sample);
  }
  song.songLength = static_cast<std::uint8_t>(positions);
  song.patterns.resize(static_cast<std::size_t>(patterns));
  for (int p = 0; p < patterns; ++p) {
    for (int c = 0; c < 4; ++c) {
      song.patterns[static_cast<std::size_t>(p)].rows[0][static_cast<std::size_t>(c)] =
          Cell{static_cast<std::uint8_t>(c + 1), static_cast<std::uint16_t>(214 + 20 * p + 7 * c), 0, 0};
    }
  }
  for (int p = 0; p < positions; ++p) song.orders[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(p % patterns);
  return song;
}

void Effect(ModuleSpec& song, int pattern, int row, std::uint8_t effect, std::uint8_t param, int channel = 1) {
  Cell& cell = song.patterns[static_cast<std::size_t>(pattern)].rows[static_cast<std::size_t>(row)]
                   [static_cast<std::size_t>(channel)];
  cell.effect = effect;
  cell.param = param;
}

// A fresh directory holding the song as SONG.MOD.
std::string DirWith(const ModuleSpec& song, const std::string& tag) {
  const std::string dir = testing_support::MakeTempDir(tag);
  composer::WriteModuleFile(dir + "/SONG.MOD", composer::ComposeModule(song));
  return dir;
}

ProgramRun Play(const std::string& dir, std::vector<std::string> options, const std::string& module = "SONG") {
  options.push_back("00000000");
  options.push_back(module);
  return RunProgram(TONVALA_EXE, options, {.workDir = dir});
}

// The data bytes of a WAV file.
std::string WavData(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return bytes.size() > WAV_HEADER ? bytes.substr(WAV_HEADER) : std::string();
}

std::uint64_t Number(const std::string& text, const std::string& key) {
  return std::stoull(ReportValue(text, key));
}

struct CourseCase {
  const char* name;
  ModuleSpec song;
  const char* course;      // "ends" or "repeats"
  std::uint64_t pass;      // frames of one pass
  const char* loopPosition;
  const char* loopRow;
  std::uint64_t loopFrame;
};

std::vector<CourseCase> CourseCases() {
  std::vector<CourseCase> cases;
  // Two patterns to the end at the tempo byte's speed (index 6).
  cases.push_back({"ends", Song(2, 2), "ends", 128 * RowFrames(6), "", "", 0});
  {
    // B00 in row 31 of the second position: back to the start for ever.
    ModuleSpec song = Song(2, 2);
    Effect(song, 1, 31, 0x0B, 0x00);
    cases.push_back({"B", song, "repeats", 96 * RowFrames(6), "00", "00", 0});
  }
  {
    // Row 16 of the first pattern sets speed 3; D in row 4 of the second
    // position, B back to the start in row 2 of the third. The start comes
    // back at another speed, so only row 16 repeats a state: the middle of
    // the first pattern.
    ModuleSpec song = Song(3, 3);
    Effect(song, 0, 16, 0x0F, 0x03);
    Effect(song, 1, 4, 0x0D, 0x00);
    Effect(song, 2, 2, 0x0B, 0x00);
    cases.push_back({"D", song, "repeats", 16 * RowFrames(6) + (48 + 5 + 3 + 16) * RowFrames(3), "00", "10",
                     16 * RowFrames(6)});
  }
  {
    // Jumps forward only: B02 in row 10 skips the second position, D in
    // row 20 of the third ends it; no row comes twice and the song ends.
    ModuleSpec song = Song(3, 3);
    Effect(song, 0, 10, 0x0B, 0x02);
    Effect(song, 2, 20, 0x0D, 0x00);
    cases.push_back({"forward", song, "ends", (11 + 21) * RowFrames(6), "", "", 0});
  }
  return cases;
}

TEST(Course, OnePassAndWhereTheSongRepeats) {
  for (const CourseCase& c : CourseCases()) {
    const ProgramRun run = Play(DirWith(c.song, c.name), {"--course"});
    ASSERT_EQ(run.exitCode, 0) << c.name << run.err;
    EXPECT_EQ(ReportValue(run.out, "course"), c.course) << c.name;
    EXPECT_EQ(Number(run.out, "pass_frames"), c.pass) << c.name;
    EXPECT_EQ(ReportValue(run.out, "loop_position"), c.loopPosition) << c.name;
    EXPECT_EQ(ReportValue(run.out, "loop_row"), c.loopRow) << c.name;
    if (*c.loopRow) EXPECT_EQ(Number(run.out, "loop_frames"), c.loopFrame) << c.name;
  }
}

// The frame after the block in which the repeat of pass `passes` begins.
std::uint64_t EndFrame(const CourseCase& c, unsigned passes) {
  const std::uint64_t repeat = c.pass + (passes - 1) * (c.pass - c.loopFrame);
  return (repeat / BLOCK + 1) * BLOCK;
}

class RepeatingSong : public ::testing::Test {
 protected:
  void SetUp() override {
    song_ = CourseCases()[2];
    dir_ = DirWith(song_.song, "repeating");
    const double seconds = 3.0 * static_cast<double>(song_.pass) / (SMALL ? 33125 : 42607) + 1;
    const ProgramRun run = Play(dir_, {"--wav=full.wav", "--time-limit=" + std::to_string(seconds)});
    ASSERT_EQ(run.exitCode, 124) << run.err;
    full_ = WavData(dir_ + "/full.wav");
  }
  CourseCase song_;
  std::string dir_;
  std::string full_;  // far more than three passes
};

TEST_F(RepeatingSong, AFileOnlyRunEndsAfterOnePassAndSaysWhere) {
  const ProgramRun run = Play(dir_, {"--wav=one.wav"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("repeats from position 00 row 10"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--loops=N"), std::string::npos) << run.err;
  const std::string one = WavData(dir_ + "/one.wav");
  EXPECT_EQ(one.size(), 2 * EndFrame(song_, 1));
  EXPECT_EQ(one, full_.substr(0, one.size()));
}

TEST_F(RepeatingSong, LoopsPlaysThatManyPasses) {
  const ProgramRun run = Play(dir_, {"--wav=two.wav", "--loops=2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string two = WavData(dir_ + "/two.wav");
  EXPECT_EQ(two.size(), 2 * EndFrame(song_, 2));
  EXPECT_EQ(two, full_.substr(0, two.size()));
}

TEST_F(RepeatingSong, StartBeginsTheFilesThereAndEndsWhereOnePassEnds) {
  const ProgramRun course = Play(dir_, {"--course"});
  const double rate = std::stod(ReportValue(course.out, "frame_rate"));
  const ProgramRun run = Play(dir_, {"--wav=late.wav", "--start=2.5"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto skipped = static_cast<std::uint64_t>(std::llround(2.5 * rate));
  const std::string late = WavData(dir_ + "/late.wav");
  EXPECT_EQ(late.size(), 2 * (EndFrame(song_, 1) - skipped));
  EXPECT_EQ(late, full_.substr(2 * skipped, late.size()));
}

TEST(Course, ARunWithTimeLimitOrKeysPlaysOnAsBefore) {
  const CourseCase c = CourseCases()[1];
  const std::string dir = DirWith(c.song, "limit");
  const ProgramRun limited = Play(dir, {"--wav=a.wav", "--time-limit=20"});
  EXPECT_EQ(limited.exitCode, 124);
  EXPECT_GT(WavData(dir + "/a.wav").size(), 2 * EndFrame(c, 1));
  const ProgramRun keyed = Play(dir, {"--wav=b.wav", "--keys=esc@20"});
  EXPECT_EQ(keyed.exitCode, 128);
  EXPECT_GT(WavData(dir + "/b.wav").size(), 2 * EndFrame(c, 1));
}

// Three modules in one process: each gets the bytes of its own single run.
TEST(Playlist, EachModuleSoundsAsInASingleRun) {
  const std::string dir = testing_support::MakeTempDir("list");
  const std::vector<ModuleSpec> songs = {Song(2, 2), CourseCases()[2].song, CourseCases()[3].song};
  std::vector<std::string> args = {"--wav=out", "--text-dump=out", "00000000"};
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const std::string name = "M" + std::to_string(i) + ".MOD";
    composer::WriteModuleFile(dir + "/" + name, composer::ComposeModule(songs[i]));
    args.push_back(name);
  }
  const ProgramRun list = RunProgram(TONVALA_EXE, args, {.workDir = dir});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::string singlesOut;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const std::string name = "M" + std::to_string(i);
    const ProgramRun single = Play(dir, {"--wav=" + name + ".wav", "--text-dump=" + name + ".txt"}, name + ".MOD");
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(ReadFile(dir + "/out/" + name + ".wav"), ReadFile(dir + "/" + name + ".wav")) << name;
    EXPECT_EQ(ReadFile(dir + "/out/" + name + ".txt"), ReadFile(dir + "/" + name + ".txt")) << name;
    singlesOut += single.out;
  }
  // Outside a terminal each module's text screen at exit follows the last one's.
  EXPECT_FALSE(singlesOut.empty());
  EXPECT_EQ(list.out, singlesOut);
}

// Each module's files are checked before its run starts, and a write that
// fails ends the list with status 1, said once.
TEST(Playlist, AnOutputThatCannotBeWrittenEndsTheListWithStatusOne) {
  const std::string dir = testing_support::MakeTempDir("listfail");
  for (const char* name : {"A.MOD", "B.MOD"}) {
    testing_support::WriteFile(dir + "/" + name, ReadFile(testing_support::DemoModulePath()));
  }
  const ProgramRun refused =
      RunProgram(TONVALA_EXE, {"--wav=w", "--report=/dev/full", "00000000", "A.MOD", "B.MOD"}, {.workDir = dir});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, PROGRAM +
                             ": --report=/dev/full names one file, but a list of modules writes one file per module: "
                             "name a folder (it takes FOLDER/NAME.report)\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/w/A.wav"));
  EXPECT_TRUE(refused.out.empty()) << refused.out;

  const ProgramRun full = RunProgram(TONVALA_EXE, {"--wav=full", "00000000", "A.MOD", "B.MOD"},
                                     {.workDir = dir, .fileSizeLimit = 100000});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err.rfind("tonvala: A.MOD: cannot write", 0), 0u) << full.err;
  EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 2) << full.err;
  EXPECT_NE(full.err.find("\n" + PROGRAM + ": 2 modules: 0 rendered, 0 could not be read, 1 failed to write, 1 not played\n"),
            std::string::npos) << full.err;
  EXPECT_TRUE(testing_support::ReadWav(ReadFile(dir + "/full/A.wav")).valid);
  EXPECT_FALSE(std::filesystem::exists(dir + "/full/B.wav"));
}

// A directory plays its files in name order, leaving out one that plainly
// holds no module with a line; --seed repeats a shuffle.
TEST(Playlist, ADirectoryWithAnUnplayableModuleAndAShuffle) {
  const std::string dir = testing_support::MakeTempDir("listdir");
  const std::string songs = dir + "/songs";
  testing_support::WriteFile(dir + "/keep", "");
  std::filesystem::create_directories(songs);
  composer::WriteModuleFile(songs + "/A.MOD", composer::ComposeModule(Song(1, 1)));
  testing_support::WriteFile(songs + "/B.MOD", "");  // empty: plainly no module
  composer::WriteModuleFile(songs + "/C.MOD", composer::ComposeModule(Song(2, 1)));
  const ProgramRun list = RunProgram(TONVALA_EXE, {"--text-dump=dumps", "--wav=wavs", "00000000", songs},
                                     {.workDir = dir});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  for (const char* name : {"A", "C"}) {
    EXPECT_FALSE(ReadFile(dir + "/dumps/" + name + ".txt").empty()) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/dumps/B.txt"));
  EXPECT_NE(list.err.find(PROGRAM + ": " + songs + "/B.MOD: left out, no module (an empty file)\n"), std::string::npos)
      << list.err;
  EXPECT_GT(ReadFile(dir + "/wavs/C.wav").size(), WAV_HEADER);

  const ProgramRun first = RunProgram(TONVALA_EXE, {"--course", "--shuffle", "--seed=7", "00000000", songs});
  const ProgramRun again = RunProgram(TONVALA_EXE, {"--course", "--shuffle", "--seed=7", "00000000", songs});
  EXPECT_NE(first.err.find("--seed=7"), std::string::npos) << first.err;
  EXPECT_EQ(first.out, again.out);
  EXPECT_NE(first.out.find("module="), std::string::npos);
}

}  // namespace

namespace {

using testing_support::PtyProgram;

constexpr int TERMINAL_ROWS = 30, TERMINAL_COLUMNS = 100;
constexpr double TERMINAL_RUN_SECONDS = 60;

// Two seconds of SONG played in real time, recorded to `wav`.
std::vector<std::string> TwoSecondsOfSong(const std::string& wav) {
  return {"--wav=" + wav, "--real-time", "--no-audio", "--no-window", "--time-limit=2", "00000000", "SONG"};
}

// In a terminal: Space pauses and resumes without losing or skipping a
// byte, the status line tells the times and the position, and the right
// arrow jumps ten seconds ahead unheard.
TEST(Terminal, PauseLeavesTheRecordingAsIfUnpaused) {
  const std::string dir = DirWith(CourseCases()[1].song, "pause");
  const std::vector<std::string> plain = TwoSecondsOfSong("plain.wav"), paused = TwoSecondsOfSong("paused.wav");
  PtyProgram a(TONVALA_EXE, plain, TERMINAL_ROWS, TERMINAL_COLUMNS, {}, dir);
  EXPECT_EQ(a.WaitExit(TERMINAL_RUN_SECONDS), 124);
  PtyProgram b(TONVALA_EXE, paused, TERMINAL_ROWS, TERMINAL_COLUMNS, {}, dir);
  b.TypeAt(0.5, " ");
  b.TypeAt(1.2, " ");
  EXPECT_EQ(b.WaitExit(TERMINAL_RUN_SECONDS), 124);
  EXPECT_EQ(ReadFile(dir + "/paused.wav"), ReadFile(dir + "/plain.wav"));
  EXPECT_NE(b.output().find("PAUSED"), std::string::npos);
  EXPECT_NE(b.output().find(" / 0:11."), std::string::npos);
  EXPECT_NE(b.output().find(" pass 1  pos 00 row "), std::string::npos);
  EXPECT_NE(b.output().find("Space pause"), std::string::npos);
}

// Ctrl-Z while paused: the run stops and comes back still paused, with its
// screen; the recording is the same as without the pause and the stop.
TEST(Terminal, CtrlZDuringAPauseComesBackPaused) {
  const std::string dir = DirWith(CourseCases()[1].song, "pausestop");
  const std::vector<std::string> plain = TwoSecondsOfSong("plain.wav"), stopped = TwoSecondsOfSong("stopped.wav");
  PtyProgram a(TONVALA_EXE, plain, TERMINAL_ROWS, TERMINAL_COLUMNS, {}, dir);
  EXPECT_EQ(a.WaitExit(TERMINAL_RUN_SECONDS), 124);
  PtyProgram b(TONVALA_EXE, stopped, TERMINAL_ROWS, TERMINAL_COLUMNS, {}, dir);
  b.TypeAt(0.5, " ");
  ASSERT_TRUE(b.WaitFor("PAUSED", 10));
  b.Type("\x1a");
  ASSERT_TRUE(b.WaitStopped(10));
  EXPECT_NE(b.Mode().c_lflag & ICANON, 0u);
  const std::size_t beforeContinue = b.output().size();
  b.Continue();
  ASSERT_TRUE(b.WaitFor("\x1b[?1049h", 10, beforeContinue));
  ASSERT_TRUE(b.WaitFor("PAUSED", 10, beforeContinue));
  EXPECT_EQ(b.WaitExit(1), -1) << "still paused";
  EXPECT_EQ(b.Mode().c_lflag & ICANON, 0u);
  b.Type(" ");
  EXPECT_EQ(b.WaitExit(TERMINAL_RUN_SECONDS), 124);
  EXPECT_EQ(ReadFile(dir + "/stopped.wav"), ReadFile(dir + "/plain.wav"));
}

// "m:ss.s", as the status line writes a time.
std::string ClockOf(double seconds) {
  const long tenths = static_cast<long>(std::floor(seconds * 10));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// The status lines drawn below the screen from `from` on.
std::vector<std::string> StatusLines(const std::string& out, std::size_t from = 0) {
  std::vector<std::string> lines;
  const std::string statusRow = "\x1b[26;1H\x1b[0m";
  for (std::size_t at = out.find(statusRow, from); at != std::string::npos; at = out.find(statusRow, at + 1)) {
    const std::size_t start = at + statusRow.size();
    const std::size_t end = out.find("\x1b[K", start);
    if (end == std::string::npos) break;
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

double Elapsed(const std::string& status) {
  const std::size_t colon = status.find(':');
  return colon == std::string::npos ? -1 : std::stod(status.substr(0, colon)) * 60 + std::stod(status.substr(colon + 1, 4));
}

double Total(const std::string& status) {
  const std::size_t slash = status.find(" / ");
  return slash == std::string::npos ? -1 : Elapsed(status.substr(slash + 3));
}

// Reads the terminal until a status line after `from` satisfies `holds`.
template <typename Holds>
bool WaitForStatus(PtyProgram& program, std::size_t from, Holds holds) {
  for (int i = 0; i < 600; ++i) {
    for (const std::string& line : StatusLines(program.output(), from)) {
      if (holds(line)) return true;
    }
    program.WaitFor("\x01", 0.05);
  }
  return false;
}

// The time in the status line is where the song stands in its course: with
// --loops=N the length is N passes and the pass is counted; a key that moves
// the song moves the time, and it never runs past the length.
TEST(Terminal, TheStatusLineTellsSongTimeAndThePass) {
  const CourseCase c = CourseCases()[1];
  const std::string dir = DirWith(c.song, "songtime");
  const double rate = std::stod(ReportValue(Play(dir, {"--course"}).out, "frame_rate"));
  const double pass = static_cast<double>(c.pass) / rate;
  PtyProgram looped(TONVALA_EXE, {"--no-audio", "--no-window", "--loops=2", "--start=10.5", "00000000", "SONG"},
                    TERMINAL_ROWS, TERMINAL_COLUMNS, {}, dir);
  ASSERT_TRUE(WaitForStatus(looped, 0, [&](const std::string& line) {
    return line.find(" pass 1/2") != std::string::npos && std::abs(Total(line) - 2 * pass) < 0.11;
  })) << looped.output().substr(looped.output().size() - 300);
  ASSERT_TRUE(WaitForStatus(looped, 0, [&](const std::string& line) {
    return line.find(" pass 2/2") != std::string::npos && Elapsed(line) >= pass - 0.1;
  }));
  looped.Type("\x1b");
  EXPECT_EQ(looped.WaitExit(TERMINAL_RUN_SECONDS), 128);
  for (const std::string& line : StatusLines(looped.output())) EXPECT_LE(Elapsed(line), Total(line)) << line;

  // Without --loops: one pass's length, the time within the pass, its number.
  PtyProgram endless(TONVALA_EXE, {"--no-audio", "--no-window", "--start=8", "00000000", "SONG"}, TERMINAL_ROWS,
                     TERMINAL_COLUMNS, {}, dir);
  ASSERT_TRUE(WaitForStatus(endless, 0, [](const std::string& line) { return Elapsed(line) >= 8.1; }));
  const std::size_t beforeMinus = endless.output().size();
  endless.Type("-");
  ASSERT_TRUE(WaitForStatus(endless, beforeMinus, [](const std::string& line) { return Elapsed(line) < 7.0; }))
      << "the previous pattern is earlier in the song";
  const std::size_t beforeAhead = endless.output().size();
  endless.Type("\x1b[C");
  ASSERT_TRUE(WaitForStatus(endless, beforeAhead, [&](const std::string& line) {
    return line.find(" pass 2") != std::string::npos && Elapsed(line) < pass;
  })) << endless.output().substr(endless.output().size() - 300);
  endless.Type("\x1b");
  EXPECT_EQ(endless.WaitExit(TERMINAL_RUN_SECONDS), 128);
  for (const std::string& line : StatusLines(endless.output())) {
    EXPECT_LE(Elapsed(line), Total(line)) << line;
    EXPECT_NE(line.find(" / " + ClockOf(pass)), std::string::npos) << line;
  }
}

TEST(Terminal, TheRightArrowJumpsTenSecondsAheadSilently) {
  const CourseCase c = CourseCases()[1];
  const std::string dir = DirWith(c.song, "seek");
  Play(dir, {"--wav=full.wav", "--time-limit=14"});
  PtyProgram run(TONVALA_EXE, {"--wav=jump.wav", "--real-time", "--no-audio", "--time-limit=13", "00000000", "SONG"},
                 TERMINAL_ROWS, TERMINAL_COLUMNS, {}, dir);
  run.TypeAt(0.3, "\x1b[C");
  EXPECT_EQ(run.WaitExit(TERMINAL_RUN_SECONDS), 124);
  const std::string full = WavData(dir + "/full.wav");
  const std::string jump = WavData(dir + "/jump.wav");
  // About three seconds were heard: the start, then what follows ten seconds on.
  const double rate = std::stod(ReportValue(Play(dir, {"--course"}).out, "frame_rate"));
  EXPECT_NEAR(static_cast<double>(jump.size()) / 2 / rate, 3.0, 0.1);
  const auto skipped = static_cast<std::size_t>(std::llround(10 * rate));
  const std::size_t tail = 2 * BLOCK;
  ASSERT_GT(jump.size(), tail);
  EXPECT_EQ(jump.substr(jump.size() - tail), full.substr(jump.size() - tail + 2 * skipped, tail));
}

}  // namespace

namespace {

// Esc ends the whole list with 128: the second module never plays.
TEST(Playlist, EscEndsTheList) {
  const std::string dir = testing_support::MakeTempDir("listesc");
  composer::WriteModuleFile(dir + "/A.MOD", composer::ComposeModule(Song(2, 2)));
  composer::WriteModuleFile(dir + "/B.MOD", composer::ComposeModule(Song(2, 2)));
  const ProgramRun run = RunProgram(TONVALA_EXE, {"--wav=w", "--keys=esc@1", "00000000", "A.MOD", "B.MOD"},
                                    {.workDir = dir});
  EXPECT_EQ(run.exitCode, 128);
  EXPECT_FALSE(ReadFile(dir + "/w/A.wav").empty());
  EXPECT_FALSE(std::filesystem::exists(dir + "/w/B.wav"));
}

}  // namespace
