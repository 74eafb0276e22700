// The four playback channels and the decoding of one pattern cell.
#pragma once
#include <cstdint>

constexpr int CHANNEL_COUNT = 4;
constexpr std::uint8_t MODE_HOLD = 0;
constexpr std::uint8_t MODE_FORWARD = 1;
constexpr std::uint8_t MODE_BACKWARD = 2;

struct ChannelState {
  std::uint16_t period;
  std::uint8_t sampleNumber;
  std::uint8_t volume;
  std::int16_t periodSlide;
  std::int8_t volumeSlide;
  std::int16_t arpeggioOffsets[5];
  std::uint16_t positionInteger;
  std::uint16_t positionFraction;
  std::uint16_t sampleData;  // paragraph address of the sample's data block (NO_SAMPLE_DATA: none)
  std::uint16_t loopLow;
  std::uint16_t loopHigh;
  std::uint8_t playMode;
  std::uint8_t nextMode;
  std::uint8_t heldValue;
};

extern ChannelState Channels[CHANNEL_COUNT];

void DecodeCell(int channel, const std::uint8_t* cell);
