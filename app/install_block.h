// The installed configuration: a 56-byte record in the executable that the
// separate installer finds by its marker and fills in. The player only reads
// it, at run time, so a patched executable plays at the patched values.
#pragma once
#include <cstdint>

constexpr int INSTALL_BLOCK_SIZE = 56;
constexpr int INSTALL_OUTPUT_RATE_OFFSET = 10;
constexpr int INSTALL_STEP_HIGH_OFFSET = 12;
constexpr int INSTALL_STEP_LOW_OFFSET = 14;

extern volatile std::uint8_t InstallBlock[INSTALL_BLOCK_SIZE];

std::uint16_t InstalledOutputRate();
std::uint32_t InstalledStepConstant();
