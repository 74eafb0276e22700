// The program against the host: signals, files that cannot be written, a
// disk that fills, machines without sound or display.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/options.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::DemoModulePath;
using testing_support::RunOptions;
using testing_support::RECORD_TEXT_DUMP;
using testing_support::RECORD_WAV;
using testing_support::RunProgram;
using testing_support::RunRecorded;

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
      {{"--video=o.mkv", "--video-fps=240"}, "", [](O o) { return o.video == "o.mkv" && o.videoFps == 240 && o.FilesOnly(); }},
      {{"--video=o.MP4"}, "", [](O o) { return o.video == "o.MP4"; }},
      {{"--video="}, "invalid", nullptr},
      {{"--video=o.avi"}, "invalid", nullptr},
      {{"--video=.mkv"}, "invalid", nullptr},
      {{"--video-fps=0"}, "invalid", nullptr},
      {{"--video-fps=241"}, "invalid", nullptr},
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
      {{"--video-size=720p"}, "", [](O o) { return o.videoWidth == 1280 && o.videoHeight == 720; }},
      {{"--video-size=1080p"}, "", [](O o) { return o.videoWidth == 1920 && o.videoHeight == 1080; }},
      {{"--video-size=640x480"}, "", [](O o) { return o.videoWidth == 640 && o.videoHeight == 480; }},
      {{"--video-size=7680x4320"}, "", [](O o) { return o.videoWidth == 7680 && o.videoHeight == 4320; }},
      {{"--video-size=638x480"}, "invalid", nullptr},
      {{"--video-size=641x480"}, "invalid", nullptr},
      {{"--video-size=640x400"}, "invalid", nullptr},
      {{"--video-size=7682x4320"}, "invalid", nullptr},
      {{"--video-size=0640x480"}, "invalid", nullptr},
      {{"--video-size=1080i"}, "invalid", nullptr},
      {{"--video-size=x"}, "invalid", nullptr},
      // Times the machine's clock cannot count.
      {{"--time-limit=1e9"}, "", [](O o) { return o.timeLimit == 1e9; }},
      {{"--time-limit=1.1e9"}, "invalid", nullptr},
      {{"--time-limit=inf"}, "invalid", nullptr},
      {{"--start=nan"}, "invalid", nullptr},
      {{"--start=1e300"}, "invalid", nullptr},
      {{"--keys=+@1e98"}, "invalid", nullptr},
      {{"--screenshot-at=infinity:a.png"}, "invalid", nullptr},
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
      {{"--keys=7@1,x@2,kp+@3,kp-@4"}, "", [](O o) { return o.pc.keyboard.script.size() == 4; }},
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

// The command lines kept from fuzzing the option table (arguments
// separated by NUL bytes) are told apart from good ones without harm, and a
// time the machine cannot count is refused by the real program.
TEST(HostOptions, CommandLinesKeptFromFuzzingAreParsedSafely) {
  const std::string dir = std::string(TONVALA_SOURCE_DIR) + "/tests/fuzz/inputs-fuzz_command_line";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string bytes = testing_support::ReadFile(entry.path().string());
    std::vector<std::string> args(1);
    for (const char c : bytes) {
      if (c == '\0') {
        args.emplace_back();
      } else {
        args.back() += c;
      }
    }
    const host::ParsedOptions parsed = host::ParseHostOptions(args);
    (void)host::CommandTailCharacters(parsed.options.tail);
    const bool finding = entry.path().filename().string().rfind("finding-", 0) == 0;
    if (finding) {
      EXPECT_NE(parsed.error, "") << entry.path();
    }
  }
  const auto run = RunProgram(TONVALA_EXE, {"--keys=+@1e98", "00000000", DemoModulePath()});
  EXPECT_EQ(run.exitCode, 2);
  const std::string first = run.err.substr(0, run.err.find('\n'));
  EXPECT_TRUE(first.ends_with(": invalid value in '--keys=+@1e98'")) << first;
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

// The rows of the README table under `heading`: the cells of each row.
std::vector<std::vector<std::string>> ReadmeTable(const std::string& heading) {
  std::ifstream readme(std::string(TONVALA_SOURCE_DIR) + "/README.md");
  std::string line;
  while (std::getline(readme, line) && line != heading) {
  }
  while (std::getline(readme, line) && line.rfind('|', 0) != 0) {
  }
  std::vector<std::vector<std::string>> rows;
  for (int n = 0; line.rfind('|', 0) == 0 && readme; std::getline(readme, line), ++n) {
    if (n < 2) continue;  // the header and its rule
    std::vector<std::string> cells;
    for (std::size_t at = 1, next; (next = line.find(" |", at)) != std::string::npos; at = next + 2) {
      cells.push_back(line.substr(at + 1, next - at - 1));
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST(HostOptions, HelpFitsEightyColumnsAndListsThePlayingKeysAsTheReadmeDoes) {
  const auto run = RunProgram(TONVALA_EXE, {"--help"});
  EXPECT_EQ(run.exitCode, 0);
  std::istringstream help(run.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(help, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 20u);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  for (const host::MachineOption& option : host::MachineOptions()) {
    EXPECT_NE(run.out.find("  --" + std::string(option.name)), std::string::npos) << option.name;
  }
  // Each key with its action, wherever --help wraps the action's words.
  std::string flowing;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    for (std::string word; words >> word;) flowing += word + " ";
  }
  const auto keys = ReadmeTable("## Keys");
  ASSERT_EQ(keys.size(), host::PlayingKeys().size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const host::PlayingKey& key = host::PlayingKeys()[i];
    ASSERT_EQ(keys[i].size(), 2u);
    EXPECT_EQ(keys[i][0], key.name);
    EXPECT_EQ(keys[i][1], key.action);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind("  " + std::string(key.name) + " ", 0) == 0; }),
              lines.end()) << key.name;
    EXPECT_NE(flowing.find(std::string(key.name) + " " + std::string(key.action) + " "), std::string::npos) << key.name;
  }
  // What --keys takes, said the same way in both.
  EXPECT_NE(run.out.find("a letter or digit"), std::string::npos);
  bool readmeSaysIt = false;
  for (const auto& row : ReadmeTable("## Machine options")) {
    readmeSaysIt = readmeSaysIt || (row[0] == "`--keys=KEY@S,...`" && row[1].find("a letter or digit") != std::string::npos);
  }
  EXPECT_TRUE(readmeSaysIt);
}

TEST(Host, StopSignalsFinishTheRecordingAndExitConventionally) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    RunOptions options;
    options.workDir = testing_support::MakeTempDir("signal");
    options.signal = sig;
    options.signalAfterSeconds = 1.0;
    options.timeoutSeconds = 30;
    const auto r = RunRecorded(TONVALA_EXE, RECORD_WAV, {"--real-time", "--no-audio", "00000000", DemoModulePath()}, options);
    EXPECT_EQ(r.run.exitCode, 128 + sig) << sig << " " << r.run.err;
    EXPECT_TRUE(r.wav.valid) << sig;
    EXPECT_EQ(r.wav.dataSize, r.wav.data.size()) << sig;
    EXPECT_GT(r.wav.dataSize, 2 * 42000 / 2) << sig;  // about a second of stereo sound
  }
}

TEST(Host, AWavThatCannotBeCreatedIsReportedInOneLine) {
  const auto run = RunProgram(TONVALA_EXE, {"--wav=/nonexistent-dir/out.wav", "00000000", DemoModulePath()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find("cannot write /nonexistent-dir/out.wav"), 9u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(Host, AFullDiskKeepsWhatWasWrittenValid) {
  RunOptions options;
  options.workDir = testing_support::MakeTempDir("full");
  options.fileSizeLimit = 100000;
  const auto r = RunRecorded(TONVALA_EXE, RECORD_WAV, {"00000000", DemoModulePath()}, options);
  EXPECT_EQ(r.run.exitCode, 1) << r.run.err;  // the song plays on; the status tells of the failed write
  EXPECT_NE(r.run.err.find("cannot write"), std::string::npos);
  EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
  const std::size_t fileSize = 44 + r.wav.data.size();
  EXPECT_LE(fileSize, 100000u);
  EXPECT_GT(fileSize, 90000u);
  EXPECT_TRUE(r.wav.valid);
  EXPECT_EQ(r.wav.dataSize, r.wav.data.size() & ~std::size_t{1});
}

TEST(Host, WithoutSoundOrDisplayTheProgramSaysSoOnceAndPlays) {
  RunOptions options;
  options.environment = {"SDL_AUDIODRIVER=none-here", "SDL_VIDEODRIVER=none-here"};
  const auto run = RunProgram(TONVALA_EXE, {"--real-time", "--time-limit=0.6", "01111000", DemoModulePath()}, options);
  EXPECT_EQ(run.exitCode, 124);
  EXPECT_EQ(run.err.find("tonvala: no audio device"), 0u) << run.err;
  EXPECT_NE(run.err.find("tonvala: no display for the window"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

TEST(Host, ModuleNamesThatAreNoFilesGiveTheReadError) {
  const std::string dir = testing_support::MakeTempDir("dir");
  const auto r = RunRecorded(TONVALA_EXE, RECORD_TEXT_DUMP, {"00000000", dir}, {.workDir = dir});
  EXPECT_EQ(r.run.exitCode, 0);
  ASSERT_FALSE(r.dump.empty());
  EXPECT_EQ(r.dump[0].rfind("Fehler beim lesen des Soundtraker-Musikfiles !!", 0), 0u);
}

}  // namespace
