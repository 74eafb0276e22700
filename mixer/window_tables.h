// The ClipTable and the VolumeTable rows once more, for the vector loops
// whose lookup shuffles 16-byte pieces: every 16-entry piece of a table is
// a window into one short run of bytes, raised by a byte of its own, so
//   entry 16h + l = base[h] + run[start[h] + l]   (modulo 256).
// Their pieces differ only where their steps fall, and a few dozen bytes
// hold all of them, so a lookup shuffles the run's few pieces instead of
// each of the table's. Derived whenever the tables are built (in builds
// whose loops shuffle them), and marked exact only where every entry comes
// out as the table's own.
#pragma once
#include <cstdint>

#include "mixer/tables.h"

constexpr int WINDOW = 16;
constexpr int WINDOW_PIECES_MAX = CLIP_TABLE_SIZE / WINDOW;
// The vector loops shuffle three pieces of the ClipTable's run and two of a
// VolumeTable row's.
constexpr int CLIP_RUN_MAX = 48;
constexpr int VOLUME_RUN_MAX = 32;
constexpr int WINDOW_RUN_MAX = CLIP_RUN_MAX;

struct WindowTable {
  std::uint8_t base[WINDOW_PIECES_MAX];
  std::uint8_t start[WINDOW_PIECES_MAX];
  std::uint8_t run[WINDOW_RUN_MAX];
  std::uint8_t runLength;
  bool exact;  // every entry comes out of the run; otherwise nothing is kept
};

extern WindowTable ClipWindows;
extern WindowTable VolumeWindows[VOLUME_ROWS];

// Derives the windows of a table of pieces * 16 bytes (at most
// WINDOW_PIECES_MAX pieces) whose run fits in runMax bytes (at most
// WINDOW_RUN_MAX); false, and the result not exact, where it does not.
bool DeriveWindows(const std::uint8_t* table, int pieces, int runMax, WindowTable& windows);
// Entry i as the windows give it.
std::uint8_t WindowEntry(const WindowTable& windows, int i);
void BuildWindowTables();
