#include "app/install_block.h"

#include "app/build_config.h"

namespace {
constexpr std::uint8_t Lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
constexpr std::uint8_t Hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
}  // namespace

// Volatile and writable: the values come from the file as loaded, never from
// what the compiler saw, and the record stays in the image exactly once.
__attribute__((used)) volatile std::uint8_t InstallBlock[INSTALL_BLOCK_SIZE] = {
    'I', 'n', 's', 't', 'a', 'l', 'l', ':',
    Lo(DEFAULT_INSTALL_RESERVED), Hi(DEFAULT_INSTALL_RESERVED),
    Lo(DEFAULT_OUTPUT_RATE), Hi(DEFAULT_OUTPUT_RATE),
    Lo(DEFAULT_STEP_HIGH), Hi(DEFAULT_STEP_HIGH),
    Lo(DEFAULT_STEP_LOW), Hi(DEFAULT_STEP_LOW),
    0x01, 0x20, 0x00,
    'c', ':', '\\', 'c', 'o', 'm', 'm', 'a', 'n', 'd', '.', 'c', 'o', 'm',
    // a NUL and 22 zero bytes follow
};

static std::uint16_t InstallWord(int offset) {
  return static_cast<std::uint16_t>(InstallBlock[offset] | (InstallBlock[offset + 1] << 8));
}

std::uint16_t InstalledOutputRate() { return InstallWord(INSTALL_OUTPUT_RATE_OFFSET); }

std::uint32_t InstalledStepConstant() {
  return (std::uint32_t{InstallWord(INSTALL_STEP_HIGH_OFFSET)} << 16) | InstallWord(INSTALL_STEP_LOW_OFFSET);
}
