// The real program, started the way a user starts it: command tail, the
// module name and its ".MOD" completion, the banner, the failure messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::ReportValue;
using testing_support::RECORD_REPORT;
using testing_support::RECORD_TEXT_DUMP;
using testing_support::RecordedRun;
using testing_support::RunProgram;
using testing_support::RunRecorded;
using testing_support::WriteFile;

const std::string READ_ERROR = "Fehler beim lesen des Soundtraker-Musikfiles !!";

// An empty 31-sample module: blank title, no samples, one empty pattern.
std::string EmptyModule(const std::string& title = "") {
  std::string bytes(1084 + 1024, '\0');
  bytes.replace(0, title.size(), title);
  bytes[950] = 1;  // song length
  return bytes;
}

RecordedRun Start(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "--time-limit=2");
  return RunRecorded(TONVALA_EXE, RECORD_TEXT_DUMP | RECORD_REPORT, args, {.workDir = dir});
}

TEST(Startup, WithoutArgumentsTheReadErrorStandsAtTheTopLeft) {
  const std::string dir = testing_support::MakeTempDir("noargs");
  const RecordedRun r = Start(dir, {});
  EXPECT_EQ(r.run.exitCode, 0);
  ASSERT_EQ(r.dump.size(), 25u);
  EXPECT_EQ(r.dump[0].substr(0, READ_ERROR.size()), READ_ERROR);
  EXPECT_EQ(r.dump[0].size(), 80u);
  EXPECT_EQ(ReportValue(r.report, "video_mode"), "3");
}

TEST(Startup, ModuleThatCannotBeOpenedEndsWithTheReadError) {
  const std::string dir = testing_support::MakeTempDir("missing");
  for (const char* options : {"00000000", "00001000"}) {
    const RecordedRun r = Start(dir, {options, "NOSUCH"});
    EXPECT_EQ(r.run.exitCode, 0) << options;
    ASSERT_FALSE(r.dump.empty());
    // Before the screen is set up the message takes the text path, even
    // when the graphic screen is asked for, and the mode stays as it was.
    EXPECT_EQ(r.dump[0].substr(0, READ_ERROR.size()), READ_ERROR) << options;
    EXPECT_EQ(ReportValue(r.report, "video_mode"), "3") << options;
  }
}

TEST(Startup, NameCompletionFindsTheModule) {
  struct Case {
    const char* typed;
    const char* onDisk;
  };
  const Case cases[] = {
      {"SONG", "SONG.MOD"},
      {"SONG.XM", "SONG.XM.MOD"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLM.MOD"},  // 13 characters are kept
      {"LONGNAME", "LONGNAME"},                   // opened as typed, no completion
      {"lower", "LOWER.MOD"},                      // DOS names ignore letter case
  };
  for (const Case& c : cases) {
    const std::string dir = testing_support::MakeTempDir("names");
    WriteFile(dir + "/" + c.onDisk, EmptyModule("found it"));
    const RecordedRun r = Start(dir, {"00000000", c.typed});
    ASSERT_GE(r.dump.size(), 3u) << c.typed;
    EXPECT_EQ(r.dump[2].substr(0, 15), "Titel: found it") << c.typed;
  }
}

TEST(Startup, TheBannerStandsOnTheTextScreen) {
  const std::string dir = testing_support::MakeTempDir("banner");
  WriteFile(dir + "/SONG.MOD", EmptyModule());
  const RecordedRun r = Start(dir, {"00000000", "SONG"});
  ASSERT_GE(r.dump.size(), 2u);
  EXPECT_EQ(r.dump[0].rfind("│ Tonvala", 0), 0u) << r.dump[0];
  // 79 characters in the frame, the notice ending in column 76.
  EXPECT_EQ(r.dump[0].substr(r.dump[0].size() - 6), "m │ ") << r.dump[0];
  EXPECT_EQ(r.dump[1].rfind("└─", 0), 0u);
  EXPECT_NE(r.dump[1].find("─┘"), std::string::npos);
}

TEST(Startup, DesqviewGetsTheTimeSlicesOfTheWaitingProgram) {
  const std::string dir = testing_support::MakeTempDir("dv");
  WriteFile(dir + "/SONG.MOD", EmptyModule());
  // The song plays on until the time limit; the wait loop idles meanwhile.
  const RecordedRun plain = Start(dir, {"00000000", "SONG"});
  EXPECT_EQ(ReportValue(plain.report, "desqview_time_slices"), "0");
  const RecordedRun dv = Start(dir, {"--desqview", "00000000", "SONG"});
  EXPECT_NE(ReportValue(dv.report, "desqview_time_slices"), "0");
}

TEST(Startup, UnknownMachineOptionIsAUsageError) {
  const auto r = RunProgram(TONVALA_EXE, {"--no-such-option", "00000000", "SONG"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--no-such-option"), std::string::npos);
}

TEST(Executable, TheInstallBlockStandsOnceWithItsDefaults) {
  const std::string exe = ReadFile(TONVALA_EXE);
  const std::string marker = std::string("Install") + ":";
  const auto at = exe.find(marker);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(exe.find(marker, at + 1), std::string::npos);
  auto word = [&](std::size_t off) {
    return static_cast<unsigned>(static_cast<unsigned char>(exe[at + off]) |
                                 (static_cast<unsigned char>(exe[at + off + 1]) << 8));
  };
  const bool small = TONVALA_SMALL;
  EXPECT_EQ(word(8), small ? 0x12u : 0x0Eu);
  EXPECT_EQ(word(10), small ? 33125u : 42607u);
  EXPECT_EQ(word(12), small ? 0x006Cu : 0x0054u);
  EXPECT_EQ(word(14), small ? 0x1000u : 0x0300u);
  EXPECT_EQ(exe.substr(at + 16, 3), std::string("\x01\x20\x00", 3));
  EXPECT_EQ(exe.substr(at + 19, 15), std::string("c:\\command.com\0", 15));
  EXPECT_EQ(exe.substr(at + 34, 22), std::string(22, '\0'));
}

}  // namespace

namespace {

TEST(Startup, AFailureWhileLoadingLeavesTheGraphicScreenOn) {
  const std::string dir = testing_support::MakeTempDir("graphicfail");
  // A module that claims more sample data than 150 KB of free memory hold.
  std::string bytes = EmptyModule("too big");
  for (int s = 0; s < 4; ++s) {
    bytes[20 + 30 * s + 22] = static_cast<char>(0x75);  // 0x7530 words = 60000 bytes
    bytes[20 + 30 * s + 23] = static_cast<char>(0x30);
  }
  bytes += std::string(4 * 60000, '\0');
  WriteFile(dir + "/BIG.MOD", bytes);
  const auto r = RunRecorded(TONVALA_EXE, RECORD_REPORT, {"--free-memory=150", "00001000", "BIG"}, {.workDir = dir});
  EXPECT_EQ(r.run.exitCode, 0);
  EXPECT_EQ(ReportValue(r.report, "video_mode"), "18");
}

}  // namespace
