// The program against the host: signals, files that cannot be written, a
// disk that fills, machines without sound or display.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/options.h"
#include "tests/support/mod_composer.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;

std::string DemoModule() { return std::string(TONVALA_SOURCE_DIR) + "/assets/demo.mod"; }

// The data size a WAV header announces, or -1 when the header is broken.
long long WavDataSize(const std::string& wav) {
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(36, 4, "data") != 0) return -1;
  auto u32 = [&](std::size_t o) {
    return static_cast<unsigned long long>(static_cast<unsigned char>(wav[o])) |
           (static_cast<unsigned long long>(static_cast<unsigned char>(wav[o + 1])) << 8) |
           (static_cast<unsigned long long>(static_cast<unsigned char>(wav[o + 2])) << 16) |
           (static_cast<unsigned long long>(static_cast<unsigned char>(wav[o + 3])) << 24);
  };
  if (u32(4) != u32(40) + 36) return -1;
  return static_cast<long long>(u32(40));
}

// The machine options as the parser takes them: what each stores, and which
// lines it refuses as unknown or as a bad value.
struct OptionCase {
  std::vector<std::string> args;
  std::string error;  // "", "unknown" or "invalid": how the line is refused
  std::function<bool(const host::HostOptions&)> holds;
};

TEST(HostOptions, EachOptionStoresItsValueOrRefusesTheLine) {
  using O = const host::HostOptions&;
  const std::vector<OptionCase> cases = {
      {{"00000000", "SONG"}, "", [](O o) { return o.tail == std::vector<std::string>{"00000000", "SONG"} && o.audio; }},
      {{"--help"}, "", [](O o) { return o.help && o.tail.empty(); }},
      {{"--version"}, "", [](O o) { return o.version; }},
      {{"--help=1"}, "unknown", nullptr},
      {{"--no-such-option"}, "unknown", nullptr},
      {{"--"}, "", [](O o) { return o.tail.empty(); }},
      {{"--", "--help", "x"}, "", [](O o) { return !o.help && o.tail == std::vector<std::string>{"--help", "x"}; }},
      {{"-x", "--help"}, "", [](O o) { return !o.help && o.tail.size() == 2; }},
      {{"--text-dump=a.txt"}, "", [](O o) { return o.textDump == "a.txt"; }},
      {{"--text-dump="}, "invalid", nullptr},
      {{"--text-dump"}, "invalid", nullptr},
      {{"--report=r", "--report=s"}, "", [](O o) { return o.report == "s"; }},
      {{"--wav=o.wav"}, "", [](O o) { return o.wav == "o.wav"; }},
      {{"--screenshot=s.png"}, "", [](O o) { return o.screenshot == "s.png"; }},
      {{"--screenshot-at=2.5:a.png", "--screenshot-at=1:b.png"}, "", [](O o) {
         return o.screenshotsAt == std::vector<std::pair<double, std::string>>{{2.5, "a.png"}, {1, "b.png"}};
       }},
      {{"--screenshot-at=2.5:"}, "invalid", nullptr},
      {{"--screenshot-at=x:a.png"}, "invalid", nullptr},
      {{"--screenshot-at=-1:a.png"}, "invalid", nullptr},
      {{"--time-limit=1.5"}, "", [](O o) { return o.timeLimit == 1.5; }},
      {{"--time-limit=-1"}, "invalid", nullptr},
      {{"--time-limit=1s"}, "invalid", nullptr},
      {{"--real-time", "--no-audio", "--no-window"}, "", [](O o) { return o.realTime && !o.audio && !o.window; }},
      {{"--no-audio=0"}, "unknown", nullptr},
      {{"--desqview"}, "", [](O o) { return o.pc.machine.desqview; }},
      {{"--free-memory=64"}, "", [](O o) { return o.pc.machine.freeMemoryKb == 64; }},
      {{"--free-memory=0x276"}, "", [](O o) { return o.pc.machine.freeMemoryKb == 630; }},
      {{"--free-memory=63"}, "invalid", nullptr},
      {{"--free-memory=631"}, "invalid", nullptr},
      {{"--keys=+@3.5,esc@20", "--keys=a@1"}, "", [](O o) {
         return o.pc.keyboard.script.size() == 3 && o.pc.keyboard.script[1].key == "esc" &&
                o.pc.keyboard.script[2].at == platform::SecondsToTicks(1);
       }},
      {{"--keys=+@"}, "invalid", nullptr},
      {{"--keys=@1"}, "invalid", nullptr},
      {{"--keys=nokey@1"}, "invalid", nullptr},
      {{"--keys=+@1,"}, "invalid", nullptr},
      {{"--no-card", "--no-driver"}, "", [](O o) { return !o.pc.card.present && !o.pc.card.driverPresent; }},
      {{"--card-base=0x288"}, "", [](O o) { return o.pc.card.base == 0x288; }},
      {{"--card-base=0x380"}, "invalid", nullptr},
      {{"--card-irq=15", "--card-dma=7"}, "", [](O o) { return o.pc.card.irq == 15 && o.pc.card.dma == 7; }},
      {{"--card-irq=16"}, "invalid", nullptr},
      {{"--card-dma=4"}, "invalid", nullptr},
      {{"--card-version=7"}, "", [](O o) { return o.pc.card.version == 7; }},
      {{"--card-version=8"}, "invalid", nullptr},
      {{"--card-features=1,2,3,4,0xFF"}, "", [](O o) {
         return o.pc.card.port7F89 == 1 && o.pc.card.portFF8B == 2 && o.pc.card.portFF88 == 3 &&
                o.pc.card.portEF8B == 4 && o.pc.card.portF788 == 0xFF;
       }},
      {{"--card-features=1,2,3,4"}, "invalid", nullptr},
      {{"--card-features=1,2,3,4,256"}, "invalid", nullptr},
      {{"--wav=a", "--bad", "--wav=b"}, "unknown", nullptr},
  };
  for (const OptionCase& c : cases) {
    const host::ParsedOptions parsed = host::ParseHostOptions(c.args);
    const std::string line = testing::PrintToString(c.args);
    if (c.error.empty()) {
      EXPECT_EQ(parsed.error, "") << line;
      EXPECT_TRUE(c.holds(parsed.options)) << line;
    } else {
      const std::string expected = c.error == "unknown" ? "unknown machine option '" : "invalid value in '";
      EXPECT_EQ(parsed.error.rfind(expected, 0), 0u) << line << ": " << parsed.error;
    }
  }
}

// The README's table of machine options names each option with its argument
// exactly as the parser and --help know it, no more and no fewer.
TEST(HostOptions, TheReadmeTableListsEveryOptionAsTheParserKnowsIt) {
  std::ifstream readme(std::string(TONVALA_SOURCE_DIR) + "/README.md");
  std::string line;
  while (std::getline(readme, line) && line != "## Machine options") {
  }
  std::multiset<std::string> listed;
  const std::regex flag("`(--[^`]*)`");
  while (std::getline(readme, line) && line.empty()) {
  }
  for (; line.rfind('|', 0) == 0 && readme; std::getline(readme, line)) {
    const std::string firstCell = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator m(firstCell.begin(), firstCell.end(), flag), end; m != end; ++m) listed.insert((*m)[1]);
  }
  ASSERT_FALSE(listed.empty());
  std::multiset<std::string> known;
  for (const host::MachineOption& option : host::MachineOptions()) {
    std::string text = "--" + std::string(option.name);
    if (!option.argument.empty()) text += "=" + std::string(option.argument);
    known.insert(text);
  }
  EXPECT_EQ(listed, known);
}

TEST(Host, StopSignalsFinishTheRecordingAndExitConventionally) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string dir = testing_support::MakeTempDir("signal");
    RunOptions options;
    options.signal = sig;
    options.signalAfterSeconds = 1.0;
    options.timeoutSeconds = 30;
    const auto run = RunProgram(TONVALA_EXE, {"--real-time", "--no-audio", "--wav=" + dir + "/out.wav", "00000000", DemoModule()},
                                options);
    EXPECT_EQ(run.exitCode, 128 + sig) << sig << " " << run.err;
    const std::string wav = ReadFile(dir + "/out.wav");
    const long long data = WavDataSize(wav);
    EXPECT_EQ(data + 44, static_cast<long long>(wav.size())) << sig;
    EXPECT_GT(data, 2 * 42000 / 2) << sig;  // about a second of stereo sound
  }
}

TEST(Host, AWavThatCannotBeCreatedIsReportedInOneLine) {
  const auto run = RunProgram(TONVALA_EXE, {"--wav=/nonexistent-dir/out.wav", "00000000", DemoModule()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find("cannot write /nonexistent-dir/out.wav"), 9u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(Host, AFullDiskKeepsWhatWasWrittenValid) {
  const std::string dir = testing_support::MakeTempDir("full");
  RunOptions options;
  options.fileSizeLimit = 100000;
  const auto run = RunProgram(TONVALA_EXE, {"--wav=" + dir + "/out.wav", "00000000", DemoModule()}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("cannot write"), std::string::npos);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  const std::string wav = ReadFile(dir + "/out.wav");
  EXPECT_LE(wav.size(), 100000u);
  EXPECT_GT(wav.size(), 90000u);
  EXPECT_EQ(WavDataSize(wav) + 44, static_cast<long long>(wav.size()) & ~1LL);
}

TEST(Host, WithoutSoundOrDisplayTheProgramSaysSoOnceAndPlays) {
  RunOptions options;
  options.environment = {"SDL_AUDIODRIVER=none-here", "SDL_VIDEODRIVER=none-here"};
  const auto run = RunProgram(TONVALA_EXE, {"--real-time", "--time-limit=0.6", "01111000", DemoModule()}, options);
  EXPECT_EQ(run.exitCode, 124);
  EXPECT_EQ(run.err.find("tonvala: no audio device"), 0u) << run.err;
  EXPECT_NE(run.err.find("tonvala: no display for the window"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

TEST(Host, ModuleNamesThatAreNoFilesGiveTheReadError) {
  const std::string dir = testing_support::MakeTempDir("dir");
  const auto run = RunProgram(TONVALA_EXE, {"--text-dump=" + dir + "/dump.txt", "00000000", dir}, dir);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/dump.txt").rfind("Fehler beim lesen des Soundtraker-Musikfiles !!", 0), 0u);
}

}  // namespace
