#include "mixer/window_tables.h"

#include <cstring>

WindowTable ClipWindows;
WindowTable VolumeWindows[VOLUME_ROWS];

namespace {

constexpr int STEPS = WINDOW - 1;  // between the entries of a piece

// The pieces told apart by their steps alone; the order in which the run
// holds them, and where.
struct Shapes {
  int count;
  std::uint8_t steps[WINDOW_PIECES_MAX][STEPS];
  int of[WINDOW_PIECES_MAX];  // each piece's shape
  int order[WINDOW_PIECES_MAX];
  int offset[WINDOW_PIECES_MAX];  // of each shape in the run
};

void FindShapes(const std::uint8_t* table, int pieces, Shapes& shapes) {
  shapes.count = 0;
  for (int h = 0; h < pieces; ++h) {
    std::uint8_t steps[STEPS];
    for (int l = 0; l < STEPS; ++l) steps[l] = static_cast<std::uint8_t>(table[WINDOW * h + l + 1] - table[WINDOW * h + l]);
    int s = 0;
    while (s < shapes.count && std::memcmp(shapes.steps[s], steps, STEPS) != 0) ++s;
    if (s == shapes.count) std::memcpy(shapes.steps[shapes.count++], steps, STEPS);
    shapes.of[h] = s;
  }
}

// How many of a's last steps are b's first ones (a and b differ).
int Overlap(const std::uint8_t* a, const std::uint8_t* b) {
  for (int o = STEPS - 1; o > 0; --o) {
    if (std::memcmp(a + STEPS - o, b, static_cast<std::size_t>(o)) == 0) return o;
  }
  return 0;
}

// A short run: from each shape in turn, the chain that always goes on with
// the unplaced shape that overlaps its last one most; the shortest chain is
// kept. Returns the run's length in steps.
int ChainShapes(Shapes& shapes) {
  const int n = shapes.count;
  int overlap[WINDOW_PIECES_MAX][WINDOW_PIECES_MAX];
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) overlap[a][b] = a == b ? 0 : Overlap(shapes.steps[a], shapes.steps[b]);
  }
  int best = 0;
  for (int first = 0; first < n; ++first) {
    bool placed[WINDOW_PIECES_MAX] = {};
    int order[WINDOW_PIECES_MAX];
    int offset[WINDOW_PIECES_MAX];
    order[0] = first;
    offset[first] = 0;
    placed[first] = true;
    int length = STEPS;
    for (int k = 1; k < n; ++k) {
      const int last = order[k - 1];
      int next = -1;
      for (int s = 0; s < n; ++s) {
        if (!placed[s] && (next < 0 || overlap[last][s] > overlap[last][next])) next = s;
      }
      order[k] = next;
      offset[next] = length - overlap[last][next];
      placed[next] = true;
      length = offset[next] + STEPS;
    }
    if (best == 0 || length < best) {
      best = length;
      std::memcpy(shapes.order, order, sizeof order);
      std::memcpy(shapes.offset, offset, sizeof offset);
    }
  }
  return best;
}

}  // namespace

std::uint8_t WindowEntry(const WindowTable& windows, int i) {
  const int h = i / WINDOW;
  return static_cast<std::uint8_t>(windows.base[h] + windows.run[windows.start[h] + i % WINDOW]);
}

bool DeriveWindows(const std::uint8_t* table, int pieces, int runMax, WindowTable& windows) {
  windows = {};
  if (pieces < 1 || pieces > WINDOW_PIECES_MAX) return false;
  Shapes shapes;
  FindShapes(table, pieces, shapes);
  const int length = ChainShapes(shapes) + 1;
  if (length > runMax || length > WINDOW_RUN_MAX) return false;
  windows.runLength = static_cast<std::uint8_t>(length);
  for (int k = 0; k < shapes.count; ++k) {
    const int s = shapes.order[k];
    for (int l = 0; l < STEPS; ++l) {
      const int at = shapes.offset[s] + l;
      windows.run[at + 1] = static_cast<std::uint8_t>(windows.run[at] + shapes.steps[s][l]);
    }
  }
  for (int h = 0; h < pieces; ++h) {
    windows.start[h] = static_cast<std::uint8_t>(shapes.offset[shapes.of[h]]);
    windows.base[h] = static_cast<std::uint8_t>(table[WINDOW * h] - windows.run[windows.start[h]]);
  }
  for (int i = 0; i < pieces * WINDOW; ++i) {
    if (WindowEntry(windows, i) != table[i]) {
      windows = {};
      return false;
    }
  }
  windows.exact = true;
  return true;
}

// Only the forms of x86-64 and ARM shuffle the windows. The page's SIMD128
// loops gather each entry from the tables themselves, and every run of the
// page would pay for windows that nothing reads; where no windows are
// derived, none is exact.
void BuildWindowTables() {
#if defined(__x86_64__) || defined(__aarch64__)
  DeriveWindows(ClipTable, CLIP_TABLE_SIZE / WINDOW, CLIP_RUN_MAX, ClipWindows);
  for (int v = 0; v < VOLUME_ROWS; ++v) DeriveWindows(VolumeTable + 256 * v, 256 / WINDOW, VOLUME_RUN_MAX, VolumeWindows[v]);
#endif
}
