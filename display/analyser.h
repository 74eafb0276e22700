// The level meters and the eight-band octave analyser: bars that follow the
// mixed output of each block by at most BAR_STEP rows per block.
#pragma once
#include <array>
#include <cstdint>

constexpr std::uint16_t BAR_MAX_HEIGHT = 89;
constexpr std::uint16_t BAR_STEP = 6;
constexpr int ANALYSER_BANDS = 8;
constexpr std::uint16_t ANALYSER_FRAMES = 512;
constexpr std::uint16_t ANALYSER_HISTORY = 128;
constexpr std::uint16_t STAGE_WINDOW = 64;  // X[64 ... 575] is what each stage filters

// X: history (0-127) and the block's mono values M (128-639); LP: the
// low-pass output of the stage at work.
struct AnalyserWorkAreaRecord {
  std::uint8_t x[ANALYSER_HISTORY + ANALYSER_FRAMES];
  std::uint8_t lp[ANALYSER_FRAMES];
};
extern AnalyserWorkAreaRecord AnalyserWorkArea;

// Displayed heights in rows: the level meter first, then bands 1 ... 8.
constexpr int LEVEL_METER_BAR = 0;
constexpr int BAR_COUNT = 1 + ANALYSER_BANDS;
extern std::array<std::uint16_t, BAR_COUNT> BarHeights;

// Where a bar stands: bar row h is `bottom` minus h screen rows, four
// PixelGroups wide. The level meter is two bars moving together.
struct BarGeometry {
  std::uint16_t bottom;
  bool twin;
  std::uint16_t twinBottom;
  std::uint8_t colours[4];
};
extern const BarGeometry LevelMeterBar;
extern const BarGeometry BandBars[ANALYSER_BANDS];

// `half`: the ring half just mixed, BlockSize stereo frames; every
// SCOPE_FRAME_DISTANCE-th frame is analysed.
void RunOctaveAnalyser(const std::uint8_t* half);
void DrawLevelMeter(const std::uint8_t* half);
// The steps of one stage, on AnalyserWorkArea: LP[k] := the mean of the
// 2^shift values of X around X[64+k]; the stage level of 512 values (their
// mean distance from their mean, sum / 256); X[64+k] := X[64+k] - LP[k] + 128
// (mod 256).
void LowPassStage(int shift);
std::uint16_t StageLevel(const std::uint8_t* values);
void KeepRemainder();
// Moves the bar toward `target` by at most BAR_STEP rows (in write mode 2).
void MoveBar(std::uint16_t target, std::uint16_t& height, const BarGeometry& bar);
// Every display's lists, heights and work area back to their start values.
void ResetDisplayState();
