// Lists of modules as scripts use them: a list that writes files only runs
// its modules in processes of their own, several at once, each file as a
// single run makes it; every host line names its module; a directory leaves
// out files that plainly hold no module; and the cases in which a module's
// run ends with a line and no file.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "composer/mod_composer.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

using composer::Cell;
using composer::ModuleSpec;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunProgram;

const std::string PROGRAM = TONVALA_SMALL ? "tonvala-s" : "tonvala";

enum class Ending { ENDS, REPEATS };

// One pattern of `rows` rows, notes from `seed`; the last row ends the song
// (D) or goes back to its start (B).
ModuleSpec ShortSong(int seed, int rows, Ending ending = Ending::ENDS) {
  ModuleSpec song;
  song.title = "batch " + std::to_string(seed);
  for (int s = 0; s < 2; ++s) {
    composer::ComposerSample sample;
    sample.name = "wave" + std::to_string(s);
    for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<std::int8_t>((i * (s + seed + 1)) % 128 - 64));
    sample.repeatLengthWords = 32;
    song.samples.push_back(sample);
  }
  song.patterns.resize(1);
  auto& pattern = song.patterns[0].rows;
  for (int r = 0; r < rows; r += 4) {
    pattern[static_cast<std::size_t>(r)][static_cast<std::size_t>(r / 4 % 4)] =
        Cell{static_cast<std::uint8_t>(1 + r / 4 % 2), static_cast<std::uint16_t>(200 + 13 * seed + 9 * r), 0, 0};
  }
  pattern[static_cast<std::size_t>(rows - 1)][3].effect = ending == Ending::ENDS ? 0x0D : 0x0B;
  return song;
}

void WriteSong(const std::string& path, const ModuleSpec& song) {
  composer::WriteModuleFile(path, composer::ComposeModule(song));
}

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Each of the program's host lines with the module's name after the program's.
std::string NamedLines(const std::string& lines, const std::string& module) {
  std::string named;
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t end = lines.find('\n', start);
    std::string line = lines.substr(start, end - start + 1);
    const std::string prefix = PROGRAM + ": ";
    if (line.rfind(prefix + module + ": ", 0) != 0) line.insert(prefix.size(), module + ": ");
    named += line;
    start = end + 1;
  }
  return named;
}

const std::vector<std::string> OUTPUTS = {"wav", "txt", "report"};

// Six modules, one of them repeating and one the program cannot read: with
// one job or eight, each file is byte for byte the module's single run, the
// screens follow in list order, and the host's lines name their modules.
TEST(Batch, EachFileIsTheSingleRunsWithOneJobOrEight) {
  const std::string dir = testing_support::MakeTempDir("batch");
  std::vector<std::string> modules;
  for (int i = 0; i < 5; ++i) {
    modules.push_back("M" + std::to_string(i) + ".MOD");
    WriteSong(dir + "/" + modules.back(), ShortSong(i, 8 + 4 * i, i == 2 ? Ending::REPEATS : Ending::ENDS));
  }
  modules.insert(modules.begin() + 3, "NOSUCH");
  std::string singlesOut, singlesErr;
  for (const std::string& module : modules) {
    const std::string stem = std::filesystem::path(module).stem().string();
    const ProgramRun single = RunProgram(TONVALA_EXE,
                                         {"--wav=" + stem + ".wav", "--text-dump=" + stem + ".txt",
                                          "--report=" + stem + ".report", "00000000", module},
                                         {.workDir = dir});
    ASSERT_EQ(single.exitCode, 0) << module << single.err;
    singlesOut += single.out;
    singlesErr += NamedLines(single.err, module);
  }
  EXPECT_NE(singlesErr.find(PROGRAM + ": M2.MOD: the song repeats from position 00 row 00"), std::string::npos)
      << singlesErr;
  EXPECT_NE(singlesErr.find(PROGRAM + ": NOSUCH: the program could not read this module\n"), std::string::npos)
      << singlesErr;
  EXPECT_NE(singlesOut.find("Fehler beim lesen des Soundtraker-Musikfiles !!"), std::string::npos);

  for (const std::string jobs : {"1", "8"}) {
    std::vector<std::string> args = {"--jobs=" + jobs, "--wav=j" + jobs, "--text-dump=j" + jobs,
                                     "--report=j" + jobs, "00000000"};
    args.insert(args.end(), modules.begin(), modules.end());
    const ProgramRun list = RunProgram(TONVALA_EXE, args, {.workDir = dir});
    EXPECT_EQ(list.exitCode, 0) << jobs << list.err;
    for (const std::string& module : modules) {
      const std::string stem = std::filesystem::path(module).stem().string();
      for (const std::string& ext : OUTPUTS) {
        const std::string file = stem + "." + ext;
        EXPECT_EQ(ReadFile(dir + "/j" + jobs + "/" + file), ReadFile(dir + "/" + file)) << jobs << " " << file;
      }
    }
    EXPECT_EQ(list.out, singlesOut) << jobs;
    EXPECT_EQ(list.err, singlesErr + PROGRAM + ": 6 modules: 5 rendered, 1 could not be read, 0 failed to write\n")
        << jobs;
  }
}

// Standard error on a terminal shows how far the batch is on one line,
// which the end takes away; elsewhere there is no such line.
TEST(Batch, ProgressShowsOnlyOnATerminal) {
  const std::string dir = testing_support::MakeTempDir("progress");
  for (const char* name : {"A.MOD", "B.MOD", "C.MOD"}) WriteSong(dir + "/" + name, ShortSong(1, 32));
  const std::vector<std::string> args = {"--jobs=2", "--wav=w", "00000000", "A.MOD", "B.MOD", "C.MOD"};
  testing_support::PtyProgram terminal(TONVALA_EXE, args, 30, 100, {}, dir);
  EXPECT_EQ(terminal.WaitExit(60), 0);
  EXPECT_NE(terminal.output().find(" of 3 done  0:0"), std::string::npos) << terminal.output();
  EXPECT_NE(terminal.output().find("\r\x1b[K" + PROGRAM + ": 3 modules: 3 rendered"), std::string::npos)
      << terminal.output();
  const ProgramRun log = RunProgram(TONVALA_EXE, args, {.workDir = dir});
  EXPECT_EQ(log.exitCode, 0);
  EXPECT_EQ(log.err, PROGRAM + ": 3 modules: 3 rendered, 0 could not be read, 0 failed to write\n");
}

// SIGTERM to the host while three modules render: the first one ends as a
// stopped single run does and keeps its file, the list ends there, and the
// two others, which a list run one by one would not have begun, leave none.
TEST(Batch, AStopSignalEndsItWhereAListEnds) {
  const std::string dir = testing_support::MakeTempDir("batchstop");
  for (const char* name : {"A.MOD", "B.MOD", "C.MOD"}) WriteSong(dir + "/" + name, ShortSong(1, 64, Ending::REPEATS));
  const ProgramRun run =
      RunProgram(TONVALA_EXE, {"--jobs=3", "--loops=60000", "--text-dump=d", "00000000", "A.MOD", "B.MOD", "C.MOD"},
                 {.workDir = dir, .signal = SIGTERM, .signalAfterSeconds = 0.5});
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir + "/d/A.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/d/B.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/d/C.txt"));
  EXPECT_EQ(run.err, PROGRAM + ": 3 modules: 0 rendered, 0 could not be read, 0 failed to write, 1 stopped, 2 not played\n");
}

// At a terminal, Ctrl-Z stops the batch and `fg` takes it on again; Ctrl-C
// then reaches the modules through the host and ends the batch as a list.
TEST(Batch, CtrlZAndCtrlCAtTheTerminalReachEveryModule) {
  const std::string dir = testing_support::MakeTempDir("batchkeys");
  for (const char* name : {"A.MOD", "B.MOD"}) WriteSong(dir + "/" + name, ShortSong(1, 64, Ending::REPEATS));
  testing_support::PtyProgram run(TONVALA_EXE,
                                  {"--jobs=2", "--loops=60000", "--text-dump=d", "00000000", "A.MOD", "B.MOD"}, 30,
                                  100, {}, dir);
  ASSERT_TRUE(run.WaitFor("0 of 2 done", 30)) << run.output();
  run.Type("\x1a");
  ASSERT_TRUE(run.WaitStopped(10));
  run.Continue();
  run.Type("\x03");
  EXPECT_EQ(run.WaitExit(60), 128 + SIGINT) << run.output();
  EXPECT_TRUE(std::filesystem::exists(dir + "/d/A.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/d/B.txt"));
  EXPECT_NE(run.output().find(": 2 modules: 0 rendered, 0 could not be read, 0 failed to write, 1 stopped, 1 not played"),
            std::string::npos)
      << run.output();
}

// --course on a module the program cannot read: one line and status 1.
TEST(SingleModule, CourseOfAModuleThatCannotBeReadIsStatusOne) {
  const std::string dir = testing_support::MakeTempDir("course");
  std::filesystem::create_directories(dir + "/EMPTY");
  for (const std::string module : {"NOSUCH", "EMPTY"}) {
    const ProgramRun run = RunProgram(TONVALA_EXE, {"--course", "00000000", module}, {.workDir = dir});
    EXPECT_EQ(run.exitCode, 1) << module;
    EXPECT_EQ(run.out, "") << module;
    EXPECT_EQ(run.err, PROGRAM + ": " + module + ": the program could not read this module\n") << module;
  }
}

// A run of the program that could not read its module keeps status 0 and
// the German message, and the host names the file in one English line; a
// run without a module name says how to give one.
TEST(SingleModule, AModuleThatCannotBeReadIsNamedInOneLine) {
  struct Case {
    std::vector<std::string> tail;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"00000000", "NOSUCH"}, PROGRAM + ": NOSUCH: the program could not read this module\n"},
      {{}, PROGRAM + ": no module name reached the program; the eight option characters come first: " + PROGRAM +
               " 00000000 SONG.MOD\n"},
      {{"SONG.MOD"}, PROGRAM + ": no module name reached the program; the eight option characters come first: " +
                         PROGRAM + " 00000000 SONG.MOD\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--no-audio", "--no-window"};
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    const ProgramRun run = RunProgram(TONVALA_EXE, args, {.workDir = testing_support::MakeTempDir("unread")});
    EXPECT_EQ(run.exitCode, 0) << c.line;
    EXPECT_NE(run.out.find("Fehler beim lesen des Soundtraker-Musikfiles !!"), std::string::npos) << c.line;
    EXPECT_EQ(run.err, c.line);
  }
}

// A --start at or past where the run would end says so and writes nothing,
// for a song that ends and for one pass of a song that repeats.
TEST(SingleModule, AStartPastTheEndOfTheSongWritesNoFile) {
  const std::string dir = testing_support::MakeTempDir("start");
  WriteSong(dir + "/ENDS.MOD", ShortSong(1, 16));
  WriteSong(dir + "/REPEATS.MOD", ShortSong(2, 16, Ending::REPEATS));
  for (const std::string module : {"ENDS", "REPEATS"}) {
    const ProgramRun past = RunProgram(TONVALA_EXE, {"--start=3", "--wav=past.wav", "00000000", module},
                                       {.workDir = dir});
    EXPECT_EQ(past.exitCode, 1) << module;
    EXPECT_EQ(past.err.rfind(PROGRAM + ": --start=3 is past the end of the song at 0:01.", 0), 0u) << past.err;
    EXPECT_EQ(Lines(past.err), 1u) << past.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/past.wav")) << module;
    const ProgramRun within = RunProgram(TONVALA_EXE, {"--start=1", "--wav=within.wav", "00000000", module},
                                         {.workDir = dir});
    EXPECT_EQ(within.exitCode, 0) << module << within.err;
    EXPECT_GT(ReadFile(dir + "/within.wav").size(), 44u) << module;
  }
}

// The shuffle's seed means nothing without --shuffle.
TEST(SingleModule, ASeedWithoutShuffleIsAUsageError) {
  const ProgramRun run = RunProgram(TONVALA_EXE, {"--seed=7", "00000000", "A.MOD", "B.MOD"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind(PROGRAM + ": --seed is the seed of --shuffle, which is not given\n", 0), 0u) << run.err;
}

// Plain non-modules in a directory are left out, one line each; damaged
// modules the program plays pass; a file named on its own is always played.
TEST(Lists, ADirectoryLeavesOutFilesThatHoldNoModule) {
  const std::string dir = testing_support::MakeTempDir("filter");
  const std::string songs = dir + "/songs";
  std::filesystem::create_directories(songs);
  std::string text;
  while (text.size() < 3000) text += "Nothing but a text, which has a length and no zero byte in it.\n";
  testing_support::WriteFile(songs + "/notes.txt", text);
  std::string picture = "\x89PNG\r\n\x1a\n";
  for (int i = 0; picture.size() < 2000; ++i) picture += static_cast<char>(0x80 + (i * 37) % 128);
  testing_support::WriteFile(songs + "/picture.png", picture);
  testing_support::WriteFile(songs + "/empty", "");
  testing_support::WriteFile(songs + "/short", "M.K.");

  std::vector<std::uint8_t> cut = composer::ComposeModule(ShortSong(1, 16));
  cut.resize(1084 + 300);
  composer::WriteModuleFile(songs + "/cut.mod", cut);
  ModuleSpec fifteen = ShortSong(2, 16);
  fifteen.thirtyOneSamples = false;
  WriteSong(songs + "/fifteen.mod", fifteen);
  ModuleSpec badOrders = ShortSong(3, 16);
  badOrders.orders[5] = 200;
  badOrders.signature = "XXXX";
  WriteSong(songs + "/orders.mod", badOrders);
  ModuleSpec loud = ShortSong(4, 16);
  loud.samples[0].volume = 90;
  WriteSong(songs + "/loud.mod", loud);

  const ProgramRun list = RunProgram(TONVALA_EXE, {"--text-dump=d", "00000000", songs}, {.workDir = dir});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  for (const char* module : {"cut", "fifteen", "orders", "loud"}) {
    EXPECT_TRUE(std::filesystem::exists(dir + "/d/" + std::string(module) + ".txt")) << module;
  }
  const std::vector<std::pair<std::string, std::string>> leftOut = {{"empty", "an empty file"},
                                                                    {"notes.txt", "its header holds no song"},
                                                                    {"picture.png", "its header holds no song"},
                                                                    {"short", "too short for a module's header"}};
  for (const auto& [file, reason] : leftOut) {
    EXPECT_NE(list.err.find(PROGRAM + ": " + songs + "/" + file + ": left out, no module (" + reason + ")\n"),
              std::string::npos)
        << list.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/d/" + std::filesystem::path(file).stem().string() + ".txt"));
  }
  EXPECT_NE(list.err.find(": 4 modules: 4 rendered, 0 could not be read, 0 failed to write; 4 files left out as no module\n"),
            std::string::npos)
      << list.err;

  const ProgramRun named = RunProgram(TONVALA_EXE, {"--text-dump=n", "00000000", "songs/notes.txt", "songs/cut.mod"},
                                      {.workDir = dir});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_TRUE(std::filesystem::exists(dir + "/n/notes.txt"));
  EXPECT_EQ(named.err.find("left out"), std::string::npos) << named.err;
}

// A shuffled list played in the terminal shows its seed in the status line
// while it plays, and again in its last line.
TEST(Lists, TheShuffleSeedStaysInSight) {
  const std::string dir = testing_support::MakeTempDir("seed");
  for (const char* name : {"A.MOD", "B.MOD"}) WriteSong(dir + "/" + name, ShortSong(1, 64, Ending::REPEATS));
  testing_support::PtyProgram run(TONVALA_EXE,
                                  {"--shuffle", "--seed=5", "--no-audio", "--no-window", "--time-limit=1", "00000000",
                                   "A.MOD", "B.MOD"},
                                  30, 100, {}, dir);
  EXPECT_EQ(run.WaitExit(60), 124);
  const std::string& out = run.output();
  const std::size_t status = out.find("\x1b[26;1H");
  ASSERT_NE(status, std::string::npos) << out;
  EXPECT_NE(out.find("seed 5", status), std::string::npos) << out;
  EXPECT_NE(out.find(": 2 modules: 2 played, 0 could not be read, 0 failed to write; shuffled with --seed=5"),
            std::string::npos)
      << out;
}

}  // namespace
