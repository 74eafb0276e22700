#include "mixer/tables.h"

#include <cstring>

#include "app/install_block.h"
#include "app/program.h"
#include "mixer/window_tables.h"

std::uint8_t ClipTable[CLIP_TABLE_SIZE];
std::uint8_t VolumeTable[VOLUME_ROWS * 256];
std::uint16_t StepTable[STEP_TABLE_SIZE];
std::uint16_t TickTable[TICK_TABLE_SIZE];

// Three octaves of Amiga periods, lowest note first.
const std::uint16_t PeriodTable[PERIOD_TABLE_SIZE] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

static void BuildClipTable() {
  // The sum of two channels around its centre 256, scaled by 128/237 and clipped.
  for (int i = 0; i < CLIP_TABLE_SIZE; ++i) {
    int q = (i - 256) * 128 / 237;  // C++ division truncates toward zero
    if (q < -128) q = -128;
    if (q > 127) q = 127;
    ClipTable[i] = static_cast<std::uint8_t>(q + 128);
  }
}

static void BuildVolumeTable() {
  for (int v = 0; v < VOLUME_ROWS; ++v) {
    for (int s = 0; s < 256; ++s) {
      const int d = (s - 128) * v;
      // An arithmetic shift: negative products round toward minus infinity.
      VolumeTable[v * 256 + s] = static_cast<std::uint8_t>((d >> 6) + 128);
    }
  }
}

static void BuildStepTable() {
  const std::uint32_t constant = InstalledStepConstant();
  const std::uint32_t high = constant >> 16;
  StepTable[0] = 0;
  for (std::uint32_t p = 1; p < STEP_TABLE_SIZE; ++p) {
    // Only where the quotient fits 16 bits, that is below one byte per sample.
    StepTable[p] = p > high ? static_cast<std::uint16_t>(constant / p) : 0;
  }
}

void BuildTickTable() {
  const std::uint32_t rate = InstalledOutputRate();
  for (std::uint32_t i = 0; i < TICK_TABLE_SIZE; ++i) {
    TickTable[i] = static_cast<std::uint16_t>((rate * i / 250) & 0xFFFE);
  }
}

// Adding 80h flips a byte's top bit and nothing else, so eight bytes flip
// at once; a sample is often tens of kilobytes.
void BiasSampleBytes(std::uint8_t* data, std::uint16_t length) {
  constexpr std::uint64_t TOP_BITS = 0x8080808080808080;
  std::uint32_t k = 0;
  for (; k + sizeof TOP_BITS <= length; k += sizeof TOP_BITS) {
    std::uint64_t bytes;
    std::memcpy(&bytes, data + k, sizeof bytes);
    bytes ^= TOP_BITS;
    std::memcpy(data + k, &bytes, sizeof bytes);
  }
  for (; k < length; ++k) data[k] = static_cast<std::uint8_t>(data[k] ^ 0x80);
}

void BuildMixTables() {
  Program.ExitCode = 0;
  BuildClipTable();
  BuildVolumeTable();
  BuildWindowTables();
  BuildStepTable();
  BuildTickTable();
  Program.StopRequested = 0;
  DetectDesqview();
}
