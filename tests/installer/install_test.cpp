// tonvala-install on the real programs: what it shows, what it writes, what
// it refuses, and how a program installed for another rate plays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "installer/install_values.h"
#include "composer/mod_composer.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"

namespace {

using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunProgram;

constexpr double BLOCK_SECONDS = BlockSize / (1193180.0 / DEFAULT_INSTALL_RESERVED / 2);

ProgramRun Install(const std::vector<std::string>& args, const testing_support::RunOptions& options = {}) {
  return RunProgram(TONVALA_INSTALL_EXE, args, options);
}

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A copy of the program under test in a fresh folder, as `name`.
std::string CopyOfProgram(const std::string& dir, const std::string& name = "player") {
  const std::string path = dir + "/" + name;
  std::filesystem::copy_file(TONVALA_EXE, path);
  return path;
}

class Installer : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("install");
    original = ReadFile(TONVALA_EXE);
    marker = original.find("Install:");
    ASSERT_NE(marker, std::string::npos);
  }
  std::string dir, original;
  std::size_t marker = 0;
};

TEST_F(Installer, ShowsWhatTheProgramHasInstalled) {
  const ProgramRun run = Install({TONVALA_EXE});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string rate = std::to_string(DEFAULT_OUTPUT_RATE);
  const std::string divisor = std::to_string(DEFAULT_INSTALL_RESERVED);
  EXPECT_NE(run.out.find("install block at file offset " + std::to_string(marker) + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("output rate    " + rate + " Hz\n"), std::string::npos) << run.out;
  char step[32];
  std::snprintf(step, sizeof step, "0x%04X%04X", DEFAULT_STEP_HIGH, DEFAULT_STEP_LOW);
  EXPECT_NE(run.out.find(std::string("step constant  ") + step), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("word at 8      " + divisor + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("card           divisor " + divisor + ", plays "), std::string::npos) << run.out;
}

TEST_F(Installer, ACopyChangesOnlyTheBlockAndTheDefaultsWrittenBackGiveTheOriginal) {
  const ProgramRun first = Install({"--rate=22050", TONVALA_EXE, dir + "/p22"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("installed for 22050 Hz"), std::string::npos) << first.out;
  const std::string changed = ReadFile(dir + "/p22");
  ASSERT_EQ(changed.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (changed[i] != original[i]) {
      EXPECT_GE(i, marker + 8) << "byte " << i;
      EXPECT_LT(i, marker + 56) << "byte " << i;
    }
  }
  EXPECT_EQ(changed.compare(marker + 8, 8, "\x1b\x00\x22\x56\xa2\x00\x00\x56", 8), 0) << "divisor 27, 22050 Hz, 00A25600h";
  EXPECT_EQ(ModeOf(dir + "/p22"), ModeOf(TONVALA_EXE));

  const ProgramRun back = Install({"--rate=" + std::to_string(DEFAULT_OUTPUT_RATE), dir + "/p22", dir + "/back"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_TRUE(ReadFile(dir + "/back") == original);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"back", "p22"}));
}

TEST_F(Installer, WithoutACopyTheProgramIsChangedInPlaceAfterABackup) {
  const std::string program = CopyOfProgram(dir);
  ASSERT_EQ(chmod(program.c_str(), 0750), 0);
  const ProgramRun run = Install({"--rate=11025", program});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadFile(program + ".bak") == original);
  const std::string changed = ReadFile(program);
  EXPECT_EQ(changed.compare(marker + 10, 2, "\x11\x2b", 2), 0) << "11025 Hz";
  EXPECT_EQ(ModeOf(program), 0750u);
  EXPECT_EQ(ModeOf(program + ".bak"), 0750u);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"player", "player.bak"}));
}

TEST_F(Installer, AWriteThatFailsLeavesTheProgramAsItWas) {
  const std::string program = CopyOfProgram(dir);
  testing_support::RunOptions options;
  options.fileSizeLimit = static_cast<long long>(original.size() / 2);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--rate=22050", program}, {"--rate=22050", program, dir + "/copy"}}) {
    const ProgramRun run = Install(args, options);
    EXPECT_EQ(run.exitCode, 1) << args.size();
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_TRUE(ReadFile(program) == original);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"player"}) << "no new file is left behind";
  }
}

TEST_F(Installer, ADamagedProgramIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  std::string none = original;
  none[marker] = 'i';
  const Case cases[] = {
      {"no marker", none, "not found"},
      {"two markers", original + original.substr(marker, 56), "more than once"},
      {"a block cut off", original.substr(0, marker + 40), "cut off"},
      {"an empty file", "", "not found"},
  };
  for (const Case& c : cases) {
    testing_support::WriteFile(dir + "/damaged", c.bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{dir + "/damaged"}, {"--rate=22050", dir + "/damaged", dir + "/copy"},
          {"--rate=22050", dir + "/damaged"}}) {
      const ProgramRun run = Install(args);
      EXPECT_EQ(run.exitCode, 1) << c.what;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
      EXPECT_EQ(Lines(run.err), 1) << c.what << ": " << run.err;
      EXPECT_TRUE(ReadFile(dir + "/damaged") == c.bytes) << c.what;
      EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"damaged"}) << c.what;
    }
  }
}

TEST_F(Installer, RatesTheCardCannotMakeAreRefusedWithTheRateItWouldPlay) {
  struct Case {
    const char* rate;
    const char* says;
  };
  const Case cases[] = {
      {"44100", "would play 45891.538 Hz"},  // divisor 13, 4 % sharp
      {"40000", "would play 42613.571 Hz"},
      {"42614", "would play 45891.538 Hz"},
      {"48000", "at most 44100 Hz"},
      {"4000", "below 4182 Hz"},
      {"0", "below 4182 Hz"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Install({std::string("--rate=") + c.rate, TONVALA_EXE, dir + "/copy"});
    EXPECT_EQ(run.exitCode, 2) << c.rate;
    EXPECT_EQ(run.out, "") << c.rate;
    EXPECT_EQ(Lines(run.err), 1) << c.rate << ": " << run.err;
    EXPECT_NE(run.err.find(std::string("cannot make ") + c.rate + " Hz"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--rate="), std::string::npos) << "names a rate it makes: " << run.err;
    EXPECT_TRUE(FilesIn(dir).empty()) << c.rate;
  }
}

TEST_F(Installer, CommandLinesItDoesNotUnderstand) {
  const std::string p = TONVALA_EXE, c = dir + "/copy";
  const std::vector<std::string> cases[] = {
      {},        {"--rate=", p},  {"--rate=22k", p, c}, {"--rate=-5", p, c}, {"--rate=9999999", p, c},
      {"--x", p}, {p, c},         {p, c, dir + "/more"}, {"--rate=22050"},   {"-r", p},
  };
  for (const auto& args : cases) {
    const ProgramRun run = Install(args);
    EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("tonvala-install: ", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(FilesIn(dir).empty());
  }
  const ProgramRun help = Install({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: tonvala-install [--rate=HZ] [--list] PROGRAM [COPY]"), std::string::npos);
}

TEST_F(Installer, TheListedRatesInstallAtTheirDivisor) {
  const ProgramRun run = Install({"--list"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "near      --rate  divisor  card plays");
  std::vector<unsigned> near;
  int listed = 0;
  while (std::getline(lines, line)) {
    unsigned common = 0, rate = 0, divisor = 0;
    double plays = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%u Hz %u %u %lf Hz", &common, &rate, &divisor, &plays), 4) << line;
    near.push_back(common);
    EXPECT_NEAR(plays, 1193180.0 / divisor / 2, 0.001) << line;
    EXPECT_LT(std::abs(plays - rate), 1.0) << line;
    const auto plan = installer::PlanRate(rate);
    ASSERT_TRUE(plan.values) << line;
    EXPECT_EQ(plan.values->divisorWord, divisor) << line;
    ++listed;
  }
  EXPECT_GE(listed, 8);
  for (unsigned common : {11025u, 22050u, 33075u, 44100u}) {
    EXPECT_NE(std::find(near.begin(), near.end(), common), near.end()) << common;
  }
  EXPECT_NE(run.out.find("22095       27  22095.926 Hz"), std::string::npos) << run.out;
}

// A long sine on the first channel from row 0 (6.1 s, longer than the song plays it),
// cut to silence at row CUT_ROW; the song ends after one pattern.
// No loop: the turns of a swinging loop would shorten its cycle by a part of
// a step, which is larger at a lower rate.
constexpr int CUT_ROW = 48;
constexpr std::uint16_t TONE_PERIOD = 428;  // C-2: 3579545 / 428 / 32 = 261.4 Hz
constexpr int TONE_CYCLES = 1600;
constexpr double TONE_MEASURED_SECONDS = 5.0;
composer::ModuleSpec ToneSong() {
  composer::ModuleSpec song;
  song.title = "tone";
  composer::ComposerSample sine;
  sine.name = "sine";
  for (int i = 0; i < 32 * TONE_CYCLES; ++i) {
    sine.data.push_back(static_cast<std::int8_t>(std::lround(100 * std::sin(i * M_PI / 16))));
  }
  song.samples.push_back(sine);
  song.patterns.resize(1);
  song.patterns[0].rows[0][0] = {1, TONE_PERIOD, 0, 0};
  song.patterns[0].rows[CUT_ROW][0] = {0, 0, 0xC, 0};
  return song;
}

struct Recording {
  double rate = 0;
  double toneSeconds = 0;   // until the last frame that is not silence
  double toneHz = 0;        // from the rising crossings of the zero line while the sine plays
  double totalSeconds = 0;
};

Recording Record(const std::string& program, const std::string& dir) {
  composer::WriteModuleFile(dir + "/TONE.MOD", composer::ComposeModule(ToneSong()));
  const ProgramRun run = RunProgram(program, {"--wav=" + dir + "/tone.wav", "00000000", "TONE"}, {.workDir = dir});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const testing_support::WavFile wav = testing_support::ReadWav(ReadFile(dir + "/tone.wav"));
  EXPECT_EQ(wav.channels, 2);
  Recording r;
  r.rate = wav.rate;
  const std::size_t frames = wav.data.size() / 2;
  std::vector<int> level(frames);
  std::size_t last = 0, firstRise = 0, lastRise = 0;
  int rises = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    level[f] = static_cast<unsigned char>(wav.data[2 * f]) + static_cast<unsigned char>(wav.data[2 * f + 1]) - 256;
    if (level[f] != 0) last = f + 1;
    if (f > 0 && f < TONE_MEASURED_SECONDS * r.rate && level[f - 1] < 0 && level[f] >= 0) {
      if (rises++ == 0) firstRise = f;
      lastRise = f;
    }
  }
  r.toneSeconds = last / r.rate;
  r.toneHz = (rises - 1) / ((lastRise - firstRise) / r.rate);
  r.totalSeconds = frames / r.rate;
  return r;
}

TEST_F(Installer, ACopyFor22050HzPlaysAtTheSamePitchAndTempo) {
  ASSERT_EQ(Install({"--rate=22050", TONVALA_EXE, dir + "/p22"}).exitCode, 0);
  const Recording standard = Record(TONVALA_EXE, dir);
  const Recording slower = Record(dir + "/p22", dir);
  EXPECT_EQ(standard.rate, std::lround(1193180.0 / DEFAULT_INSTALL_RESERVED / 2));
  EXPECT_EQ(slower.rate, 22096) << "1193180 / 27 / 2, rounded";
  const double rowSeconds = 5.0 * 6 / 250;
  EXPECT_NEAR(standard.toneSeconds, CUT_ROW * rowSeconds, BLOCK_SECONDS);
  EXPECT_NEAR(slower.toneSeconds, standard.toneSeconds, BLOCK_SECONDS);
  EXPECT_NEAR(standard.toneHz, 3579545.0 / TONE_PERIOD / 32, 0.005 * standard.toneHz);
  EXPECT_GT(standard.toneSeconds, TONE_MEASURED_SECONDS) << "the sine is longer than the part measured";
  EXPECT_NEAR(slower.toneHz, standard.toneHz, 0.005 * standard.toneHz);
  // The card stops at the end of a block, which lasts longer at the lower rate.
  EXPECT_NEAR(slower.totalSeconds, standard.totalSeconds, BlockSize / 22096.0);
}

}  // namespace
