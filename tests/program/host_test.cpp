// The program against the host: signals, files that cannot be written, a
// disk that fills, machines without sound or display.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include <string>
#include <vector>

#include "composer/mod_composer.h"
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
