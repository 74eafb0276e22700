#include "display/analyser.h"

#include <cstdlib>
#include <cstring>

#include "app/build_config.h"
#include "display/channel_scopes.h"
#include "display/output_scope.h"
#include "display/vga_registers.h"
#include "mixer/vector_kernels.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t FRAME_STEP = 2 * SCOPE_FRAME_DISTANCE;  // bytes between used frames
constexpr int FIRST_LOW_PASS_SHIFT = 7;                          // stage 1: a box of 128
constexpr std::uint16_t BAR_BOTTOM_ROW = SCREEN_ROWS - 1;

// Silence everywhere: the history holds mid-scale values.
constexpr AnalyserWorkAreaRecord ANALYSER_WORK_AREA_START = [] {
  AnalyserWorkAreaRecord a{};
  for (auto& v : a.x) v = 0x80;
  for (auto& v : a.lp) v = 0x80;
  return a;
}();

constexpr std::uint16_t BandBottom(int band) { return ScreenOffset(static_cast<std::uint16_t>(136 + 48 * band), BAR_BOTTOM_ROW); }

std::uint8_t Mono(const std::uint8_t* frame) { return static_cast<std::uint8_t>((frame[0] >> 1) + (frame[1] >> 1)); }

// The sum of the distances between two rows of 512 bytes, in a loop the
// compiler does sixteen bytes at a time.
std::uint32_t SumDistances(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint32_t sum = 0;
  for (int k = 0; k < ANALYSER_FRAMES; ++k) sum += static_cast<std::uint32_t>(std::abs(a[k] - b[k]));
  return sum;
}

std::uint16_t BarTarget(std::uint16_t rows) { return rows > BAR_MAX_HEIGHT ? BAR_MAX_HEIGHT : rows; }

// A bar row below the screen (the left level bar's row 0) is not drawn.
void PaintBarRow(std::uint16_t bottom, std::uint16_t h, const std::uint8_t* colours) {
  const std::uint32_t offset = bottom - std::uint32_t{h} * SCREEN_ROW_BYTES;
  if (offset >= VISIBLE_SCREEN_BYTES) return;
  for (std::uint16_t j = 0; j < 4; ++j) pc::Poke(VIDEO_SEGMENT, static_cast<std::uint16_t>(offset + j), colours[j]);
}

void PaintBarRows(const BarGeometry& bar, std::uint16_t from, std::uint16_t count, const std::uint8_t* colours) {
  for (std::uint16_t h = from; h < from + count; ++h) {
    PaintBarRow(bar.bottom, h, colours);
    if (bar.twin) PaintBarRow(bar.twinBottom, h, colours);
  }
}

void FillMonoBuffer(const std::uint8_t* half) {
  std::uint8_t* m = AnalyserWorkArea.x + ANALYSER_HISTORY;
  for (std::uint16_t k = 0; k < ANALYSER_FRAMES; ++k, half += FRAME_STEP) m[k] = Mono(half);
}

// Stage 1 of the next block reads X[0 ... 127], the 128 values before its
// first analysed frame: the last 128 mono values of this block are exactly
// that signal, on the scale of M.
void KeepHistory(const std::uint8_t* half) {
  const std::uint8_t* frame = half + (ANALYSER_FRAMES - ANALYSER_HISTORY) * FRAME_STEP;
  for (std::uint16_t j = 0; j < ANALYSER_HISTORY; ++j, frame += FRAME_STEP) AnalyserWorkArea.x[j] = Mono(frame);
}

void SetBarState() {
  SetGraphicsRegister(GRAPHICS_MODE, 2);
  SetGraphicsRegister(GRAPHICS_BIT_MASK, 0xFF);
}

void SetBarEndState() {
  SetGraphicsRegister(GRAPHICS_MODE, 0);
  SetGraphicsRegister(GRAPHICS_BIT_MASK, 0xFF);
}

// A level is the sum of the distances from a row that holds the mean in
// every byte; a plain sum is the distance from a row of zeros.
const std::uint8_t ZERO_ROW[ANALYSER_FRAMES] = {};
std::uint8_t MeanRow[ANALYSER_FRAMES];
// The level meter's values: the mean of each used frame's two bytes.
std::uint8_t FrameMeans[ANALYSER_FRAMES];

// The running sums of the stage at work, one more than X has values.
std::uint16_t RunningSums[ANALYSER_HISTORY + ANALYSER_FRAMES + 1];

const std::uint8_t BAR_OFF[4] = {COLOUR_BACKGROUND, COLOUR_BACKGROUND, COLOUR_BACKGROUND, COLOUR_BACKGROUND};

}  // namespace

AnalyserWorkAreaRecord AnalyserWorkArea = ANALYSER_WORK_AREA_START;
std::array<std::uint16_t, BAR_COUNT> BarHeights = {};

// The right bar stands on the bottom row, the left one a row lower.
const BarGeometry LevelMeterBar = {ScreenOffset(608, BAR_BOTTOM_ROW), true, ScreenOffset(0, SCREEN_ROWS), {7, 10, 10, 7}};
const BarGeometry BandBars[ANALYSER_BANDS] = {
    {BandBottom(0), false, 0, {14, 11, 11, 14}}, {BandBottom(1), false, 0, {14, 11, 11, 14}},
    {BandBottom(2), false, 0, {14, 11, 11, 14}}, {BandBottom(3), false, 0, {14, 11, 11, 14}},
    {BandBottom(4), false, 0, {14, 11, 11, 14}}, {BandBottom(5), false, 0, {14, 11, 11, 14}},
    {BandBottom(6), false, 0, {14, 11, 11, 14}}, {BandBottom(7), false, 0, {14, 11, 11, 14}},
};

// Box low-pass of 2^shift values centred half a sample after each value of
// the stage window. The box sums come from running sums of X:
// RunningSums[n] = X[0] + ... + X[n - 1], kept in 16 bits, and the box
// X[65 + k - h ... 64 + k + h] sums to RunningSums[65 + k + h] minus
// RunningSums[65 + k - h]. A box never sums to more than 128*255, so the
// wrap-around of the 16 bits cancels in the difference.
void LowPassStage(int shift) {
  const int halfBox = 1 << (shift - 1);
  const int first = STAGE_WINDOW + 1 - halfBox;
  const int count = ANALYSER_FRAMES - 1 + 2 * halfBox;
  const std::uint8_t* const x = AnalyserWorkArea.x + first;
  std::uint16_t* const sums = RunningSums + first;
  sums[0] = 0;
  if (!RunningSumsVector(x, sums, count)) {
    std::uint16_t sum = 0;
#pragma GCC unroll 4
    for (int n = 0; n < count; ++n) {
      sum = static_cast<std::uint16_t>(sum + x[n]);
      sums[n + 1] = sum;
    }
  }
  const std::uint16_t* const upper = sums + 2 * halfBox;
  std::uint8_t* const lp = AnalyserWorkArea.lp;
  for (int k = 0; k < ANALYSER_FRAMES; ++k) {
    const auto box = static_cast<std::uint16_t>(upper[k] - sums[k]);
    lp[k] = static_cast<std::uint8_t>(box >> shift);
  }
}

// Mean, then the mean distance from it (sum / 256): 0 ... 510.
std::uint16_t StageLevel(const std::uint8_t* values) {
  const auto mean = static_cast<std::uint8_t>(SumDistances(values, ZERO_ROW) >> 9);
  std::memset(MeanRow, mean, sizeof MeanRow);
  return static_cast<std::uint16_t>(SumDistances(values, MeanRow) >> 8);
}

// What the low-pass leaves over replaces the stage window, around 128.
void KeepRemainder() {
  std::uint8_t* x = AnalyserWorkArea.x + STAGE_WINDOW;
  const std::uint8_t* lp = AnalyserWorkArea.lp;
  for (std::uint16_t k = 0; k < ANALYSER_FRAMES; ++k) x[k] = static_cast<std::uint8_t>(x[k] - lp[k] + 0x80);
}

void MoveBar(std::uint16_t target, std::uint16_t& height, const BarGeometry& bar) {
  if (target > height) {
    const std::uint16_t n = target - height > BAR_STEP ? BAR_STEP : static_cast<std::uint16_t>(target - height);
    PaintBarRows(bar, height, n, bar.colours);
    height = static_cast<std::uint16_t>(height + n);
  } else if (target < height) {
    const std::uint16_t n = height - target > BAR_STEP ? BAR_STEP : static_cast<std::uint16_t>(height - target);
    height = static_cast<std::uint16_t>(height - n);
    PaintBarRows(bar, height, n, BAR_OFF);
  }
}

void RunOctaveAnalyser(const std::uint8_t* half) {
  SetBarState();
  FillMonoBuffer(half);
  for (int band = 0; band < ANALYSER_BANDS - 1; ++band) {
    LowPassStage(FIRST_LOW_PASS_SHIFT - band);
    const std::uint16_t level = StageLevel(AnalyserWorkArea.lp);
    KeepRemainder();
    MoveBar(BarTarget(static_cast<std::uint16_t>(4 * level)), BarHeights[1 + band], BandBars[band]);
  }
  const std::uint16_t level = StageLevel(AnalyserWorkArea.x + STAGE_WINDOW);
  MoveBar(BarTarget(static_cast<std::uint16_t>(4 * level)), BarHeights[ANALYSER_BANDS], BandBars[ANALYSER_BANDS - 1]);
  KeepHistory(half);
  SetBarEndState();
}

void DrawLevelMeter(const std::uint8_t* half) {
  std::uint32_t sum = 0;
  const std::uint8_t* frame = half;
  for (std::uint16_t k = 0; k < ANALYSER_FRAMES; ++k, frame += FRAME_STEP) {
    const int both = frame[0] + frame[1];
    sum += static_cast<std::uint32_t>(both);
    FrameMeans[k] = static_cast<std::uint8_t>(both >> 1);
  }
  std::memset(MeanRow, static_cast<int>((sum >> 1) >> 9), sizeof MeanRow);
  const std::uint32_t spread = SumDistances(FrameMeans, MeanRow);
  SetBarState();
  MoveBar(BarTarget(static_cast<std::uint16_t>(spread >> 7)), BarHeights[LEVEL_METER_BAR], LevelMeterBar);
  SetBarEndState();
}

void ResetDisplayState() {
  ResetChannelScopes();
  ResetOutputScope();
  AnalyserWorkArea = ANALYSER_WORK_AREA_START;
  BarHeights = {};
}
