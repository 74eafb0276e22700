// The mixing tables against the values they must hold, for the build under test.
#include <gtest/gtest.h>

#include "app/build_config.h"
#include "app/install_block.h"
#include "mixer/tables.h"
#include "mixer/window_tables.h"
#include "platform/machine.h"

namespace {

class Tables : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture, and with it the machine member, before it calls SetUp, so a
  // machine exists when the tables are filled, and each test starts from freshly built ones.
  void SetUp() override { BuildMixTables(); }
  platform::Machine machine;
};

TEST_F(Tables, ClipTableScalesAndClips) {
  // The scale is steeper than halving: 492 already reaches 255, where 492 / 2 would be 246, and 19
  // still gives 0. Sums of two bytes end at 510, so 511 lies past the largest of them.
  const std::pair<int, int> cases[] = {{0, 0},     {19, 0},    {20, 1},    {255, 128}, {256, 128}, {257, 128},
                                       {300, 151}, {491, 254}, {492, 255}, {510, 255}, {511, 255}};
  for (auto [i, v] : cases) EXPECT_EQ(ClipTable[i], v) << "entry " << i;
}

TEST_F(Tables, VolumeTableRoundsTowardMinusInfinity) {
  for (int s = 0; s < 256; ++s) {
    EXPECT_EQ(VolumeTable[64 * 256 + s], s);
    EXPECT_EQ(VolumeTable[0 * 256 + s], 128);
  }
  // An entry is 128 + floor((s - 128) * volume / 64). For volume 1 and s = 127 that is floor(-1 /
  // 64) = -1, hence 127; truncation toward zero would give 128. At s = 129 the same fraction is
  // positive and drops to 0.
  EXPECT_EQ(VolumeTable[1 * 256 + 0], 126);
  EXPECT_EQ(VolumeTable[1 * 256 + 127], 127);
  EXPECT_EQ(VolumeTable[1 * 256 + 129], 128);
  EXPECT_EQ(VolumeTable[1 * 256 + 255], 129);
  EXPECT_EQ(VolumeTable[32 * 256 + 0], 64);
  EXPECT_EQ(VolumeTable[32 * 256 + 255], 191);
}

// The windows the vector loops look up give every entry of the ClipTable
// and of each VolumeTable row, and come back with every build of the tables.
TEST_F(Tables, WindowsGiveEveryEntry) {
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(ClipWindows.exact);
    EXPECT_LE(ClipWindows.runLength, CLIP_RUN_MAX);
    for (int i = 0; i < CLIP_TABLE_SIZE; ++i) ASSERT_EQ(WindowEntry(ClipWindows, i), ClipTable[i]) << "clip entry " << i;
    for (int v = 0; v < VOLUME_ROWS; ++v) {
      ASSERT_TRUE(VolumeWindows[v].exact) << "row " << v;
      EXPECT_LE(VolumeWindows[v].runLength, VOLUME_RUN_MAX) << "row " << v;
      for (int s = 0; s < 256; ++s) ASSERT_EQ(WindowEntry(VolumeWindows[v], s), VolumeTable[256 * v + s]) << "row " << v << " entry " << s;
    }
    // Emptied first, so the second pass can only succeed if BuildMixTables derives the windows
    // again.
    ClipWindows = {};
    for (auto& w : VolumeWindows) w = {};
    BuildMixTables();
  }
}

// Tables whose pieces need a longer run than allowed are not kept; those
// that fit give every entry, wrapping modulo 256.
TEST_F(Tables, WindowsOnlyWhereTheRunFits) {
  std::uint8_t table[CLIP_TABLE_SIZE];
  std::uint32_t seed = 5;
  for (auto& b : table) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  WindowTable w;
  EXPECT_FALSE(DeriveWindows(table, 16, VOLUME_RUN_MAX, w));
  EXPECT_FALSE(w.exact);
  EXPECT_FALSE(DeriveWindows(table, WINDOW_PIECES_MAX + 1, WINDOW_RUN_MAX, w));
  // Two shapes, each piece raised by its own amount: a sawtooth and a
  // staircase, 31 bytes of run.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>((i / 16) * 37 + ((i / 16) % 2 ? i % 16 : 3 * (i % 16)));
  ASSERT_TRUE(DeriveWindows(table, 16, VOLUME_RUN_MAX, w));
  EXPECT_TRUE(w.exact);
  // Each piece carries its own offset, so the 16 bytes of one shape can share their end byte with
  // the start of the other: 16 + 16 - 1 = 31.
  EXPECT_EQ(w.runLength, 31);
  // Piece 6 starts at 6 * 37 = 222 and its last entry, 222 + 45 = 267, is stored as 11, which
  // covers the wrap.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(WindowEntry(w, i), table[i]) << i;
  EXPECT_FALSE(DeriveWindows(table, 16, 30, w));
}

TEST_F(Tables, StepAndTickTablesFollowTheInstalledValues) {
  EXPECT_EQ(StepTable[0], 0);
  if (TONVALA_SMALL) {
    // An entry is the step constant divided by the period, rounded down, and 0 where that exceeds
    // 16 bits: 7081984 / 108 is about 65574, while 7081984 / 109 gives 64972.
    EXPECT_EQ(StepTable[108], 0);
    const std::pair<int, int> steps[] = {{109, 64972}, {113, 62672}, {428, 16546}, {856, 8273}};
    for (auto [p, v] : steps) EXPECT_EQ(StepTable[p], v) << "period " << p;
    // Entry i is i * rate / 250 rounded down to an even number: at 33125, speed 3 gives 397.5 and
    // so 396.
    const int ticks[] = {0,    132,  264,  396,  530,  662,  794,  926,  1060, 1192, 1324,
                         1456, 1590, 1722, 1854, 1986, 2120, 2252, 2384, 2516, 2650, 2782,
                         2914, 3046, 3180, 3312, 3444, 3576, 3710, 3842, 3974, 4106};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(TickTable[i], ticks[i]) << "speed " << i;
  } else {
    EXPECT_EQ(StepTable[84], 0);
    const std::pair<int, int> steps[] = {{85, 64774}, {113, 48723}, {428, 12864}, {856, 6432}, {1023, 5382}};
    for (auto [p, v] : steps) EXPECT_EQ(StepTable[p], v) << "period " << p;
    const int ticks[] = {0,    170,  340,  510,  680,  852,  1022, 1192, 1362, 1532, 1704,
                         1874, 2044, 2214, 2384, 2556, 2726, 2896, 3066, 3238, 3408, 3578,
                         3748, 3918, 4090, 4260, 4430, 4600, 4770, 4942, 5112, 5282};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(TickTable[i], ticks[i]) << "speed " << i;
  }
}

TEST_F(Tables, PeriodTableIsThreeOctaves) {
  EXPECT_EQ(PeriodTable[0], 856);
  EXPECT_EQ(PeriodTable[12], 428);
  EXPECT_EQ(PeriodTable[24], 214);
  EXPECT_EQ(PeriodTable[35], 113);
}

TEST_F(Tables, InstallBlockDefaultsOfThisBuild) {
  EXPECT_EQ(InstallBlock[0], 'I');
  EXPECT_EQ(InstallBlock[7], ':');
  EXPECT_EQ(InstalledOutputRate(), TONVALA_SMALL ? 33125 : 42607);
  // The constant falls as the rate rises; their product is about 234.6 billion in either build,
  // which keeps a period at the same pitch.
  EXPECT_EQ(InstalledStepConstant(), TONVALA_SMALL ? 7081984u : 5505792u);
  EXPECT_EQ(InstallBlock[8], TONVALA_SMALL ? 0x12 : 0x0E);
  EXPECT_EQ(InstallBlock[16], 0x01);
  EXPECT_EQ(InstallBlock[17], 0x20);
  EXPECT_EQ(InstallBlock[19], 'c');
  EXPECT_EQ(InstallBlock[32], 'm');
  for (int i = 33; i < INSTALL_BLOCK_SIZE; ++i) EXPECT_EQ(InstallBlock[i], 0) << i;
}

}  // namespace
