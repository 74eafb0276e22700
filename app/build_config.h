// The build constants in which the two programs differ. TONVALA_SMALL selects
// the smaller blocks of tonvala-s; everything else is the same source.
#pragma once
#include <cstdint>

#ifndef TONVALA_SMALL
#define TONVALA_SMALL 0
#endif

#if TONVALA_SMALL
constexpr std::uint16_t BlockSize = 1536;
constexpr std::uint16_t SCOPE_SAMPLE_DISTANCE = 6;  // every 6th sample of a channel block
constexpr std::uint16_t SCOPE_FRAME_DISTANCE = 3;   // every 3rd frame of a ring half
constexpr std::uint16_t DEFAULT_OUTPUT_RATE = 33125;
constexpr std::uint16_t DEFAULT_STEP_HIGH = 0x006C;
constexpr std::uint16_t DEFAULT_STEP_LOW = 0x1000;
constexpr std::uint16_t DEFAULT_INSTALL_RESERVED = 0x12;
constexpr const char* PROGRAM_NAME = "tonvala-s";
#else
constexpr std::uint16_t BlockSize = 2048;
constexpr std::uint16_t SCOPE_SAMPLE_DISTANCE = 8;
constexpr std::uint16_t SCOPE_FRAME_DISTANCE = 4;
constexpr std::uint16_t DEFAULT_OUTPUT_RATE = 42607;
constexpr std::uint16_t DEFAULT_STEP_HIGH = 0x0054;
constexpr std::uint16_t DEFAULT_STEP_LOW = 0x0300;
constexpr std::uint16_t DEFAULT_INSTALL_RESERVED = 0x0E;
constexpr const char* PROGRAM_NAME = "tonvala";
#endif

// The version both programs print: on the screen and for the host's --version.
constexpr char PROGRAM_VERSION[] = "1.5";

constexpr std::uint16_t DMA_RING_BYTES = 4 * BlockSize;  // two halves of BlockSize stereo frames
