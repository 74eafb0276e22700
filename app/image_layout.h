// The program image as DOS loads it, in this order: stack, data segment,
// channel-scope code, main code segment, title picture data, picture
// decoder. Sizes are those of the real program's parts; the picture and its
// decoder come last so that start-up can hand them back to DOS.
#pragma once
#include <cstdint>

#include "app/build_config.h"
#include "platform/dos.h"

constexpr std::uint32_t Paragraphs(std::uint32_t bytes) { return (bytes + 15) / 16; }

constexpr std::uint32_t IMAGE_STACK_BYTES = 1024;
// Render buffers, the mixing tables, the module bookkeeping, display state,
// texts and the remaining variables.
constexpr std::uint32_t IMAGE_DATA_BYTES = 4u * BlockSize + 16640 + 2048 + 512 + 64 + 72 + 1520 + 3072 + 1170 + 1024 + 1024;
constexpr std::uint32_t IMAGE_SCOPE_CODE_BYTES = 1536;
constexpr std::uint32_t IMAGE_MAIN_CODE_BYTES = 12288;
constexpr std::uint32_t TITLE_PICTURE_BYTES = 47430;
constexpr std::uint32_t IMAGE_DECODER_BYTES = 512;

// Paragraph offsets from the start of the image (PSP + 10h).
constexpr std::uint16_t IMAGE_DATA_PARA = Paragraphs(IMAGE_STACK_BYTES);
constexpr std::uint16_t IMAGE_SCOPE_CODE_PARA = IMAGE_DATA_PARA + Paragraphs(IMAGE_DATA_BYTES);
constexpr std::uint16_t IMAGE_MAIN_CODE_PARA = IMAGE_SCOPE_CODE_PARA + Paragraphs(IMAGE_SCOPE_CODE_BYTES);
constexpr std::uint16_t IMAGE_PICTURE_PARA = IMAGE_MAIN_CODE_PARA + Paragraphs(IMAGE_MAIN_CODE_BYTES);
constexpr std::uint16_t IMAGE_DECODER_PARA = IMAGE_PICTURE_PARA + Paragraphs(TITLE_PICTURE_BYTES);
constexpr std::uint16_t IMAGE_PARAGRAPHS = IMAGE_DECODER_PARA + Paragraphs(IMAGE_DECODER_BYTES);

// Segment of an image part for the program loaded at `psp`.
constexpr std::uint16_t ImageSegment(std::uint16_t psp, std::uint16_t para) {
  return static_cast<std::uint16_t>(psp + 0x10 + para);
}

// What the DOS loader needs to place this program: its size and the picture.
platform::ProgramImage BuildProgramImage();
