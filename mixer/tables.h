// The mixing tables: every scaling the mixer does while it plays is one of
// these lookups, computed once at start-up from the installed configuration.
#pragma once
#include <cstdint>

#include "module/module.h"

constexpr int CLIP_TABLE_SIZE = 512;
constexpr int VOLUME_ROWS = MAX_VOLUME + 1;
constexpr int STEP_TABLE_SIZE = 1024;
constexpr int TICK_TABLE_SIZE = 32;
constexpr int PERIOD_TABLE_SIZE = 36;

extern std::uint8_t ClipTable[CLIP_TABLE_SIZE];
extern std::uint8_t VolumeTable[VOLUME_ROWS * 256];
extern std::uint16_t StepTable[STEP_TABLE_SIZE];
extern std::uint16_t TickTable[TICK_TABLE_SIZE];
extern const std::uint16_t PeriodTable[PERIOD_TABLE_SIZE];

void BuildMixTables();
void BuildTickTable();
// A sample's signed bytes as the volume table indexes them: around 128.
void BiasSampleBytes(std::uint8_t* data, std::uint16_t length);
