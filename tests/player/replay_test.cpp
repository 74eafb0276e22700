// The sequencer and the cell decoder, played into a ring: timing of blocks,
// sub-ticks and rows, the effects, skips, stops and the end of the song.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/keyboard.h"
#include "app/text_output.h"
#include "mixer/output.h"
#include "mixer/tables.h"
#include "module/effects.h"
#include "replay/channels.h"
#include "replay/sequencer.h"
#include "tests/player/ring_render.h"

namespace {

using ring_render::AddPattern;
using ring_render::AddSample;
using ring_render::CellSpec;
using ring_render::FrameRuns;
using ring_render::PlaySong;
using ring_render::Runs;
using ring_render::SetCell;
using ring_render::SetSong;
using ring_render::StoredCell;

constexpr std::uint16_t C2 = 428;

// Every frame's byte 1 for channel 1 alone, with a sample of constant 255 at
// volume v: ClipTable[VolumeTable[v][255] + 128].
constexpr int AT_VOLUME_64 = 196, AT_60 = 192, AT_56 = 187, AT_52 = 183, AT_48 = 179, AT_44 = 174, AT_32 = 162,
              AT_54 = 185;
constexpr int SILENT = 128;

int callIndex = 0;
std::vector<int> hookCallsAt;  // the call during which each display entry ran
void ChannelProbe(std::uint16_t) { hookCallsAt.push_back(callIndex); }
void OutputProbe(std::uint16_t) { hookCallsAt.push_back(callIndex); }

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    // A looping sample of constant full swing: its output shows only the volume.
    AddSample(1, std::vector<std::uint8_t>(32, 0xFF), 64, 32);
    hookCallsAt.clear();
    callIndex = 0;
    OutputState.ChannelScopeEntry = ChannelProbe;
    OutputState.OutputScopeEntry = OutputProbe;
  }
  static void Patterns(int count) {
    for (int p = 0; p < count; ++p) AddPattern(static_cast<std::uint8_t>(p));
  }
  ring_render::Playback Play(int maxCalls, const std::function<void(int)>& before = {},
                             const std::function<void(int)>& after = {}) {
    return PlaySong(
        maxCalls,
        [&](int i) {
          callIndex = i;
          if (before) before(i);
        },
        after);
  }
  std::string Screen(int column) const {
    return {static_cast<char>(env.machine.video.CharAt(POSITION_TEXT_ROW, column)),
            static_cast<char>(env.machine.video.CharAt(POSITION_TEXT_ROW, column + 1))};
  }
  static bool HooksRanDuring(int call) {
    int n = 0;
    for (int c : hookCallsAt) n += c == call;
    return n == 2;
  }
  ring_render::RingEnvironment env;
};

using Position = std::pair<int, int>;  // order, row

// The rows as they begin to play, with what the screen shows at that moment.
struct RowStart {
  int order, row;
  std::string orderText, rowText;
};

// ---- Blocks, sub-ticks and speed ----------------------------------------

TEST_F(Replay, FirstBlocksAtSpeedSix) {
  Patterns(1);
  SetCell(0, 0, 0, {1, C2, EFFECT_VOLUME_SLIDE, 0x04});
  SetSong({0});
  std::vector<std::uint8_t> pendingBefore, pendingAfter;
  SongPositionRecord afterFirst{};
  const auto play = Play(
      4, [&](int) { pendingBefore.push_back(OutputState.firstBlockPending); },
      [&](int i) {
        pendingAfter.push_back(OutputState.firstBlockPending);
        if (i == 0) afterFirst = SongPosition;
      });
  ASSERT_GE(play.blocks.size(), 2u);
#if TONVALA_SMALL
  // 794 samples per sub-tick: sub-tick 0 in full, 742 of sub-tick 1.
  const Runs first = {{794, AT_VOLUME_64}, {742, AT_60}};
  const Runs second = {{52, AT_60}, {794, AT_56}, {690, AT_52}};
  EXPECT_EQ(afterFirst.subTicksLeft, 4);
  EXPECT_EQ(afterFirst.tickRemaining, 52);
#else
  // 1022 samples per sub-tick: sub-ticks 0 and 1 in full, 4 of sub-tick 2.
  const Runs first = {{1022, AT_VOLUME_64}, {1022, AT_60}, {4, AT_56}};
  const Runs second = {{1018, AT_56}, {1022, AT_52}, {8, AT_48}};
  EXPECT_EQ(afterFirst.subTicksLeft, 3);
  EXPECT_EQ(afterFirst.tickRemaining, 1018);
#endif
  EXPECT_EQ(FrameRuns(play.blocks[0], 1), first);
  EXPECT_EQ(FrameRuns(play.blocks[1], 1), second);
  EXPECT_EQ(FrameRuns(play.blocks[0], 0), (Runs{{BlockSize, SILENT}}));
  // The first block goes to the first half and starts the card; the second
  // goes to the other half, and the card is not started again.
  EXPECT_EQ(play.halves, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(play.blockCalls, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(pendingBefore, (std::vector<std::uint8_t>{0xFF, 0, 0, 0}));
  EXPECT_EQ(pendingAfter, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// A block that ends exactly with its sub-tick leaves tickRemaining 0, with
// the sub-tick's arpeggio offset still in the period and its volume step not
// yet made; the next tick begins by ending that sub-tick.
TEST_F(Replay, BlockEndingWithItsSubTick) {
  Patterns(1);
  SetCell(0, 0, 0, {1, C2, EFFECT_VOLUME_SLIDE, 0x04});
  SetCell(0, 0, 1, {1, C2, EFFECT_ARPEGGIO, 0x47});  // +4 semitones: 339, +7: 285
  SetSong({0});
  const int subTicksBefore = TONVALA_SMALL ? 1 : 2;
  OutputState.blockFill = OutputState.renderOffset =
      static_cast<std::uint16_t>(BlockSize - subTicksBefore * TickTable[6]);
  const int prefill = OutputState.blockFill;
  SongPositionRecord afterFirst{};
  ChannelState ch1{}, ch2{};
  std::vector<std::uint16_t> periodsAtNextSubTick;
  ring_render::SetSubTickAction([&] {
    if (callIndex == 1 && periodsAtNextSubTick.empty()) periodsAtNextSubTick.push_back(Channels[1].period);
  });
  const auto play = Play(2, {}, [&](int i) {
    if (i == 0) std::tie(afterFirst, ch1, ch2) = std::make_tuple(SongPosition, Channels[0], Channels[1]);
  });
  ASSERT_EQ(play.blocks.size(), 2u);
  const std::vector<std::uint8_t> rendered(play.blocks[0].begin() + 2 * prefill, play.blocks[0].end());
  EXPECT_EQ(afterFirst.tickRemaining, 0);
#if TONVALA_SMALL
  EXPECT_EQ(FrameRuns(rendered, 1), (Runs{{794, AT_VOLUME_64}}));
  EXPECT_EQ(afterFirst.subTicksLeft, 5);
  EXPECT_EQ(ch1.volume, 64);
  EXPECT_EQ(ch2.period, 339);
  EXPECT_EQ(FrameRuns(play.blocks[1], 1), (Runs{{794, AT_60}, {742, AT_56}}));
#else
  EXPECT_EQ(FrameRuns(rendered, 1), (Runs{{1022, AT_VOLUME_64}, {1022, AT_60}}));
  EXPECT_EQ(afterFirst.subTicksLeft, 4);
  EXPECT_EQ(ch1.volume, 60);
  EXPECT_EQ(ch2.period, 285);
  EXPECT_EQ(FrameRuns(play.blocks[1], 1), (Runs{{1022, AT_56}, {1022, AT_52}, {4, AT_48}}));
#endif
  EXPECT_EQ(periodsAtNextSubTick, (std::vector<std::uint16_t>{C2}));
}

TEST_F(Replay, SpeedEffectTimesItsOwnRow) {
  struct Case {
    std::uint8_t param;
    Runs first, second;
  };
#if TONVALA_SMALL
  const Case cases[] = {
      {0x03, {{396, AT_VOLUME_64}, {396, AT_60}, {396, AT_56}, {348, AT_52}}, {{48, AT_52}, {396, AT_48}, {1092, AT_44}}},
      {0x0C, {{1536, AT_VOLUME_64}}, {{54, AT_VOLUME_64}, {1482, AT_60}}},
  };
#else
  const Case cases[] = {
      {0x03,
       {{510, AT_VOLUME_64}, {510, AT_60}, {510, AT_56}, {510, AT_52}, {8, AT_48}},
       {{502, AT_48}, {1546, AT_44}}},
      {0x0C, {{2044, AT_VOLUME_64}, {4, AT_60}}, {{2040, AT_60}, {8, AT_56}}},
  };
#endif
  for (const auto& c : cases) {
    ring_render::RestartReplay();
    Patterns(1);
    SetCell(0, 0, 0, {1, C2, EFFECT_VOLUME_SLIDE, 0x04});
    SetCell(0, 0, 1, {0, 0, EFFECT_SET_SPEED, c.param});
    SetSong({0});
    const auto play = Play(2);
    ASSERT_EQ(play.blocks.size(), 2u);
    EXPECT_EQ(FrameRuns(play.blocks[0], 1), c.first) << "F" << std::hex << int(c.param);
    EXPECT_EQ(FrameRuns(play.blocks[1], 1), c.second) << "F" << std::hex << int(c.param);
  }
}

TEST_F(Replay, SpeedParameters) {
  const std::pair<std::uint8_t, int> cases[] = {{0x00, 4},  {0x06, 6},  {0x26, 6}, {0x03, 3},
                                                {0x1F, 31}, {0x20, 4},  {0xE0, 4}, {0x41, 1}};
  for (auto [param, index] : cases) {
    SongPosition.speed = TickTable[4];
    DecodeCell(0, StoredCell({0, 0, EFFECT_SET_SPEED, param}).data());
    EXPECT_EQ(SongPosition.speed, TickTable[index]) << "F" << std::hex << int(param);
  }
}

// ---- The cell decoder ----------------------------------------------------

TEST_F(Replay, CellLayoutAsThePatternStoreHoldsIt) {
  AddSample(31, std::vector<std::uint8_t>(40, 0x90), 50, 12);
  // File bytes 11 AC FC 20, stored with b0 and b1 exchanged.
  const std::uint8_t cell[4] = {0xAC, 0x11, 0xFC, 0x20};
  DecodeCell(2, cell);
  const ChannelState& ch = Channels[2];
  EXPECT_EQ(ch.sampleNumber, 31);
  EXPECT_EQ(ch.period, C2);
  EXPECT_EQ(ch.volume, 0x20);  // C after the sample's default volume
  EXPECT_EQ(ch.loopLow, 30);   // 40 - 12 + 2
  EXPECT_EQ(ch.loopHigh, 40);
  EXPECT_EQ(ch.playMode, MODE_FORWARD);
  EXPECT_EQ(ch.nextMode, MODE_BACKWARD);
}

TEST_F(Replay, RowEffectSetUp) {
  struct Case {
    const char* what;
    std::uint16_t period;
    std::uint8_t effect, param;
    std::int16_t periodSlide;
    std::int8_t volumeSlide;
    std::vector<std::int16_t> arpeggio;
  };
  const std::vector<std::int16_t> none = {0, 0, 0, 0, 0};
  const Case cases[] = {
      {"slide up", C2, EFFECT_SLIDE_UP, 0x05, -5, 0, none},
      {"slide up 0", C2, EFFECT_SLIDE_UP, 0x00, 0, 0, none},
      {"slide down", C2, EFFECT_SLIDE_DOWN, 0x07, 7, 0, none},
      {"slide down 0", C2, EFFECT_SLIDE_DOWN, 0x00, 0, 0, none},
      {"volume down", C2, EFFECT_VOLUME_SLIDE, 0x04, 0, -4, none},
      {"volume up", C2, EFFECT_VOLUME_SLIDE, 0x40, 0, 4, none},
      {"both nibbles slide up", C2, EFFECT_VOLUME_SLIDE, 0x43, 0, 4, none},
      {"A00", C2, EFFECT_VOLUME_SLIDE, 0x00, 0, 0, none},
      {"arpeggio", C2, EFFECT_ARPEGGIO, 0x47, 0, 0, {-89, -143, 0, -89, -143}},
      {"arpeggio 000", C2, EFFECT_ARPEGGIO, 0x00, 0, 0, none},
      {"arpeggio off the table", 430, EFFECT_ARPEGGIO, 0x47, 0, 0, none},
      {"arpeggio past the top note", 120, EFFECT_ARPEGGIO, 0x12, 0, 0, {-7, -7, 0, -7, -7}},
      {"no effect", C2, 0x4, 0x33, 0, 0, none},
  };
  for (const auto& c : cases) {
    // Leftovers of an earlier row never carry over.
    Channels[0].periodSlide = 99;
    Channels[0].volumeSlide = 9;
    for (auto& a : Channels[0].arpeggioOffsets) a = 5;
    DecodeCell(0, StoredCell({1, c.period, c.effect, c.param}).data());
    EXPECT_EQ(Channels[0].periodSlide, c.periodSlide) << c.what;
    EXPECT_EQ(Channels[0].volumeSlide, c.volumeSlide) << c.what;
    const std::vector<std::int16_t> arpeggio(Channels[0].arpeggioOffsets, Channels[0].arpeggioOffsets + 5);
    EXPECT_EQ(arpeggio, c.arpeggio) << c.what;
  }
}

TEST_F(Replay, VolumeStepsAsSignedBytes) {
  struct Case {
    std::uint8_t volume;
    std::int8_t slide;
    int afterRow;
  };
  const Case cases[] = {{64, -4, 44}, {10, 4, 30},  {20, -15, 0},  {40, 8, 64},
                        {60, 15, 64}, {64, 0, 64},  {100, 0, 64},  {200, 0, 0}};
  for (const auto& c : cases) {
    Channels[0].volume = c.volume;
    Channels[0].volumeSlide = c.slide;
    for (int k = 0; k < SUB_TICKS_PER_ROW; ++k) VolumeStep(Channels[0]);
    EXPECT_EQ(Channels[0].volume, c.afterRow) << int(c.volume) << " " << int(c.slide);
  }
}

TEST_F(Replay, JumpAndBreakSetUp) {
  Module.SongLength = 3;
  SongPosition.orderIndex = 1;
  struct Case {
    std::uint8_t effect, param;
    std::uint8_t breakRequested, jumpDelta;
  };
  const Case cases[] = {{EFFECT_POSITION_JUMP, 2, 0xFF, 1},
                        {EFFECT_POSITION_JUMP, 0, 0xFF, 0xFF},
                        {EFFECT_POSITION_JUMP, 1, 0xFF, 0},
                        {EFFECT_POSITION_JUMP, 3, 0, 1},
                        {EFFECT_PATTERN_BREAK, 0x37, 0xFF, 1}};
  for (const auto& c : cases) {
    SongPosition.breakRequested = 0xFF;
    SongPosition.jumpDelta = 1;
    DecodeCell(0, StoredCell({0, 0, c.effect, c.param}).data());
    EXPECT_EQ(SongPosition.breakRequested, c.breakRequested) << std::hex << int(c.effect) << int(c.param);
    EXPECT_EQ(SongPosition.jumpDelta, c.jumpDelta) << std::hex << int(c.effect) << int(c.param);
  }
}

// A sample number without a note switches the data under the playing note;
// a note without sample number retriggers the channel's sample.
TEST_F(Replay, SampleChangesAndRetriggers) {
  AddSample(2, std::vector<std::uint8_t>(64, 0x00), 32, 2);
  Patterns(1);
  SetCell(0, 0, 0, {1, C2});
  SetCell(0, 1, 0, {2, 0});
  SetCell(0, 2, 0, {0, 0, EFFECT_SET_VOLUME, 0x10});
  SetCell(0, 3, 0, {0, C2});
  SetSong({0});
  std::vector<ChannelState> atRowStart;
  ring_render::SetSubTickAction([&] {
    if (ring_render::AtRowStart()) atRowStart.push_back(Channels[0]);
  });
  const auto play = Play(9);
  ASSERT_GE(atRowStart.size(), 4u);
  const ChannelState& switched = atRowStart[1];
  EXPECT_EQ(switched.sampleNumber, 2);
  EXPECT_EQ(switched.volume, 32);
  EXPECT_EQ(switched.loopLow, 2);  // the limits of the note on sample 1
  EXPECT_EQ(switched.loopHigh, 32);
  EXPECT_GT(switched.positionInteger, 0);
  EXPECT_EQ(switched.sampleData, Module.SampleSegments[2]);
  const ChannelState& retriggered = atRowStart[3];
  EXPECT_EQ(retriggered.sampleNumber, 2);
  EXPECT_EQ(retriggered.volume, 16);  // not reset by a note without sample number
  EXPECT_EQ(retriggered.positionInteger, 0);
  EXPECT_EQ(retriggered.loopLow, 64);
  EXPECT_EQ(retriggered.loopHigh, 64);
  EXPECT_EQ(retriggered.nextMode, MODE_HOLD);
  // Sample 2 is 0 at volume 32: ClipTable[64 + 128] = 94.
  ASSERT_GE(play.blocks.size(), 3u);
#if TONVALA_SMALL
  EXPECT_EQ(FrameRuns(play.blocks[2], 1), (Runs{{898, AT_VOLUME_64}, {638, 94}}));
#else
  EXPECT_EQ(FrameRuns(play.blocks[2], 1), (Runs{{1014, AT_VOLUME_64}, {1034, 94}}));
#endif
}

TEST_F(Replay, SlidesBeforeEachSubTickArpeggioOnlyDuringIt) {
  Patterns(1);
  SetCell(0, 0, 0, {1, C2, EFFECT_SLIDE_DOWN, 3});
  SetCell(0, 0, 1, {1, C2, EFFECT_ARPEGGIO, 0x47});
  SetCell(0, 1, 0, {0, 0, EFFECT_SLIDE_UP, 1});
  SetSong({0});
  // Periods at the start of each sub-tick, before its slide and offset.
  std::vector<std::pair<int, int>> periods;
  ring_render::SetSubTickAction([&] {
    if (SongPosition.row < 2) periods.push_back({Channels[0].period, Channels[1].period});
  });
  Play(6);
  const std::vector<std::pair<int, int>> expected = {{428, 428}, {431, 428}, {434, 428}, {437, 428}, {440, 428},
                                                     {443, 428}, {442, 428}, {441, 428}, {440, 428}, {439, 428}};
  EXPECT_EQ(periods, expected);
}

// ---- Order changes --------------------------------------------------------

TEST_F(Replay, JumpsAndBreaksInOneRow) {
  struct Placement {
    std::uint8_t pattern;
    int row, channel;
    CellSpec cell;
  };
  struct Case {
    const char* what;
    std::vector<Placement> cells;
    std::vector<Position> rows;  // the first rows played
    bool songEnds;
  };
  const CellSpec brk{0, 0, EFFECT_PATTERN_BREAK, 0};
  auto jump = [](std::uint8_t target) { return CellSpec{0, 0, EFFECT_POSITION_JUMP, target}; };
  const Case cases[] = {
      {"D in 1, valid B in 3", {{0, 2, 0, brk}, {0, 2, 2, jump(2)}}, {{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}}, true},
      {"out-of-range B in 2, D in 3",
       {{0, 2, 1, jump(5)}, {0, 2, 2, brk}},
       {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1}},
       true},
      {"D in 1, out-of-range B in 3",
       {{0, 2, 0, brk}, {0, 2, 2, jump(3)}},
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {2, 0}, {2, 1}},
       true},
      {"two valid B", {{0, 2, 0, jump(2)}, {0, 2, 1, jump(1)}}, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}, true},
      {"B to its own position", {{0, 2, 3, jump(0)}}, {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}, {0, 0}}, false},
      {"B backwards",
       {{0, 2, 0, jump(2)}, {2, 0, 1, jump(1)}},
       {{0, 0}, {0, 1}, {0, 2}, {2, 0}, {1, 0}, {1, 1}, {2, 0}, {1, 0}},
       false},
  };
  for (const auto& c : cases) {
    ring_render::RestartReplay();
    Patterns(3);
    SetCell(0, 4, 0, brk);  // keeps the patterns short
    SetCell(1, 1, 0, brk);
    SetCell(2, 1, 0, brk);
    for (const auto& p : c.cells) SetCell(p.pattern, p.row, p.channel, p.cell);
    SetSong({0, 1, 2}, 1);
    std::vector<Position> rows;
    ring_render::SetSubTickAction([&] {
      if (ring_render::AtRowStart()) rows.push_back({SongPosition.orderIndex, SongPosition.row});
    });
    const auto play = Play(40);
    EXPECT_EQ(play.stopRequested, c.songEnds) << c.what;
    if (c.songEnds) {
      EXPECT_EQ(rows, c.rows) << c.what;
    } else {
      ASSERT_GE(rows.size(), c.rows.size()) << c.what;
      EXPECT_EQ(std::vector<Position>(rows.begin(), rows.begin() + c.rows.size()), c.rows) << c.what;
    }
  }
}

// ---- Keys -----------------------------------------------------------------

class Skips : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    // Pattern p starts with a note whose volume tells which pattern plays.
    Patterns(3);
    SetCell(0, 0, 0, {1, C2, EFFECT_SET_VOLUME, 64});
    SetCell(1, 0, 0, {1, C2, EFFECT_SET_VOLUME, 32});
    SetCell(2, 0, 0, {1, C2, EFFECT_SET_VOLUME, 16});
    SetSong({0, 1, 2});
    Program.OptionChars[4] = '1';  // the position numbers are shown
  }
  // Records each row start with the numbers on screen; at `mark` the row
  // number on screen is replaced, so a row that is not printed shows it.
  void TraceRows(std::vector<RowStart>& rows, Position mark, const std::function<void()>& extra = {}) {
    ring_render::SetSubTickAction([this, &rows, mark, extra] {
      if (ring_render::AtRowStart()) {
        rows.push_back({SongPosition.orderIndex, SongPosition.row, Screen(ORDER_TEXT_COLUMN), Screen(ROW_TEXT_COLUMN)});
        if (Position{SongPosition.orderIndex, SongPosition.row} == mark) MarkRowNumber();
      }
      if (extra) extra();
    });
  }
  static void MarkRowNumber() {
    TextCursor.CursorColumn = 67;
    TextCursor.CursorRow = 15;
    PrintString(reinterpret_cast<const std::uint8_t*>("zz$"));
  }
};

// "+" and "-" found at the start of a tick: the row in progress is abandoned
// and the new position's first row is rendered in the same tick.
TEST_F(Skips, KeysAtTheStartOfATick) {
  // An arpeggio in progress when the row is abandoned leaves the period clean.
  SetCell(0, 0, 1, {1, C2, EFFECT_ARPEGGIO, 0x47});
  std::vector<Position> rows;
  std::vector<std::uint16_t> arpeggioPeriods;
  ring_render::SetSubTickAction([&] {
    if (ring_render::AtRowStart()) {
      rows.push_back({SongPosition.orderIndex, SongPosition.row});
      arpeggioPeriods.push_back(Channels[1].period);
    }
  });
  const char keys[] = {0, 0, '+', '-', '-'};
  const auto play = Play(5, [&](int i) {
    if (keys[i]) ActOnKey(static_cast<std::uint8_t>(keys[i]));
  });
  EXPECT_EQ(rows, (std::vector<Position>{{0, 0}, {1, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(arpeggioPeriods, (std::vector<std::uint16_t>{C2, C2, C2, C2}));
  ASSERT_EQ(play.blocks.size(), 5u);
  const int volumeOf[] = {AT_VOLUME_64, AT_VOLUME_64, AT_32, AT_VOLUME_64, AT_VOLUME_64};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FrameRuns(play.blocks[i], 1), (Runs{{BlockSize, volumeOf[i]}})) << i;
  EXPECT_EQ(SkipRequest, 0);
  EXPECT_EQ(SongPosition.jumpDelta, 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(HooksRanDuring(i)) << i;
}

TEST_F(Skips, RowNumberAfterASkipAtTheStartOfATick) {
  std::vector<RowStart> rows;
  TraceRows(rows, {1, 0});
  Play(8, [&](int i) {
    if (i == 3) ActOnKey('+');  // row 1 of pattern 0 is playing
  });
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::make_tuple(rows[1].order, rows[1].row, rows[1].rowText), std::make_tuple(0, 1, std::string("01")));
  // The order number is printed, the first row's number is not; the next one is.
  EXPECT_EQ(std::make_tuple(rows[2].order, rows[2].row, rows[2].orderText, rows[2].rowText),
            std::make_tuple(1, 0, std::string("01"), std::string("01")));
  EXPECT_EQ(std::make_tuple(rows[3].order, rows[3].row, rows[3].rowText), std::make_tuple(1, 1, std::string("01")));
}

// A key between two sub-ticks of a tick that reaches a row end: the order
// changes there, and the new row plays and is printed as usual.
TEST_F(Skips, KeyInTheMiddleOfATick) {
  const Position keyRow = TONVALA_SMALL ? Position{0, 0} : Position{0, 1};
  const int keyCall = TONVALA_SMALL ? 2 : 4;
  std::vector<RowStart> rows;
  TraceRows(rows, {-1, -1}, [&] {
    if (Position{SongPosition.orderIndex, SongPosition.row} == keyRow && SongPosition.subTicksLeft == 1) {
      ActOnKey('+');
      MarkRowNumber();
    }
  });
  const auto play = Play(keyCall + 1);
  ASSERT_EQ(play.blocks.size(), static_cast<std::size_t>(keyCall + 1));
#if TONVALA_SMALL
  EXPECT_EQ(FrameRuns(play.blocks[keyCall], 1), (Runs{{898, AT_VOLUME_64}, {638, AT_32}}));
#else
  EXPECT_EQ(FrameRuns(play.blocks[keyCall], 1), (Runs{{2028, AT_VOLUME_64}, {20, AT_32}}));
#endif
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(std::make_tuple(rows.back().order, rows.back().row, rows.back().orderText, rows.back().rowText),
            std::make_tuple(1, 0, std::string("01"), std::string("00")));
  EXPECT_TRUE(HooksRanDuring(keyCall));
}

// A key whose row end lies in the next tick: the block finished while the
// request is pending gets no display, the next tick abandons the row.
TEST_F(Skips, BlockFinishedWhileASkipIsPending) {
  std::vector<RowStart> rows;
  TraceRows(rows, {-1, -1}, [&] {
    if (Position{SongPosition.orderIndex, SongPosition.row} == Position{0, 0} && SongPosition.subTicksLeft == 4) {
      ActOnKey('+');
      MarkRowNumber();
    }
  });
  const auto play = Play(2);
  ASSERT_EQ(play.blocks.size(), 2u);
  EXPECT_EQ(FrameRuns(play.blocks[0], 1), (Runs{{BlockSize, AT_VOLUME_64}}));
  EXPECT_EQ(FrameRuns(play.blocks[1], 1), (Runs{{BlockSize, AT_32}}));
  EXPECT_FALSE(HooksRanDuring(0));
  EXPECT_TRUE(HooksRanDuring(1));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::make_tuple(rows[1].order, rows[1].row, rows[1].orderText, rows[1].rowText),
            std::make_tuple(1, 0, std::string("01"), std::string("zz")));
}

// A request whose break a row decoding has cleared: the rest of the pattern
// runs through without output, its slides, speed and jump still count.
TEST_F(Skips, SkipRunsThroughTheRestOfThePattern) {
  SetCell(0, 5, 0, {0, 0, EFFECT_VOLUME_SLIDE, 0x02});
  SetCell(0, 6, 1, {0, 0, EFFECT_SET_SPEED, 0x03});
  SetCell(0, 7, 0, {0, 0, EFFECT_SLIDE_DOWN, 0x01});
  SetCell(0, 8, 2, {0, 0, EFFECT_POSITION_JUMP, 0x02});
  SetCell(2, 0, 0, {});  // pattern 2 leaves channel 1 as the skip left it
  std::vector<RowStart> rows;
  std::vector<ChannelState> ch1;
  std::vector<std::uint16_t> rowTicks;
  TraceRows(rows, {-1, -1}, [&] {
    if (ring_render::AtRowStart()) {
      ch1.push_back(Channels[0]);
      rowTicks.push_back(SongPosition.rowTickLength);
    }
  });
  const auto play = Play(4, [&](int i) {
    if (i == 2) SkipRequest = 0xFF;
  });
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(std::make_tuple(rows[1].order, rows[1].row, rows[1].orderText, rows[1].rowText),
            std::make_tuple(2, 0, std::string("02"), std::string("00")));
  EXPECT_EQ(std::make_tuple(rows[2].order, rows[2].row, rows[2].rowText), std::make_tuple(2, 1, std::string("01")));
  EXPECT_EQ(ch1[1].volume, 54);     // five steps of -2
  EXPECT_EQ(ch1[1].period, C2 + 5);  // five slides of +1, no arpeggio
  EXPECT_EQ(rowTicks[1], TickTable[3]);
  ASSERT_GE(play.blocks.size(), 3u);
  EXPECT_EQ(FrameRuns(play.blocks[2], 1), (Runs{{BlockSize, AT_54}}));
  EXPECT_TRUE(HooksRanDuring(2));
}

TEST_F(Skips, PlusOnTheLastPositionEndsTheSong) {
  Module.SongLength = 1;
  const auto play = Play(6, [&](int i) {
    if (i == 2) ActOnKey('+');
  });
  EXPECT_EQ(play.blocks.size(), 2u);
  EXPECT_EQ(play.calls, 3);
  EXPECT_TRUE(play.stopRequested);
  EXPECT_FALSE(play.exitCode.has_value());
  EXPECT_EQ(Program.ExitCode, 0);
}

// ---- Stop and song end ------------------------------------------------------

TEST_F(Replay, StopFoundAtARowEndEndsTheProgram) {
  Patterns(1);
  SetCell(0, 0, 0, {1, C2});
  struct Case {
    int call;  // Esc before this call
    std::size_t blocks;
    bool terminated;
  };
  // Call 1 renders no row end, call 2 the end of row 0.
  const Case cases[] = {{1, 2, false}, {2, 2, true}};
  for (const auto& c : cases) {
    ring_render::RestartReplay();
    SetSong({0});
    const auto play = Play(6, [&](int i) {
      if (i == c.call) {
        Program.StopRequested = 0xFF;
        Program.ExitCode = 128;
      }
    });
    EXPECT_EQ(play.blocks.size(), c.blocks) << c.call;
    EXPECT_EQ(play.exitCode.has_value(), c.terminated) << c.call;
    if (c.terminated) {
      EXPECT_EQ(*play.exitCode, 128);
    }
  }
}

TEST_F(Replay, SongEndsAfterItsLastPattern) {
  Patterns(1);
  SetCell(0, 0, 0, {1, C2, EFFECT_PATTERN_BREAK, 0});
  SetSong({0});
  const auto play = Play(10);
  // One row of 5 sub-ticks: two full blocks; the rest is never output.
  EXPECT_EQ(play.blocks.size(), 2u);
  EXPECT_EQ(play.calls, 3);
  EXPECT_TRUE(play.stopRequested);
  EXPECT_FALSE(play.exitCode.has_value());
  EXPECT_EQ(Program.ExitCode, 0);
  EXPECT_EQ(SongPosition.orderIndex, 1);
}

TEST_F(Replay, SongLengthZeroPlaysNothing) {
  Patterns(1);
  SetSong({});
  const auto play = Play(5);
  EXPECT_EQ(play.calls, 2);  // the first start's two calls, then the wait loop stops
  EXPECT_TRUE(play.blocks.empty());
  EXPECT_TRUE(play.stopRequested);
  EXPECT_FALSE(play.exitCode.has_value());
  EXPECT_EQ(OutputState.firstBlockPending, 0xFF);  // the card was never started
  EXPECT_EQ(OutputState.FillHalf, 0);
  for (int h = 0; h < 2; ++h) {
    for (auto v : ring_render::RingHalf(h)) ASSERT_EQ(v, 0x80);
  }
}

}  // namespace
