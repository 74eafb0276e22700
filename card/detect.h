// Finding the card: the resident driver's register table, DMA channel and
// IRQ, and a register test at up to four base ports.
#pragma once
#include <cstdint>

#include "platform/types.h"

constexpr std::uint16_t CARD_DEFAULT_BASE = 0x388;
constexpr std::uint16_t NO_CARD_FEATURES = 0xFFFF;
constexpr int SHADOW_TABLE_SIZE = 36;

// Mirrors of the card registers in the shadow table (byte offsets).
constexpr std::uint8_t SHADOW_BUILT_IN_MARK = 0x0C;
constexpr std::uint8_t SHADOW_TIMER_ENABLE = 0x0E;
constexpr std::uint8_t SHADOW_INT_CONTROL = 0x0F;
constexpr std::uint8_t SHADOW_PCM_CONTROL = 0x12;
constexpr std::uint8_t SHADOW_RATE_DIVISOR = 0x14;
constexpr std::uint8_t SHADOW_BUFFER_COUNT = 0x16;
constexpr std::uint8_t SHADOW_TIMER_CONTROL = 0x1A;

struct ModelEntry {
  std::uint16_t value;
  std::uint16_t mask;
};
extern const ModelEntry ModelTable[4];

// What detection found; whatever it does not find keeps its start value.
struct CardDetectionRecord {
  platform::FarPtr ShadowRegisters;  // null until LocateShadowRegisters runs
  std::uint16_t PortXor;             // card port = default port XOR this (found base XOR 388h)
  std::uint16_t CardFeatures;        // NO_CARD_FEATURES: no card identified
  std::uint8_t DmaChannel;           // as the resident driver reports it
  std::uint8_t CardIrq;
};
constexpr CardDetectionRecord CARD_DETECTION_START = {
    .ShadowRegisters = {},
    .PortXor = 0,
    .CardFeatures = NO_CARD_FEATURES,
    .DmaChannel = 1,
    .CardIrq = 7,
};
extern CardDetectionRecord CardDetection;

// The result of a probe: version (high byte) or -1/-2, and the model index or -1.
struct ProbeResult {
  std::int16_t version;
  std::int16_t model;
};

platform::FarPtr DetectCard();
platform::FarPtr LocateShadowRegisters();
void ProbeBasePorts(std::uint16_t base);
ProbeResult ProbeCardAt(std::uint16_t base);
std::uint16_t ReadCardFeatures(std::uint8_t version, std::uint16_t translation);

// The shadow table's bytes and words, wherever it lives.
std::uint8_t Shadow(std::uint8_t offset);
void SetShadow(std::uint8_t offset, std::uint8_t value);
std::uint16_t ShadowWord(std::uint8_t offset);
void SetShadowWord(std::uint8_t offset, std::uint16_t value);
// Card port: the default port translated to the detected base.
inline std::uint16_t CardPort(std::uint16_t defaultPort) {
  return static_cast<std::uint16_t>(defaultPort ^ CardDetection.PortXor);
}
// A write to a mirrored register: the port, then its copy in the shadow table.
void WriteMirrored(std::uint16_t defaultPort, std::uint8_t offset, std::uint8_t value);
