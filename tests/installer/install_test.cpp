// tonvala-install on the real programs: what it shows, what it writes, what
// it refuses, and how a program installed for another rate plays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "host/native/library_folder_block.h"
#include "installer/install_values.h"
#include "composer/mod_composer.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"

namespace {

using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunProgram;

// Seconds one block of BlockSize frames lasts at the default divisor, the tolerance where a time
// can be off by up to a block. The frame rate is 1193180 / divisor / 2, so divisor 27 gives
// 22095.926 Hz.
constexpr double BLOCK_SECONDS = BlockSize / (1193180.0 / DEFAULT_INSTALL_RESERVED / 2);

ProgramRun Install(const std::vector<std::string>& args, const testing_support::RunOptions& options = {}) {
  return RunProgram(TONVALA_INSTALL_EXE, args, options);
}

// Counts newlines, so a result of 1 also shows that a one-line message ends with its newline;
// without it the count would be 0.
long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The mask 07777 keeps setuid, setgid and sticky beside the nine permission bits, so a test can
// see whether those three were dropped. A failed stat is reported without ending the test, and the
// zeroed struct then gives mode 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Names in this one folder, without descending. They are sorted because directory_iterator gives
// no fixed order, and the tests compare the whole list to catch leftover files as well as absent
// ones.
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

// Gives each test a fresh folder, the bytes of the built program and the offset of its install
// block. The block is 56 bytes long: the 8 characters of "Install:" and 48 bytes of values.
// Offsets such as marker + 8 count from the marker's first character.
class Installer : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("install");
    original = ReadFile(TONVALA_EXE);
    marker = original.find("Install:");
    // A fatal failure here keeps the test body from running, so the tests can index from marker
    // without checking it again.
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
  // The newline is part of the text looked for, so a longer number that merely begins with the
  // right digits does not match.
  EXPECT_NE(run.out.find("install block at file offset " + std::to_string(marker) + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("output rate    " + rate + " Hz\n"), std::string::npos) << run.out;
  char step[32];
  // Two 16-bit halves, high one first, each padded to four hex digits; together they read as one
  // 32-bit number.
  std::snprintf(step, sizeof step, "0x%04X%04X", DEFAULT_STEP_HIGH, DEFAULT_STEP_LOW);
  EXPECT_NE(run.out.find(std::string("step constant  ") + step), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("word at 8      " + divisor + " (" + PROGRAM_NAME + ")\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("card           divisor " + divisor + ", plays "), std::string::npos) << run.out;
}

// Where the folder of a copy's modules is recorded: after its marker.
std::size_t ModuleFolderAt(const std::string& program) {
  const std::string marker(host::LIBRARY_FOLDER_MARKER);
  const std::size_t at = program.find(marker);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(program.find(marker, at + 1), std::string::npos) << "the marker occurs once";
  return at + marker.size();
}

// The folder is stored as text ended by a NUL inside a field of fixed size. A NUL as the first
// byte therefore means that no folder is recorded, and the result is empty.
std::string RecordedFolder(const std::string& program) {
  const std::size_t at = ModuleFolderAt(program);
  return program.substr(at, program.find('\0', at) - at);
}

TEST_F(Installer, ACopyChangesOnlyTheBlockAndItsModuleFolderAndTheDefaultsWrittenBackGiveTheOriginal) {
  const ProgramRun first = Install({"--rate=22050", TONVALA_EXE, dir + "/p22"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("installed for 22050 Hz"), std::string::npos) << first.out;
  const std::string changed = ReadFile(dir + "/p22");
  ASSERT_EQ(changed.size(), original.size());
  const std::size_t folderAt = ModuleFolderAt(original);
  // A byte may differ inside the folder field or from marker + 8 up to marker + 55. The eight
  // marker characters themselves must stay equal, or the copy could not be installed again, as is
  // done further down.
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (changed[i] != original[i] && (i < folderAt || i >= folderAt + host::LIBRARY_FOLDER_SIZE)) {
      EXPECT_GE(i, marker + 8) << "byte " << i;
      EXPECT_LT(i, marker + 56) << "byte " << i;
    }
  }
  EXPECT_EQ(RecordedFolder(original), "") << "a program as built looks beside itself";
  EXPECT_EQ(RecordedFolder(changed), std::filesystem::canonical(TONVALA_BINARY_DIR).string());
  // The word at 8 still names the build; the rate and pitch constant are the plan's.
  const auto plan = installer::PlanRate(22050, installer::BuildOf({DEFAULT_INSTALL_RESERVED, 0, 0}));
  ASSERT_TRUE(plan.values);
  EXPECT_EQ(plan.values->divisorWord, DEFAULT_INSTALL_RESERVED);
  // 48 is the 56-byte block without its 8-character marker, so body[0] corresponds to marker + 8
  // in the file.
  std::vector<std::uint8_t> body(48);
  installer::WriteValues(*plan.values, body);
  EXPECT_EQ(changed.compare(marker + 8, 8, reinterpret_cast<const char*>(body.data()), 8), 0);
  EXPECT_EQ(ModeOf(dir + "/p22"), ModeOf(TONVALA_EXE));

  // Installs from the copy rather than the original, which shows that an installed program is
  // itself valid input and that the default rate undoes the change.
  const ProgramRun back = Install({"--rate=" + std::to_string(DEFAULT_OUTPUT_RATE), dir + "/p22", dir + "/back"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  std::string restored = ReadFile(dir + "/back");
  EXPECT_EQ(RecordedFolder(restored), RecordedFolder(changed)) << "a copy of a copy runs with the same modules";
  // The copy rightly keeps its recorded folder, so that field is set back to the original's bytes
  // before the rest is compared.
  restored.replace(folderAt, host::LIBRARY_FOLDER_SIZE, original.substr(folderAt, host::LIBRARY_FOLDER_SIZE));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole programs on a failure.
  EXPECT_TRUE(restored == original);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"back", "p22"}));
}

TEST_F(Installer, WithoutACopyTheProgramIsChangedInPlaceAfterABackup) {
  const std::string program = CopyOfProgram(dir);
  ASSERT_EQ(chmod(program.c_str(), 0750), 0);
  const ProgramRun run = Install({"--rate=11025", program});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadFile(program + ".bak") == original);
  const std::string changed = ReadFile(program);
  // The expected rate comes from the plan, since the value stored need not be the number asked
  // for. What has to agree with 11025 is the card divisor, checked below.
  const auto plan = installer::PlanRate(11025, installer::BuildOf({DEFAULT_INSTALL_RESERVED, 0, 0}));
  ASSERT_TRUE(plan.values);
  // The rate is a 16-bit word at offset 10, low byte first: bytes 0x22 0x56 would read as 0x5622,
  // which is 22050. The casts stop a byte of 0x80 or more from being sign-extended and spoiling
  // the high half.
  EXPECT_EQ(static_cast<unsigned char>(changed[marker + 10]) | static_cast<unsigned char>(changed[marker + 11]) << 8,
            plan.values->outputRate);
  EXPECT_EQ(installer::CardDivisor(plan.values->outputRate), installer::CardDivisor(11025));
  EXPECT_EQ(ModeOf(program), 0750u);
  EXPECT_EQ(ModeOf(program + ".bak"), 0750u);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"player", "player.bak"}));
}

TEST_F(Installer, OnlyARegularFileIsReadAndAFifoIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "/folder");
  for (const std::string& path : {dir + "/fifo", dir + "/folder", std::string("/dev/null")}) {
    // The three ways to name a program: show it, install in place, install to a copy. Each has to
    // refuse the path with the same message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path}, {"--rate=22050", path}, {"--rate=22050", path, dir + "/copy"}}) {
      // A FIFO without a writer would hold a blocking open until the timeout.
      const ProgramRun run = Install(args, {.timeoutSeconds = 20});
      EXPECT_EQ(run.exitCode, 1) << path << run.err;
      EXPECT_EQ(run.err, "tonvala-install: " + path + ": not a plain file: Invalid argument\n");
    }
  }
  // Neither a copy nor a backup has appeared beside the refused paths.
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"fifo", "folder"}));
}

TEST_F(Installer, CopiesGetThePermissionsWithoutSetuidSetgidOrSticky) {
  // The modes are set on a copy, so the built program that other tests read keeps its own.
  const std::string program = CopyOfProgram(dir);
  for (const mode_t mode : {04755u, 02750u, 01755u, 06711u, 0700u}) {
    ASSERT_EQ(chmod(program.c_str(), mode), 0);
    const ProgramRun copy = Install({"--rate=22050", program, dir + "/copy"});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    // For example 06711 must come out as 0711 and 02750 as 0750, while 0700 has nothing to lose
    // and stays the same.
    EXPECT_EQ(ModeOf(dir + "/copy"), mode & 0777) << std::oct << mode;
    // Removed so that each mode is tested on a newly made file, not on one that still has the
    // permissions of the round before.
    std::filesystem::remove(dir + "/copy");
  }
  // In place, both the changed program and its backup lose the setuid bit, so no setuid file is
  // left under either name.
  ASSERT_EQ(chmod(program.c_str(), 04755), 0);
  ASSERT_EQ(Install({"--rate=22050", program}).exitCode, 0);
  EXPECT_EQ(ModeOf(program), 0755u);
  EXPECT_EQ(ModeOf(program + ".bak"), 0755u);
}

TEST_F(Installer, InPlaceThroughALinkTheLinksTargetIsInstalled) {
  std::filesystem::create_directory(dir + "/real");
  const std::string program = CopyOfProgram(dir + "/real");
  // The link's text is relative and is resolved from the link's own folder, so it leads to the
  // copy in real.
  std::filesystem::create_symlink("real/player", dir + "/link");
  const ProgramRun run = Install({"--rate=22050", dir + "/link"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(program + ": installed for 22050 Hz"), std::string::npos) << run.out;
  // The link must survive with its text unchanged. Replacing the path as given would turn the link
  // into a plain file and leave the target as it was. The backup belongs beside the target for the
  // same reason.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link"));
  EXPECT_EQ(std::filesystem::read_symlink(dir + "/link"), "real/player");
  EXPECT_TRUE(ReadFile(program + ".bak") == original);
  EXPECT_FALSE(ReadFile(program) == original);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"link", "real"}));
  EXPECT_EQ(FilesIn(dir + "/real"), (std::vector<std::string>{"player", "player.bak"}));
}

TEST_F(Installer, ASecondInstallInPlaceKeepsTheFirstBackup) {
  const std::string program = CopyOfProgram(dir);
  ASSERT_EQ(Install({"--rate=22050", program}).exitCode, 0);
  const std::string first = ReadFile(program);
  // The program is already changed by now. A fresh backup at this point would overwrite the only
  // copy of the original bytes with the 22050 Hz version.
  const ProgramRun second = Install({"--rate=11025", program});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find(program + ".bak: kept from before"), std::string::npos) << second.out;
  EXPECT_TRUE(ReadFile(program + ".bak") == original) << "the original can always be had back";
  EXPECT_FALSE(ReadFile(program) == first);
  EXPECT_EQ(ReadFile(program).compare(marker + 8, 2, original, marker + 8, 2), 0) << "the word at 8 names the build";
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"player", "player.bak"}));
}

TEST_F(Installer, AWriteThatFailsLeavesTheProgramAsItWas) {
  const std::string program = CopyOfProgram(dir);
  testing_support::RunOptions options;
  // Half the program's size, so a write of the whole file starts but cannot finish.
  options.fileSizeLimit = static_cast<long long>(original.size() / 2);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--rate=22050", program}, {"--rate=22050", program, dir + "/copy"}}) {
    const ProgramRun run = Install(args, options);
    EXPECT_EQ(run.exitCode, 1) << args.size();
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_TRUE(ReadFile(program) == original);
    // The list holds neither a backup, nor a partial copy, nor a temporary file, for the in-place
    // run as well as for the copy.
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
  // One changed letter is enough, because the marker is matched with its exact case.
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
      // The file must be untouched even when the install was to be in place, and the list below
      // shows that no backup was made of a refused program.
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
  // The card divides 596590 (1193180 / 2) by a whole number. For 42614 the quotient is 13.9999,
  // which is cut to 13 and plays 45891.538 Hz; divisor 14 would give 42613.571 Hz, just under the
  // rate asked for. 44100 is within the upper limit and still refused, as its quotient 13.53 is
  // also cut to 13.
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
    // In these tests exit code 2 stands for a request that cannot be met as given, and 1 for
    // trouble with the file itself.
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
  // Among these are a copy named without a rate, a rate without a program, and one path too many.
  // Rates that are empty, not purely digits, negative or far too large are refused as well.
  const std::vector<std::string> cases[] = {
      {},        {"--rate=", p},  {"--rate=22k", p, c}, {"--rate=-5", p, c}, {"--rate=9999999", p, c},
      {"--x", p}, {p, c},         {p, c, dir + "/more"}, {"--rate=22050"},   {"-r", p},
  };
  for (const auto& args : cases) {
    const ProgramRun run = Install(args);
    EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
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
    // sscanf counts the four numbers it converts; the spaces in the format accept any width of
    // column padding.
    ASSERT_EQ(std::sscanf(line.c_str(), "%u Hz %u %u %lf Hz", &common, &rate, &divisor, &plays), 4) << line;
    near.push_back(common);
    EXPECT_NEAR(plays, 1193180.0 / divisor / 2, 0.001) << line;
    // The --rate column is a whole number near the exact rate. For divisor 27 the card plays
    // 22095.926 Hz and the list says 22095: 596590 / 22095 is just over 27, while 596590 / 22096
    // falls just under it and would be cut to 26.
    EXPECT_LT(std::abs(plays - rate), 1.0) << line;
    const auto plan = installer::PlanRate(rate);
    ASSERT_TRUE(plan.values) << line;
    EXPECT_EQ(installer::CardDivisor(plan.values->outputRate), divisor) << line;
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
// 32 * 1600 = 51200 sample bytes, played at 3579545 / 428 = 8363 a second, last 6.1 s. The cut at
// row 48 comes after 5.76 s, so the row ends the tone and not the end of the sample.
constexpr int TONE_CYCLES = 1600;
// Must stay below the 5.76 s at which the tone is cut, so that the pitch is counted on sounding
// frames alone.
constexpr double TONE_MEASURED_SECONDS = 5.0;
composer::ModuleSpec ToneSong() {
  composer::ModuleSpec song;
  song.title = "tone";
  composer::ComposerSample sine;
  sine.name = "sine";
  // One cycle is 32 samples, as i * pi / 16 reaches 2 pi at i = 32. The peak of 100 fits a signed
  // byte.
  for (int i = 0; i < 32 * TONE_CYCLES; ++i) {
    sine.data.push_back(static_cast<std::int8_t>(std::lround(100 * std::sin(i * M_PI / 16))));
  }
  song.samples.push_back(sine);
  song.patterns.resize(1);
  song.patterns[0].rows[0][0] = {1, TONE_PERIOD, 0, 0};
  // Effect C with value 0 sets the channel's volume to zero; the cell names no sample or period,
  // so no new note starts.
  song.patterns[0].rows[CUT_ROW][0] = {0, 0, 0xC, 0};
  return song;
}

// Times are frames divided by the file's own rate, which makes recordings at different rates
// comparable.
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
  // One byte per sample and two channels, so a frame is two bytes.
  const std::size_t frames = wav.data.size() / 2;
  std::vector<int> level(frames);
  std::size_t last = 0, firstRise = 0, lastRise = 0;
  int rises = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    // Samples are unsigned with silence at 128, so a silent frame is 128 + 128 - 256 = 0. Adding
    // both sides finds the tone whichever side the channel plays on.
    level[f] = static_cast<unsigned char>(wav.data[2 * f]) + static_cast<unsigned char>(wav.data[2 * f + 1]) - 256;
    // Stores f + 1, a count of frames rather than an index, so that dividing by the rate gives the
    // time at which the tone has ended.
    if (level[f] != 0) last = f + 1;
    // A rise is a step from below zero to zero or above, which happens once per cycle of the sine.
    // Frame 0 is left out because it has no predecessor.
    if (f > 0 && f < TONE_MEASURED_SECONDS * r.rate && level[f - 1] < 0 && level[f] >= 0) {
      if (rises++ == 0) firstRise = f;
      lastRise = f;
    }
  }
  r.toneSeconds = last / r.rate;
  // Between the first and the last rise lie rises - 1 whole cycles; about 1307 rises in 5 s span
  // 1306 cycles. Measuring between rises leaves out the partial cycles at both ends. It takes at
  // least two rises.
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
  // A row is 6 ticks of 5 / 250 = 0.02 s, so 0.12 s, and the 48 rows before the cut take 5.76 s.
  const double rowSeconds = 5.0 * 6 / 250;
  EXPECT_NEAR(standard.toneSeconds, CUT_ROW * rowSeconds, BLOCK_SECONDS);
  EXPECT_NEAR(slower.toneSeconds, standard.toneSeconds, BLOCK_SECONDS);
  // Half a percent of 261.4 Hz is about 1.3 Hz. The pitch is first held against the period's own
  // frequency, then the two programs against each other, so an error shared by both would still
  // show.
  EXPECT_NEAR(standard.toneHz, 3579545.0 / TONE_PERIOD / 32, 0.005 * standard.toneHz);
  EXPECT_GT(standard.toneSeconds, TONE_MEASURED_SECONDS) << "the sine is longer than the part measured";
  EXPECT_NEAR(slower.toneHz, standard.toneHz, 0.005 * standard.toneHz);
  // The card stops at the end of a block, which lasts longer at the lower rate.
  EXPECT_NEAR(slower.totalSeconds, standard.totalSeconds, BlockSize / 22096.0);
}

// The tempo tonvala-install shows at speed 6, as a fraction.
double ShownTempo(const std::string& program) {
  const ProgramRun run = Install({program});
  const std::size_t at = run.out.find("tempo          ");
  EXPECT_NE(at, std::string::npos) << run.out;
  double percent = 0;
  // A space in the format matches the whole run of padding after the label. The figure is a
  // percentage and is returned as a fraction, so 0.25 % becomes 0.0025.
  EXPECT_EQ(std::sscanf(run.out.c_str() + at, "tempo %lf %% at speed 6", &percent), 1) << run.out;
  return percent / 100;
}

TEST_F(Installer, TheTempoShownIsTheTempoThatPlays) {
  ASSERT_EQ(Install({"--rate=22050", TONVALA_EXE, dir + "/p22"}).exitCode, 0);
  ASSERT_EQ(Install({"--rate=11025", TONVALA_EXE, dir + "/p11"}).exitCode, 0);
  const double rowSeconds = 5.0 * 6 / 250;
  for (const std::string& program : {std::string(TONVALA_EXE), dir + "/p22", dir + "/p11"}) {
    const Recording played = Record(program, dir);
    // The nominal length over the played one, less 1, is positive when the song runs fast: a tone
    // cut after 5.70 s instead of 5.76 s gives 0.0105, or 1.05 % fast.
    const double tempo = CUT_ROW * rowSeconds / played.toneSeconds - 1;
    // One frame of the recording is less than 0.002 % of the tone.
    EXPECT_NEAR(ShownTempo(program), tempo, 0.00005) << program;
  }
}

TEST_F(Installer, ACopyFor22050HzPlaysTheDemoAsLongAsTheDefaultProgram) {
  ASSERT_EQ(Install({"--rate=22050", TONVALA_EXE, dir + "/p22"}).exitCode, 0);
  double seconds[2] = {};
  int n = 0;
  for (const std::string& program : {std::string(TONVALA_EXE), dir + "/p22"}) {
    // Both programs write the same demo.wav, so its length is taken before the next round
    // overwrites it.
    const ProgramRun run = RunProgram(program, {"--wav=" + dir + "/demo.wav", "00000000", testing_support::DemoModulePath()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const testing_support::WavFile wav = testing_support::ReadWav(ReadFile(dir + "/demo.wav"));
    seconds[n++] = wav.data.size() / 2.0 / wav.rate;
  }
  // Lengths are compared in seconds, not frames, since the two files have different rates. Index 0
  // is the default program and 1 the 22050 Hz copy.
  EXPECT_NEAR(seconds[1], seconds[0], 0.1);
}

}  // namespace
