// The program against the host: signals, files that cannot be written, a
// disk that fills, machines without sound or display.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using testing_support::DemoModulePath;
using testing_support::RunOptions;
using testing_support::RECORD_TEXT_DUMP;
using testing_support::RECORD_WAV;
using testing_support::RunProgram;
using testing_support::RunRecorded;

// Real-time pacing keeps the song going until the signal comes after one second. The program must
// catch it, complete the WAV header and exit by itself with 128 plus the signal number: 130 for
// SIGINT, 143 for SIGTERM, 129 for SIGHUP.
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
  // Position 9 is just past the prefix "tonvala: ", so the message has to follow it directly.
  EXPECT_EQ(run.err.find("cannot write /nonexistent-dir/out.wav"), 9u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(Host, AFullDiskKeepsWhatWasWrittenValid) {
  RunOptions options;
  options.workDir = testing_support::MakeTempDir("full");
  // The size limit plays the full disk: writing fails near 100000 bytes, yet the song plays on to
  // exit code 0 with a single complaint.
  options.fileSizeLimit = 100000;
  const auto r = RunRecorded(TONVALA_EXE, RECORD_WAV, {"00000000", DemoModulePath()}, options);
  EXPECT_EQ(r.run.exitCode, 0) << r.run.err;
  EXPECT_NE(r.run.err.find("cannot write"), std::string::npos);
  EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
  const std::size_t fileSize = 44 + r.wav.data.size();
  EXPECT_LE(fileSize, 100000u);
  EXPECT_GT(fileSize, 90000u);
  EXPECT_TRUE(r.wav.valid);
  // An 8-bit stereo frame takes two bytes and the header counts whole frames only: 99955 bytes of
  // data would be announced as 99954.
  EXPECT_EQ(r.wav.dataSize, r.wav.data.size() & ~std::size_t{1});
}

TEST(Host, WithoutSoundOrDisplayTheProgramSaysSoOnceAndPlays) {
  RunOptions options;
  // SDL has no drivers of this name, so neither sound nor a window can be opened. The two line
  // ends counted below mean that each message appears once.
  options.environment = {"SDL_AUDIODRIVER=none-here", "SDL_VIDEODRIVER=none-here"};
  const auto run = RunProgram(TONVALA_EXE, {"--real-time", "--time-limit=0.6", "01111000", DemoModulePath()}, options);
  EXPECT_EQ(run.exitCode, 124);
  EXPECT_EQ(run.err.find("tonvala: no audio device"), 0u) << run.err;
  EXPECT_NE(run.err.find("tonvala: no display for the window"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

TEST(Host, ModuleNamesThatAreNoFilesGiveTheReadError) {
  const std::string dir = testing_support::MakeTempDir("dir");
  // A directory exists but cannot be read as a module. The error belongs to the program's screen,
  // so it is looked for in the dump, and the exit code stays 0.
  const auto r = RunRecorded(TONVALA_EXE, RECORD_TEXT_DUMP, {"00000000", dir}, {.workDir = dir});
  EXPECT_EQ(r.run.exitCode, 0);
  ASSERT_FALSE(r.dump.empty());
  EXPECT_EQ(r.dump[0].rfind("Fehler beim lesen des Soundtraker-Musikfiles !!", 0), 0u);
}

}  // namespace
