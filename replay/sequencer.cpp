#include "replay/sequencer.h"

#include "app/build_config.h"
#include "app/program.h"
#include "app/text_output.h"
#include "mixer/output.h"
#include "mixer/render.h"
#include "module/module.h"
#include "platform/pc.h"
#include "replay/channels.h"

namespace {

constexpr SongPositionRecord SONG_POSITION_START = {
    .orderIndex = 0,
    .row = 0,
    .subTicksLeft = 0,
    .jumpDelta = 1,
    .breakRequested = 0,
    .speed = 0,
    .rowTickLength = 0,
    .tickRemaining = 0,
};

constexpr int ROW_BYTES = 16;
constexpr int CELL_BYTES = 4;

// The steps of the cycle. Each one does its work and names the step that
// follows, so that a song looping for ever through B runs in this loop and
// not on the stack.
enum class Step { Render, EndSubTick, BeginSubTick, RowEnd, Start, ProcessRow, TickDone };

// The song is over once the position has run past its last order entry;
// nothing moves the position again after that.
bool SongOver() {
  return SongPosition.orderIndex >= Module.SongLength || SongPosition.orderIndex >= ORDER_TABLE_SIZE;
}

void PrintPosition(std::uint16_t column, std::uint8_t value) {
  TextCursor.CursorColumn = column;
  TextCursor.CursorRow = POSITION_TEXT_ROW;
  PrintHexByte(value);
}

int SubTickIndex() { return SUB_TICKS_PER_ROW - SongPosition.subTicksLeft; }

void RemoveArpeggioOffsets() {
  const int k = SubTickIndex();
  for (auto& ch : Channels) RemoveArpeggioOffset(ch, k);
}

Step DoRender() {
  const std::uint16_t room = BlockSize - OutputState.blockFill;
  const std::uint16_t n = SongPosition.tickRemaining < room ? SongPosition.tickRemaining : room;
  RenderChannels(n);
  OutputState.blockFill += n;
  OutputState.renderOffset += n;
  SongPosition.tickRemaining -= n;
  if (OutputState.blockFill >= BlockSize) {
    OutputBlock();
    return Step::TickDone;
  }
  return Step::EndSubTick;
}

Step DoEndSubTick() {
  const int k = SubTickIndex();
  for (auto& ch : Channels) EndSubTickEffects(ch, k);
  SongPosition.subTicksLeft -= 1;
  return SongPosition.subTicksLeft != 0 ? Step::BeginSubTick : Step::RowEnd;
}

Step DoBeginSubTick() {
  if (SubTickProbe) SubTickProbe();
  const int k = SubTickIndex();
  for (auto& ch : Channels) BeginSubTickEffects(ch, k);
  SongPosition.tickRemaining = SongPosition.rowTickLength;
  return Step::Render;
}

Step ChangeOrder() {
  SongPosition.orderIndex = static_cast<std::uint8_t>(SongPosition.orderIndex + SongPosition.jumpDelta);
  SongPosition.jumpDelta = 1;
  SkipRequest = 0;
  return Step::Start;
}

Step DoRowEnd() {
  // Inside the card interrupt: the program ends here and the tick never returns.
  if (Program.StopRequested) ExitProgram();
  if (SongPosition.breakRequested) return ChangeOrder();
  SongPosition.row += 1;
  return Step::ProcessRow;
}

Step DoStart() {
  if (SongOver()) {
    Program.StopRequested = FLAG_SET;
    return Step::TickDone;
  }
  SongPosition.row = 0;
  if (GraphicScreenOption()) PrintPosition(ORDER_TEXT_COLUMN, SongPosition.orderIndex);
  return Step::ProcessRow;
}

// The 16 bytes of the current row; an empty row where the order entry names
// no loaded pattern.
const std::uint8_t* CurrentRowCells() {
  static const std::uint8_t EMPTY_ROW[ROW_BYTES] = {};
  const std::uint8_t pattern = Module.OrderTable[SongPosition.orderIndex];
  if (pattern >= PATTERN_SLOTS || Module.PatternSegments[pattern] == 0) return EMPTY_ROW;
  const std::uint8_t* cells =
      pc::Span(Module.PatternSegments[pattern], static_cast<std::uint16_t>(SongPosition.row * ROW_BYTES), ROW_BYTES);
  return cells ? cells : EMPTY_ROW;
}

// A skipped row still gets its five sub-ticks of effects, at once: the
// slides and volume steps stay, each arpeggio offset comes off again at once.
void RunSkippedRowSlides() {
  for (int k = 0; k < SUB_TICKS_PER_ROW; ++k) {
    for (auto& ch : Channels) {
      BeginSubTickEffects(ch, k);
      EndSubTickEffects(ch, k);
    }
  }
}

Step DoProcessRow() {
  if (SongPosition.row >= ROWS_PER_PATTERN) return ChangeOrder();
  if (!skipInProgress && GraphicScreenOption()) PrintPosition(ROW_TEXT_COLUMN, SongPosition.row);
  // An order change in this tick has completed the skip.
  if (skipInProgress && !SkipRequest) skipInProgress = 0;
  SongPosition.breakRequested = 0;
  const std::uint8_t* cells = CurrentRowCells();
  for (int c = 0; c < CHANNEL_COUNT; ++c) DecodeCell(c, cells + c * CELL_BYTES);
  if (skipInProgress) {
    RunSkippedRowSlides();
    return Step::RowEnd;
  }
  SongPosition.rowTickLength = SongPosition.speed;
  for (auto& ch : Channels) SelectSampleData(ch);
  SongPosition.subTicksLeft = SUB_TICKS_PER_ROW;
  return Step::BeginSubTick;
}

Step DoStep(Step step) {
  switch (step) {
    case Step::Render:
      return DoRender();
    case Step::EndSubTick:
      return DoEndSubTick();
    case Step::BeginSubTick:
      return DoBeginSubTick();
    case Step::RowEnd:
      return DoRowEnd();
    case Step::Start:
      return DoStart();
    case Step::ProcessRow:
      return DoProcessRow();
    case Step::TickDone:
      break;
  }
  return Step::TickDone;
}

void RunFrom(Step step) {
  while (step != Step::TickDone) step = DoStep(step);
}

}  // namespace

SongPositionRecord SongPosition = SONG_POSITION_START;
std::uint8_t SkipRequest = 0;
std::uint8_t skipInProgress = 0;
void (*SubTickProbe)() = nullptr;

void ReplayStart() { RunFrom(Step::Start); }
void ProcessRow() { RunFrom(Step::ProcessRow); }
void BeginSubTick() { RunFrom(Step::BeginSubTick); }
void EndSubTick() { RunFrom(Step::EndSubTick); }
void RowEnd() { RunFrom(Step::RowEnd); }

void ReplayTick() {
  // After the song has ended no row is set up any more (with a song length
  // of 0 none ever was): the tick does nothing, and the main flow's wait
  // loop finds StopRequested set and shuts the program down.
  if (SongOver()) return;
  skipInProgress = SkipRequest;
  if (skipInProgress) {
    // Abandon the sub-tick in progress: no more rendering, no volume step.
    RemoveArpeggioOffsets();
    RunFrom(Step::RowEnd);
    return;
  }
  RunFrom(SongPosition.tickRemaining > 0 ? Step::Render : Step::EndSubTick);
}

void ResetReplayState() {
  SongPosition = SONG_POSITION_START;
  SkipRequest = 0;
  skipInProgress = 0;
  SubTickProbe = nullptr;
  for (auto& ch : Channels) ch = CHANNEL_START;
  ResetOutputState();
}
