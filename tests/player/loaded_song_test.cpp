// Module files loaded through DOS and played into the ring.
#include <gtest/gtest.h>

#include <string>

#include "composer/mod_composer.h"
#include "tests/player/ring_render.h"
#include "tests/support/run_program.h"

namespace {

using ring_render::FrameRuns;
using ring_render::Runs;

class LoadedSong : public ::testing::Test {
 protected:
  ring_render::RingEnvironment env;
};

// The loader's signed samples, swapped cells and start speed feed the replay:
// a loop of constant full swing sliding its volume down by 4 per sub-tick.
TEST_F(LoadedSong, ComposedModulePlaysItsFirstBlocks) {
  composer::ModuleSpec song;
  composer::ComposerSample full;
  full.data.assign(32, 127);
  full.volume = 64;
  full.repeatLengthWords = 16;
  song.samples = {full};
  song.tempoByte = 130;  // speed value 6
  song.patterns.resize(1);
  song.patterns[0].rows[0][0] = {1, composer::NotePeriod("C-2"), 0xA, 0x04};
  const std::string path = testing_support::MakeTempDir("loaded_song") + "/SLIDE.MOD";
  composer::WriteModuleFile(path, composer::ComposeModule(song));
  ASSERT_TRUE(ring_render::LoadModuleFile(path));
  const auto play = ring_render::PlaySong(2);
  ASSERT_EQ(play.blocks.size(), 2u);
#if TONVALA_SMALL
  EXPECT_EQ(FrameRuns(play.blocks[0], 1), (Runs{{794, 196}, {742, 192}}));
  EXPECT_EQ(FrameRuns(play.blocks[1], 1), (Runs{{52, 192}, {794, 187}, {690, 183}}));
#else
  EXPECT_EQ(FrameRuns(play.blocks[0], 1), (Runs{{1022, 196}, {1022, 192}, {4, 187}}));
  EXPECT_EQ(FrameRuns(play.blocks[1], 1), (Runs{{1018, 187}, {1022, 183}, {8, 179}}));
#endif
}

TEST_F(LoadedSong, DemoModulePlaysToItsEnd) {
  ASSERT_TRUE(ring_render::LoadModuleFile(testing_support::DemoModulePath()));
  // The demo lasts well under 10 minutes.
  const int limit = 600 * DEFAULT_OUTPUT_RATE / BlockSize;
  const auto play = ring_render::PlaySong(limit);
  EXPECT_TRUE(play.stopRequested);
  EXPECT_FALSE(play.exitCode.has_value());
  EXPECT_LT(play.calls, limit);
  ASSERT_GT(play.blocks.size(), 100u);
  int loud = 0;
  for (const auto& block : play.blocks) {
    for (auto v : block) loud += v < 96 || v > 160;
  }
  EXPECT_GT(loud, 0);
}

}  // namespace
