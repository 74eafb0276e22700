// The sequencer: song position, rows of five sub-ticks, blocks of output.
#pragma once
#include <cstdint>

constexpr int SUB_TICKS_PER_ROW = 5;

struct SongPositionRecord {
  std::uint8_t orderIndex;
  std::uint8_t row;             // 64: the pattern is finished
  std::uint16_t subTicksLeft;   // 5 down to 1 while a row plays
  std::uint8_t jumpDelta;       // added modulo 256 to orderIndex when the pattern ends
  std::uint8_t breakRequested;  // 0 or 0xFF
  std::uint16_t speed;          // samples per sub-tick as last chosen (a TickTable entry)
  std::uint16_t rowTickLength;  // samples per sub-tick of the row now playing
  std::uint16_t tickRemaining;  // samples of the current sub-tick not yet rendered
};

// Shared with the keyboard interrupt: every field is written with single stores.
extern SongPositionRecord SongPosition;
extern std::uint8_t SkipRequest;
extern std::uint8_t skipInProgress;

void ReplayStart();
void ReplayTick();
void ProcessRow();
void BeginSubTick();
void EndSubTick();
void RowEnd();
