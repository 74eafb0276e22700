// The channel renderer: play modes, loops, holding, and channels whose state
// would make it read outside their sample.
#include <gtest/gtest.h>

#include <vector>

#include "mixer/output.h"
#include "mixer/render.h"
#include "mixer/tables.h"
#include "replay/channels.h"
#include "tests/player/ring_render.h"

namespace {

using ring_render::AddSample;
using ring_render::CellSpec;
using ring_render::StoredCell;
using Bytes = std::vector<std::uint8_t>;

// The lowest period with a step: just under one byte per output sample, so
// that output sample k (k >= 1) reads byte k - 1 for the first 86 samples.
constexpr std::uint16_t NEAR_ONE_BYTE_PERIOD = TONVALA_SMALL ? 109 : 85;
constexpr std::uint16_t NO_STEP_PERIOD = 50;

// Ten bytes whose low two bits are set, so that holding shows the mask.
Bytes Ramp(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(0x13 + 0x10 * i));
  return b;
}
std::uint8_t D(int i) { return static_cast<std::uint8_t>(0x13 + 0x10 * i); }

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    AddSample(1, Ramp(10), 64, 8);   // loops over its last 6 bytes
    AddSample(2, Ramp(10), 64, 4);   // loops over its last 2 bytes
    AddSample(3, Ramp(10), 64, 2);   // no loop
    AddSample(4, Ramp(4), 64, 2);    // shorter than the others
    AddSample(5, Ramp(10), 64, 20);  // repeat longer than the sample
    AddSample(6, Ramp(12), 64, 2);
    AddSample(7, {}, 64, 2);         // an empty slot
    Module.SampleCount = 15;         // headers 16..31 stay zero
  }
  // One cell on channel 1 and the start of its row.
  static void Cell(const CellSpec& c) {
    DecodeCell(0, StoredCell(c).data());
    SelectSampleData(Channels[0]);
  }
  static void Note(std::uint8_t sample, std::uint16_t period = NEAR_ONE_BYTE_PERIOD) { Cell({sample, period, 0, 0}); }
  static Bytes Out(int n) {
    OutputState.renderOffset = 0;
    RenderChannels(static_cast<std::uint16_t>(n));
    return Bytes(RenderBuffers, RenderBuffers + n);
  }
  static Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  ring_render::RingEnvironment env;
};

// The first ten samples of a note on Ramp(10) at NEAR_ONE_BYTE_PERIOD.
const Bytes FIRST_PASS = {D(0), D(0), D(1), D(2), D(3), D(4), D(5), D(6), D(7), D(8)};

Bytes Repeat(const Bytes& cycle, int times) {
  Bytes b;
  for (int i = 0; i < times; ++i) b.insert(b.end(), cycle.begin(), cycle.end());
  return b;
}

TEST_F(Render, LoopsSwingBackAndForthOverTheirLastBytes) {
  struct Case {
    std::uint8_t sample;
    Bytes cycle;  // after the first pass
    int cycles;
    std::uint16_t loopLow;
  };
  const Case cases[] = {
      {1, {D(9), D(8), D(7), D(6), D(5), D(4), D(5), D(6), D(7), D(8)}, 3, 4},
      {2, {D(9), D(8)}, 6, 8},
  };
  for (const auto& c : cases) {
    Channels[0] = CHANNEL_START;
    Note(c.sample);
    EXPECT_EQ(Channels[0].loopLow, c.loopLow);
    EXPECT_EQ(Channels[0].loopHigh, 10);
    const int n = 10 + static_cast<int>(c.cycle.size()) * c.cycles;
    EXPECT_EQ(Out(n), Concat(FIRST_PASS, Repeat(c.cycle, c.cycles))) << "sample " << int(c.sample);
    EXPECT_EQ(Channels[0].heldValue, D(8) & 0xFC);
  }
}

TEST_F(Render, SplitCallsPlayWhatOneCallPlays) {
  Note(1);
  const Bytes whole = Out(40);
  // 10 ends just before the first end point: the next call turns with m = 0.
  const std::vector<int> splits[] = {{10, 30}, {1, 9, 1, 4, 25}, {15, 5, 20}, {2, 2, 2, 34}};
  for (const auto& split : splits) {
    Channels[0] = CHANNEL_START;
    Note(1);
    Bytes joined;
    for (int n : split) joined = Concat(joined, Out(n));
    EXPECT_EQ(joined, whole) << "first part " << split[0];
  }
}

// The renderer's output for a looping sample, one sample at a time: the
// 16.16 position moves by the step with 32-bit arithmetic, and a segment
// turns when less than one step is left to its end point.
Bytes Walk(const Bytes& data, std::uint16_t loopLow, std::uint16_t loopHigh, std::uint32_t step, int n) {
  Bytes out;
  std::uint32_t position = 0;
  bool forward = true;
  for (int k = 0; k < n; ++k) {
    const std::uint32_t left = forward ? (std::uint32_t{loopHigh} << 16) - position : position - (std::uint32_t{loopLow} << 16);
    if (left < step) forward = !forward;
    out.push_back(data[position >> 16]);
    position = forward ? position + step : position - step;
  }
  return out;
}

// Long swings over a wide loop, rendered in calls of uneven length: every
// carry and borrow of the fraction, each turn and the calls' joins agree
// with the plain walk.
TEST_F(Render, LongLoopsFollowTheFixedPointWalk) {
  Bytes data;
  std::uint32_t seed = 777;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1664525u + 1013904223u;
    data.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  AddSample(8, data, 64, 300);  // swings between bytes 302 and 600
  const int calls[] = {1, 1000, BlockSize, 3, 1237, BlockSize, BlockSize, 777, BlockSize, BlockSize, BlockSize, BlockSize};
  int total = 0;
  for (int n : calls) total += n;
  for (const std::uint16_t period : {113, 254, 428, 570, 856, 1023}) {
    Channels[0] = CHANNEL_START;
    Note(8, period);
    Bytes rendered;
    for (int n : calls) rendered = Concat(rendered, Out(n));
    EXPECT_EQ(rendered, Walk(data, 302, 600, StepTable[period], total)) << "period " << period;
  }
}

TEST_F(Render, SampleWithoutLoopHoldsItsLastOutputByteMasked) {
  Note(3);
  EXPECT_EQ(Channels[0].nextMode, MODE_HOLD);
  EXPECT_EQ(Out(14), Concat(FIRST_PASS, Bytes(4, 0x90)));
  EXPECT_EQ(Channels[0].playMode, MODE_HOLD);
  // A held channel is no longer scaled by its volume.
  Channels[0].volume = 10;
  EXPECT_EQ(Out(6), Bytes(6, 0x90));
}

TEST_F(Render, NoteOnAnEmptySampleHoldsThePreviousValue) {
  Note(0);
  EXPECT_EQ(Out(8), Bytes(8, 0x80));
  Note(3);
  Out(20);
  Note(7, 428);
  EXPECT_EQ(Channels[0].loopLow, 0);
  EXPECT_EQ(Channels[0].loopHigh, 0);
  EXPECT_EQ(Out(8), Bytes(8, 0x90));
}

TEST_F(Render, VolumeZeroAdvancesSilently) {
  Note(1);
  Channels[0].volume = 0;
  EXPECT_EQ(Out(5), Bytes(5, 128));
  Channels[0].volume = 64;
  EXPECT_EQ(Out(3), (Bytes{D(4), D(5), D(6)}));
}

TEST_F(Render, VolumeScalesThroughTheTable) {
  Note(1);
  Channels[0].volume = 32;
  // Row 32: (s - 128) * 32 / 64 rounded down, around 128.
  const Bytes out = Out(3);
  EXPECT_EQ(out, (Bytes{73, 73, 81}));  // 0x13 -> 73, 0x23 -> 81
}

TEST_F(Render, StepZeroStaysOnItsByte) {
  Note(1, NO_STEP_PERIOD);
  EXPECT_EQ(Out(12), Bytes(12, D(0)));
  EXPECT_EQ(Channels[0].positionInteger, 0);
}

// A play position exactly at the end of its sample: the byte at loopHigh lies
// past the data when the sample is no longer than loopHigh.
TEST_F(Render, SegmentStartingAtTheEndOfTheData) {
  struct Case {
    std::uint8_t sample;  // 1: ten bytes, 6: twelve bytes
    std::uint8_t mode;
    std::uint16_t period;
    Bytes expected;
  };
  const Case cases[] = {
      {1, MODE_BACKWARD, NEAR_ONE_BYTE_PERIOD, {D(9), D(9), D(8), D(7), D(6), D(5)}},
      {6, MODE_BACKWARD, NEAR_ONE_BYTE_PERIOD, {D(10), D(9), D(8), D(7), D(6), D(5)}},
      {1, MODE_FORWARD, NO_STEP_PERIOD, Bytes(6, D(9))},
      {6, MODE_FORWARD, NO_STEP_PERIOD, Bytes(6, D(10))},
  };
  for (const auto& c : cases) {
    Channels[0] = CHANNEL_START;
    Channels[0].sampleNumber = c.sample;
    SelectSampleData(Channels[0]);
    Channels[0].volume = 64;
    Channels[0].period = c.period;
    Channels[0].loopLow = 4;
    Channels[0].loopHigh = 10;
    Channels[0].positionInteger = 10;
    Channels[0].playMode = c.mode;
    Channels[0].nextMode = c.mode == MODE_FORWARD ? MODE_BACKWARD : MODE_FORWARD;
    EXPECT_EQ(Out(6), c.expected) << "sample " << int(c.sample) << " mode " << int(c.mode);
  }
}

TEST_F(Render, ChannelsNeverReadOutsideTheirSample) {
  struct Case {
    const char* what;
    std::vector<CellSpec> cells;  // one row each, channel 1
    int n;
    Bytes expected;
  };
  const Case cases[] = {
      // A sample of 4 bytes under the limits of a 10-byte note: hold.
      {"shorter sample without note", {{3, NEAR_ONE_BYTE_PERIOD}, {4, 0}}, 6, Bytes(6, 0x80)},
      {"repeat longer than the sample", {{5, NEAR_ONE_BYTE_PERIOD}}, 13, Concat(FIRST_PASS, Bytes(3, 0x90))},
      {"zero header above the sample count", {{20, NEAR_ONE_BYTE_PERIOD}}, 6, Bytes(6, 0x80)},
      {"sample number beyond the headers", {{0xF0, NEAR_ONE_BYTE_PERIOD}}, 6, Bytes(6, 0x80)},
      {"step 0 without data", {{0, NO_STEP_PERIOD}}, 6, Bytes(6, 0x80)},
      {"step 0 on a zero header", {{20, NO_STEP_PERIOD}}, 6, Bytes(6, 0x80)},
  };
  for (const auto& c : cases) {
    Channels[0] = CHANNEL_START;
    for (const auto& cell : c.cells) Cell(cell);
    Channels[0].volume = 64;
    EXPECT_EQ(Out(c.n), c.expected) << c.what;
  }
}

TEST_F(Render, HeldChannelResumesWhenItsSampleFitsAgain) {
  Note(1);
  const Bytes whole = Out(30);
  Channels[0] = CHANNEL_START;
  Note(1);
  const Bytes first = Out(12);
  Cell({4, 0});  // too short for the note's limits
  EXPECT_EQ(Out(5), Bytes(5, whole[11] & 0xFC));
  Cell({1, 0});
  EXPECT_EQ(Out(18), Bytes(whole.begin() + 12, whole.end()));
}

TEST_F(Render, PeriodsAndVolumesOutsideTheTables) {
  Note(1, 1023);
  const Bytes lowest = Out(40);
  Channels[0] = CHANNEL_START;
  Note(1, 1100);
  EXPECT_EQ(Out(40), lowest);

  Channels[0] = CHANNEL_START;
  Note(1);
  Channels[0].period = 0xFFF0;  // slid below 0
  EXPECT_EQ(Out(8), Bytes(8, D(0)));

  Channels[0] = CHANNEL_START;
  Note(1);
  Channels[0].volume = 100;  // a damaged default volume plays at full volume
  EXPECT_EQ(Out(10), FIRST_PASS);
}

TEST_F(Render, RendersAtTheOffsetForEachChannelItsOwnBuffer) {
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    DecodeCell(c, StoredCell({static_cast<std::uint8_t>(c == 1 ? 3 : 0), NEAR_ONE_BYTE_PERIOD}).data());
    SelectSampleData(Channels[c]);
  }
  std::memset(RenderBuffers, 0x55, sizeof RenderBuffers);
  OutputState.renderOffset = 100;
  RenderChannels(4);
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    const std::uint8_t* b = RenderBuffers + c * BlockSize;
    EXPECT_EQ(b[99], 0x55) << c;
    EXPECT_EQ(b[104], 0x55) << c;
    const Bytes got(b + 100, b + 104);
    EXPECT_EQ(got, c == 1 ? (Bytes{D(0), D(0), D(1), D(2)}) : Bytes(4, 0x80)) << c;
  }
  OutputState.renderOffset = BlockSize - 2;
  RenderChannels(8);  // clipped to the end of the buffers
  EXPECT_EQ(RenderBuffers[BlockSize], 0x55);
}

// Random rows and render lengths over samples whose blocks hold marker bytes
// behind their data: a marker (or its masked value 0) in the output means a
// read outside a sample, a hang means a mode loop without end.
TEST_F(Render, RandomRowsStayInsideTheSamples) {
  const std::uint16_t lengths[] = {0, 2, 4, 6, 10, 16, 30, 64};
  const std::uint16_t repeats[] = {0, 2, 4, 8, 12, 40, 66, 200};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  for (int s = 1; s <= 15; ++s) {
    Bytes data;
    const std::uint16_t length = lengths[next(8)];
    for (int i = 0; i < length; ++i) data.push_back(static_cast<std::uint8_t>(0x10 + next(0xE0)));
    AddSample(s, data, 64, repeats[next(8)], 32, 0x01);
  }
  const std::uint16_t periods[] = {0, 50, NEAR_ONE_BYTE_PERIOD, 113, 428, 856, 1023, 1500};
  for (int step = 0; step < 3000; ++step) {
    const int c = static_cast<int>(next(CHANNEL_COUNT));
    const auto sample = static_cast<std::uint8_t>(next(3) == 0 ? 0 : next(40));
    const std::uint16_t period = next(2) ? periods[next(8)] : 0;
    DecodeCell(c, StoredCell({sample, period}).data());
    SelectSampleData(Channels[c]);
    if (Channels[c].volume != 0) Channels[c].volume = 64;
    Channels[c].period = static_cast<std::uint16_t>(Channels[c].period + static_cast<int>(next(9)) - 4);
    const auto n = static_cast<std::uint16_t>(1 + next(300));
    OutputState.renderOffset = 0;
    RenderChannels(n);
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
      if (Channels[ch].volume != 64) continue;
      for (int j = 0; j < n; ++j) {
        const std::uint8_t v = RenderBuffers[ch * BlockSize + j];
        ASSERT_TRUE(v != 0x01 && v != 0x00) << "step " << step << " channel " << ch;
      }
    }
  }
}

}  // namespace
