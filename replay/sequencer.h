// The sequencer: song position, rows of five sub-ticks, blocks of output.
// One ReplayTick renders exactly one block; inside it the steps below hand
// over to each other until the block is full, the song ends, or a stop
// request found at a row end ends the program.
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

// Called at the start of every rendered sub-tick when set; empty in the
// program. Tests use it to act like an interrupt arriving between sub-ticks.
extern void (*SubTickProbe)();

// Entry points of the cycle. Each one runs the cycle from its own step until
// the tick ends: a block has been output, the song has ended, or a stop
// request has been found at a row end (ExitProgram, no return).
void ReplayStart();
void ReplayTick();
void ProcessRow();
void BeginSubTick();
void EndSubTick();
void RowEnd();

// Song position, flags, channels and output block state back to their start
// values, as the program has them before loading; `speed` is 0 until the
// loader (or a test) sets it. The program itself relies on static
// initialisation; tests and benchmarks play several songs in one process.
void ResetReplayState();
