// DOS (interrupt 21h) as far as the player uses it. Each call is named after
// the function it models and returns what DOS returns in registers: the
// carry flag, AX, and where it matters BX.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct DosResult {
  bool carry = false;
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
};

// DOS error codes used here.
constexpr std::uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr std::uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr std::uint16_t DOS_TOO_MANY_FILES = 4;
constexpr std::uint16_t DOS_ACCESS_DENIED = 5;
constexpr std::uint16_t DOS_INVALID_HANDLE = 6;
constexpr std::uint16_t DOS_MCB_DESTROYED = 7;
constexpr std::uint16_t DOS_INSUFFICIENT_MEMORY = 8;
constexpr std::uint16_t DOS_INVALID_BLOCK = 9;
constexpr std::uint16_t DOS_INVALID_FUNCTION = 1;

// What the loader puts into the program's memory block: its size in
// paragraphs (PSP excluded) and the initialised areas of the image.
struct ProgramImage {
  struct Area {
    std::uint32_t offset;  // from the start of the image (PSP + 10h paragraphs)
    std::span<const std::uint8_t> bytes;
  };
  std::uint16_t paragraphs = 0;
  std::vector<Area> areas;
};

}  // namespace platform
