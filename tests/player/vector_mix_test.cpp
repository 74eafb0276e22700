// The mixer's vector loops against its portable ones, for every vector form
// the build holds: the resampling of single segments next to guard pages
// (a read past the bytes the portable loop reads faults), whole channels
// rendered both ways, blocks folded both ways, and the analyser's running
// sums. A form whose instructions this processor lacks is skipped, and
// says so.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "composer/dense_song.h"
#include "composer/mod_composer.h"
#include "mixer/output.h"
#include "mixer/render.h"
#include "mixer/tables.h"
#include "mixer/vector_kernels.h"
#include "mixer/window_tables.h"
#include "replay/channels.h"
#include "tests/player/ring_render.h"
#include "tests/support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Random {
  std::uint32_t seed;
  std::uint32_t operator()(std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  }
};

// Bytes between two inaccessible pages.
class GuardedArea {
 public:
  static constexpr std::size_t BYTES = 4 * 4096;
  GuardedArea() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    base_ = static_cast<std::uint8_t*>(mmap(nullptr, BYTES + 2 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page_, BYTES, PROT_READ | PROT_WRITE);
  }
  ~GuardedArea() { munmap(base_, BYTES + 2 * page_); }
  GuardedArea(const GuardedArea&) = delete;
  GuardedArea& operator=(const GuardedArea&) = delete;
  std::uint8_t* begin() const { return base_ + page_; }
  std::uint8_t* end() const { return begin() + BYTES; }

 private:
  std::size_t page_;
  std::uint8_t* base_;
};

struct Segment {
  std::uint16_t m;
  std::uint16_t step;
  std::uint16_t fraction;  // of the lowest read
  bool forward;
  int volume;
};

// Each test runs once per vector form; the portable loops are form 0.
class EveryForm : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!VectorFormRuns(GetParam())) GTEST_SKIP() << "this processor lacks the " << VectorFormName(GetParam()) << " form";
  }
  void TearDown() override { UseVectorForm(0); }
  void UseTheForm() { ASSERT_TRUE(UseVectorForm(GetParam())); }
};

std::string FormName(const ::testing::TestParamInfo<int>& info) {
  std::string name = VectorFormName(info.param);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class VectorMix : public EveryForm {
 protected:
  void SetUp() override {
    EveryForm::SetUp();
    if (IsSkipped()) return;
    UseTheForm();
    BuildMixTables();
    Random next{2024};
    for (std::uint8_t* p = area.begin(); p != area.end(); ++p) *p = static_cast<std::uint8_t>(next(256));
  }

  // Renders one segment twice: with its lowest read on the first byte after
  // a guard page, and with its highest read on the last byte before one.
  // Checks every output byte and the position against the plain walk and
  // returns how many it rendered.
  std::uint16_t CheckSegment(const Segment& s) {
    const std::uint32_t span = s.m == 0 ? 0 : (s.m - 1u) * s.step;
    const std::uint32_t highest = (s.fraction + span) >> 16;
    std::uint16_t done = 0;
    for (const std::uint8_t* data : {area.begin(), area.end() - 1 - highest}) {
      done = CheckSegmentAt(s, data);
    }
    return done;
  }

  std::uint16_t CheckSegmentAt(const Segment& s, const std::uint8_t* data) {
    const std::uint32_t span = s.m == 0 ? 0 : (s.m - 1u) * s.step;
    const std::uint32_t start = s.forward ? s.fraction : s.fraction + span;
    const std::uint8_t* row = VolumeTable + 256 * s.volume;
    Bytes out(s.m + 1, 0x5A);
    std::uint32_t position = start;
    const std::uint16_t done = ResampleVector(out.data(), s.m, data, row, s.step, position, s.forward);
    EXPECT_LE(done, s.m);
    for (std::uint32_t k = 0; k < done; ++k) {
      const std::uint32_t p = s.forward ? start + k * s.step : start - k * s.step;
      if (out[k] != row[data[p >> 16]]) {
        ADD_FAILURE() << "output " << k;
        break;
      }
    }
    for (std::uint32_t k = done; k <= s.m; ++k) {
      if (out[k] != 0x5A) {
        ADD_FAILURE() << "written past the samples rendered: " << k;
        break;
      }
    }
    EXPECT_EQ(position, s.forward ? start + done * s.step : start - done * s.step);
    return done;
  }

  platform::Machine machine;
  GuardedArea area;
};

TEST_P(VectorMix, SegmentsReadOnlyWhatTheByteLoopReads) {
  const Segment cases[] = {
      {64, 0xFFFF, 0xFFFF, true, 64},  // 64 reads over all 64 bytes, the last at the guard
      {64, 0xFFFF, 0xFFFF, false, 64},
      {64, 1, 0xFFFF, true, 64},       // the index moves on once, by the first step
      {64, 1, 0, false, 13},
      {127, 0x8000, 0x8000, true, 1},  // one pass and a short one of 63
      {127, 0x8000, 0x8000, false, 1},
      {128, 0xFFFE, 0x0001, false, 63},
      {2048, 0xFFFF, 0xFFFF, true, 64},
      {2047, 0x5555, 0x1234, false, 32},
      {63, 0x4000, 0, true, 64},  // a short pass alone
      {17, 0xFFFF, 0xFFFF, false, 64},
      {65, 0xFFFF, 0xFFFF, false, 64},
      {1, 0xFFFF, 0xFFFF, true, 64},  // too short to pay: the portable loop renders it
      {200, 0, 0xFFFF, true, 64},     // a step of 0 reads one byte
      {200, 0, 0x0000, false, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "m " << c.m << " step " << c.step << " fraction " << c.fraction
                                      << (c.forward ? " forward" : " backward"));
    const std::uint16_t done = CheckSegment(c);
    if (GetParam() != 0 && c.m >= 64) {
      EXPECT_GE(done, c.m / 2) << "the vector loop left most of a long segment";
    }
  }
}

TEST_P(VectorMix, RandomSegmentsAtEveryVolume) {
  Random next{77};
  for (int i = 0; i < 3000; ++i) {
    const auto volume = static_cast<int>(i % VOLUME_ROWS);
    const std::uint16_t fractions[] = {0, 1, 0xFFFF, 0xFFFE, static_cast<std::uint16_t>(next(0x10000))};
    const std::uint16_t steps[] = {1, 0xFFFF, static_cast<std::uint16_t>(1 + next(0xFFFF)),
                                   static_cast<std::uint16_t>(1 + next(0x100))};
    const Segment s = {static_cast<std::uint16_t>(next(BlockSize + 1)), steps[next(4)], fractions[next(5)],
                       next(2) == 0, volume};
    SCOPED_TRACE(::testing::Message() << "case " << i << " m " << s.m << " step " << s.step << " fraction "
                                      << s.fraction << (s.forward ? " forward" : " backward"));
    CheckSegment(s);
    if (HasFailure()) break;
  }
}

// Whole channels, rendered once by each path from the same state: samples
// with loops, positions near either end point, every volume and any period.
class BothPaths : public EveryForm {
 protected:
  struct Rendered {
    Bytes buffers;
    std::vector<ChannelState> channels;
  };
  Rendered Render(bool portable, const std::vector<ChannelState>& start, std::uint16_t offset, std::uint16_t n) {
    UseVectorForm(portable ? 0 : GetParam());
    for (int c = 0; c < CHANNEL_COUNT; ++c) Channels[c] = start[c];
    std::memset(RenderBuffers, 0x33, sizeof RenderBuffers);
    OutputState.renderOffset = offset;
    RenderChannels(n);
    return {Bytes(RenderBuffers, RenderBuffers + sizeof RenderBuffers), {Channels, Channels + CHANNEL_COUNT}};
  }
  void CheckChannels(int count);
  void CheckFolds();
  ring_render::RingEnvironment env;
};

void BothPaths::CheckChannels(int count) {
  Random next{4242};
  const std::uint16_t lengths[] = {70, 300, 4000, 65000};
  std::uint16_t segments[4];
  for (int s = 0; s < 4; ++s) {
    Bytes data(lengths[s]);
    for (auto& b : data) b = static_cast<std::uint8_t>(next(256));
    segments[s] = ring_render::AddSample(s + 1, data, 64, 2);
  }
  for (int i = 0; i < count; ++i) {
    std::vector<ChannelState> start(CHANNEL_COUNT, CHANNEL_START);
    for (auto& ch : start) {
      const int s = static_cast<int>(next(4));
      ch.sampleData = segments[s];
      ch.sampleLength = lengths[s];
      ch.loopHigh = static_cast<std::uint16_t>(lengths[s] - next(lengths[s] / 8 + 1));
      ch.loopLow = static_cast<std::uint16_t>(next(ch.loopHigh));
      const bool nearHigh = next(2) == 0;
      const std::uint32_t edge = 1 + next(200);
      const std::uint32_t width = ch.loopHigh - ch.loopLow;
      ch.positionInteger = static_cast<std::uint16_t>(nearHigh ? ch.loopHigh - (edge < width ? edge : width)
                                                               : ch.loopLow + (edge < width ? edge : width));
      ch.positionFraction = next(3) == 0 ? 0xFFFF : static_cast<std::uint16_t>(next(0x10000));
      ch.playMode = next(2) ? MODE_FORWARD : MODE_BACKWARD;
      ch.nextMode = ch.playMode == MODE_FORWARD ? MODE_BACKWARD : MODE_FORWARD;
      ch.volume = static_cast<std::uint8_t>(next(VOLUME_ROWS));
      ch.period = static_cast<std::uint16_t>(next(8) == 0 ? next(60) : next(STEP_TABLE_SIZE));
    }
    const auto offset = static_cast<std::uint16_t>(next(4) == 0 ? next(BlockSize) : 0);
    const auto n = static_cast<std::uint16_t>(1 + next(BlockSize));
    const Rendered portable = Render(true, start, offset, n);
    const Rendered vector = Render(false, start, offset, n);
    ASSERT_EQ(vector.buffers, portable.buffers) << "case " << i;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
      const ChannelState& a = vector.channels[c];
      const ChannelState& b = portable.channels[c];
      ASSERT_EQ(a.positionInteger, b.positionInteger) << "case " << i << " channel " << c;
      ASSERT_EQ(a.positionFraction, b.positionFraction) << "case " << i << " channel " << c;
      ASSERT_EQ(a.playMode, b.playMode) << "case " << i << " channel " << c;
      ASSERT_EQ(a.heldValue, b.heldValue) << "case " << i << " channel " << c;
    }
  }
}

TEST_P(BothPaths, ChannelsRenderTheSameBytes) { CheckChannels(1500); }

void NoDisplay(std::uint16_t) {}

// Folds the buffers as they are from blockStart over blockFill frames into
// ring half 0, over bytes of 0x55, and returns the half.
Bytes Fold(int form, std::uint16_t blockStart, std::uint16_t blockFill) {
  UseVectorForm(form);
  std::memset(pc::Span(OutputState.RingHalfSeg[0], 0, 2 * BlockSize), 0x55, 2 * BlockSize);
  OutputState.FillHalf = 0;
  OutputState.firstBlockPending = 0;
  OutputState.blockStart = blockStart;
  OutputState.blockFill = blockFill;
  OutputBlock();
  return ring_render::RingHalf(0);
}

void BothPaths::CheckFolds() {
  OutputState.ChannelScopeEntry = NoDisplay;
  OutputState.OutputScopeEntry = NoDisplay;
  Random next{31337};
  // Channel pairs whose sums lie at the ends and the middle of the ClipTable.
  const std::uint8_t pairs[][2] = {{0, 0}, {0, 255}, {128, 127}, {1, 255}, {128, 128}, {255, 255}, {127, 129}};
  auto sample = [](int channel, int j) -> std::uint8_t& { return RenderBuffers[(channel - 1) * BlockSize + j]; };
  for (int j = 0; j < BlockSize; ++j) {
    for (int c = 1; c <= CHANNEL_COUNT; ++c) sample(c, j) = static_cast<std::uint8_t>(next(256));
    if (j % 3 != 0) continue;
    const auto& even = pairs[next(7)];
    const auto& odd = pairs[next(7)];
    sample(2, j) = even[0];
    sample(3, j) = even[1];
    sample(1, j) = odd[0];
    sample(4, j) = odd[1];
  }
  struct Case {
    std::uint16_t blockStart, blockFill;
  };
  std::vector<Case> cases = {{0, BlockSize}, {0, 0},   {1, 2},   {63, 64},  {65, 66},
                             {1, 126},       {3, 130}, {0, 1000}, {BlockSize - 2, 2}, {1, BlockSize - 2}};
  for (int i = 0; i < 200; ++i) {
    const auto start = static_cast<std::uint16_t>(next(BlockSize));
    cases.push_back({start, static_cast<std::uint16_t>(next((BlockSize - start) / 2 + 1) * 2)});
  }
  for (const auto& c : cases) {
    const Bytes portable = Fold(0, c.blockStart, c.blockFill);
    const Bytes vector = Fold(GetParam(), c.blockStart, c.blockFill);
    ASSERT_EQ(vector, portable) << "blockStart " << c.blockStart << " blockFill " << c.blockFill;
    for (std::size_t k = 2u * c.blockFill; k < portable.size(); ++k) ASSERT_EQ(portable[k], 0x55) << k;
  }
}

TEST_P(BothPaths, BlocksFoldTheSameFrames) { CheckFolds(); }

// Where a table has no exact windows, the vector loops look it up piece by
// piece.
TEST_P(BothPaths, TablesWithoutWindowsGiveTheSameBytes) {
  ClipWindows.exact = false;
  for (auto& w : VolumeWindows) w.exact = false;
  CheckChannels(500);
  CheckFolds();
  BuildMixTables();
}

// Whole songs as the program plays them, every block of the ring: the
// demo and the dense song, whose four channels play on every row.
TEST_P(BothPaths, SongsPlayTheSameBlocks) {
  const std::string dense = testing_support::MakeTempDir("vector_mix") + "/DENSE.MOD";
  composer::WriteModuleFile(dense, composer::DenseModule(false));
  for (const std::string& path : {testing_support::DemoModulePath(), dense}) {
    std::vector<Bytes> blocks[2];
    for (int pass = 0; pass < 2; ++pass) {
      UseVectorForm(pass == 0 ? 0 : GetParam());
      Program.StopRequested = 0;
      ASSERT_TRUE(ring_render::LoadModuleFile(path)) << path;
      const std::uint16_t speed = SongPosition.speed;
      ring_render::RestartReplay(env.ring);
      SongPosition.speed = speed;
      blocks[pass] = ring_render::PlaySong(1 << 20).blocks;
    }
    ASSERT_GT(blocks[0].size(), 1000u) << path;
    ASSERT_EQ(blocks[1].size(), blocks[0].size()) << path;
    for (std::size_t b = 0; b < blocks[0].size(); ++b) ASSERT_EQ(blocks[1][b], blocks[0][b]) << path << " block " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, VectorMix, ::testing::Range(0, VectorFormCount()), FormName);
INSTANTIATE_TEST_SUITE_P(Forms, BothPaths, ::testing::Range(0, VectorFormCount()), FormName);

// The analyser's running sums: every count the stages use and the ones
// around a pass, bytes up to 255 so that the 16 bits wrap, read flush
// against a guard page, from a sum that is already there.
class VectorRunningSums : public EveryForm {};

TEST_P(VectorRunningSums, MatchTheByteLoop) {
  UseTheForm();
  GuardedArea area;
  Random next{77};
  for (std::uint8_t* p = area.begin(); p != area.end(); ++p) *p = static_cast<std::uint8_t>(255 - next(16));
  for (int count : {0, 1, 31, 32, 33, 63, 64, 65, 511, 512, 543, 575, 639, 2000}) {
    const std::uint8_t* x = area.end() - count;
    std::vector<std::uint16_t> expected(count + 1), got(count + 1);
    expected[0] = got[0] = static_cast<std::uint16_t>(next(65536));
    for (int n = 0; n < count; ++n) expected[n + 1] = static_cast<std::uint16_t>(expected[n] + x[n]);
    if (!RunningSumsVector(x, got.data(), count)) GTEST_SKIP() << "the " << VectorFormName(GetParam()) << " form leaves the sums to the portable loop";
    EXPECT_EQ(got, expected) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, VectorRunningSums, ::testing::Range(0, VectorFormCount()), FormName);

}  // namespace
