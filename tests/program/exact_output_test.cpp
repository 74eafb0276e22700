// What the whole program plays and shows, against what its parts produce:
// the WAV of a real run holds exactly the blocks of the ring rendering; a
// patched configuration block changes the rate but not the song; a
// screenshot of a real run shows the picture, the numbers and the scopes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>


#include "app/build_config.h"
#include "composer/dense_song.h"
#include "composer/mod_composer.h"
#include "mixer/vector_kernels.h"
#include "tests/player/ring_render.h"
#include "tests/support/picture.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;

const std::string DEMO = testing_support::DemoModulePath();

// The demo played into a WAV by `exe`.
testing_support::RecordedRun RecordDemo(const std::string& exe, const std::string& tag) {
  return testing_support::RunRecorded(exe, testing_support::RECORD_WAV, {"00000000", DEMO},
                                      {.workDir = testing_support::MakeTempDir(tag)});
}

TEST(ExactOutput, TheCardPlaysExactlyTheBlocksOfTheRingRendering) {
  std::string expected;
  {
    ring_render::RingEnvironment env;
    ASSERT_TRUE(ring_render::LoadModuleFile(DEMO));
    const ring_render::Playback play = ring_render::PlaySong(100000);
    ASSERT_TRUE(play.stopRequested);
    for (const auto& block : play.blocks) expected.append(block.begin(), block.end());
  }
  const auto recorded = RecordDemo(TONVALA_EXE, "exact");
  ASSERT_EQ(recorded.run.exitCode, 0);
  const std::string& played = recorded.wav.data;
  // The card stops once the end is found, before the last blocks are heard.
  ASSERT_LE(played.size(), expected.size());
  EXPECT_GE(played.size() + 2 * ring_render::HALF_BYTES, expected.size());
  EXPECT_TRUE(played == expected.substr(0, played.size())) << "the recording parts from the rendering";
}

TEST(ExactOutput, APatchedRateKeepsTheSongsTempo) {
  const std::string dir = testing_support::MakeTempDir("patched");
  std::string exe = ReadFile(TONVALA_EXE);
  const auto at = exe.find(std::string("Install") + ":");
  ASSERT_NE(at, std::string::npos);
  // 22050 Hz and its step constant, 256 x round(3579545 x 256 / 22050).
  const std::uint32_t constant = 256u * 41558u;
  const unsigned char patch[6] = {0x22, 0x56, static_cast<unsigned char>(constant >> 16),
                                  static_cast<unsigned char>(constant >> 24), static_cast<unsigned char>(constant),
                                  static_cast<unsigned char>(constant >> 8)};
  for (int i = 0; i < 6; ++i) exe[at + 10 + i] = static_cast<char>(patch[i]);
  testing_support::WriteFile(dir + "/patched", exe);
  chmod((dir + "/patched").c_str(), 0755);

  const auto original = RecordDemo(TONVALA_EXE, "original");
  const auto patched = RecordDemo(dir + "/patched", "patched");
  ASSERT_EQ(original.run.exitCode, 0);
  ASSERT_EQ(patched.run.exitCode, 0) << patched.run.err;
  EXPECT_EQ(patched.wav.rate, 22096u);  // 1193180 / 27 / 2: the divisor for 22050 Hz stereo
  const double secondsA = original.wav.Seconds();
  const double secondsB = patched.wav.Seconds();
  // The same within the rounding of tick lengths and of the card divisor.
  EXPECT_NEAR(secondsA, secondsB, secondsA * 0.01);
}

// TONVALA_VECTOR_FORM runs the mixer's loops of the form it names: each
// form the processor runs writes the bytes of the default one and is named
// by --version, a form it lacks or the build does not hold is refused in
// one line.
TEST(ExactOutput, EveryVectorFormWritesTheSameSong) {
  const std::string dir = testing_support::MakeTempDir("forms");
  composer::WriteModuleFile(dir + "/DENSE.MOD", composer::DenseModule(false));
  auto record = [&](const std::string& form) {
    return testing_support::RunRecorded(TONVALA_EXE, testing_support::RECORD_WAV, {"00000000", "DENSE.MOD"},
                                        {.workDir = dir, .environment = {"TONVALA_VECTOR_FORM=" + form}});
  };
  const auto chosen = record("");
  ASSERT_EQ(chosen.run.exitCode, 0) << chosen.run.err;
  ASSERT_GT(chosen.wav.data.size(), 1000000u);
  for (int form = 0; form < VectorFormCount(); ++form) {
    const std::string name = VectorFormName(form);
    const auto run = record(name);
    if (!VectorFormRuns(form)) {
      EXPECT_EQ(run.run.exitCode, 2) << name;
      EXPECT_EQ(run.run.err, std::string(PROGRAM_NAME) + ": TONVALA_VECTOR_FORM=" + name + ": this processor lacks the instructions of that form\n");
      continue;
    }
    ASSERT_EQ(run.run.exitCode, 0) << name << ": " << run.run.err;
    EXPECT_TRUE(run.wav.data == chosen.wav.data) << name;
    const auto version = RunProgram(TONVALA_EXE, {"--version"}, {.environment = {"TONVALA_VECTOR_FORM=" + name}});
    EXPECT_NE(version.out.find("\nmixer loops: " + name + " (this build: portable, "), std::string::npos) << version.out;
    EXPECT_NE(version.out.find(")\noptimised: "), std::string::npos) << version.out;
  }
  const auto unknown = record("mmx");
  EXPECT_EQ(unknown.run.exitCode, 2);
  EXPECT_EQ(unknown.run.err.find(std::string(PROGRAM_NAME) + ": TONVALA_VECTOR_FORM=mmx: no such form; this build has portable"), 0u)
      << unknown.run.err;
  EXPECT_EQ(std::count(unknown.run.err.begin(), unknown.run.err.end(), '\n'), 1);
}

#ifdef TONVALA_HAVE_PNG
using testing_support::Picture;
using testing_support::ReadPng;

TEST(ExactOutput, AScreenshotShowsPictureNumbersAndScopes) {
  const std::string dir = testing_support::MakeTempDir("shot");
  const auto run = RunProgram(TONVALA_EXE, {"--screenshot-at=10:" + dir + "/shot.png", "--time-limit=10.5", "01111000", DEMO});
  ASSERT_EQ(run.exitCode, 124) << run.err;
  const Picture shot = ReadPng(dir + "/shot.png");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  constexpr std::uint32_t WHITE = 0xFFFFFF;       // colour 15: the traces
  constexpr std::uint32_t LIGHT_RED = 0xFF5555;   // colour 12: the text
  const std::uint32_t background = shot.At(70, 300);  // inside the output scope, between dots
  // Every scope window has dots; the output scope's window is otherwise background.
  for (int left : {8, 168, 344, 504}) EXPECT_GT(shot.Count(left, 139, left + 127, 244, WHITE), 100) << left;
  EXPECT_GT(shot.Count(64, 276, 575, 359, WHITE), 400);
  // The title line, the song length, order position and row number in their boxes.
  EXPECT_GT(shot.Count(0, 16, 60, 23, LIGHT_RED), 50);
  for (int column : {22, 47, 67}) EXPECT_GT(shot.Count(8 * column, 120, 8 * column + 15, 127, LIGHT_RED), 10) << column;
  // Bars stand on the bottom row of the analyser and the right level meter.
  EXPECT_NE(shot.At(140, 479), background);
  EXPECT_NE(shot.At(620, 479), background);
  // The picture around the windows is not the windows' background.
  EXPECT_NE(shot.At(150, 190), background);
}
#endif

}  // namespace
