// The four playback channels and the decoding of one pattern cell.
#pragma once
#include <cstdint>

#include "replay/sequencer.h"

constexpr int CHANNEL_COUNT = 4;
constexpr std::uint8_t MODE_HOLD = 0;
constexpr std::uint8_t MODE_FORWARD = 1;
constexpr std::uint8_t MODE_BACKWARD = 2;
constexpr std::uint8_t HELD_VALUE_MASK = 0xFC;
constexpr std::uint8_t SILENCE = 0x80;

struct ChannelState {
  std::uint16_t period;  // wraps; index into the StepTable
  std::uint8_t sampleNumber;
  std::uint8_t volume;  // 0..64, row of the VolumeTable
  std::int16_t periodSlide;
  std::int8_t volumeSlide;
  std::int16_t arpeggioOffsets[SUB_TICKS_PER_ROW];
  std::uint16_t positionInteger;
  std::uint16_t positionFraction;
  std::uint16_t sampleData;    // paragraph address of the sample's data block (NO_SAMPLE_DATA: none)
  std::uint16_t sampleLength;  // bytes of data in that block; 0 without data
  std::uint16_t loopLow;
  std::uint16_t loopHigh;
  std::uint8_t playMode;
  std::uint8_t nextMode;
  std::uint8_t heldValue;
};

extern ChannelState Channels[CHANNEL_COUNT];
extern const ChannelState CHANNEL_START;

// `channel` 0..3 for channels 1..4; `cell` the channel's four bytes of the
// current row as the PatternStore holds them (first word b0:b1).
void DecodeCell(int channel, const std::uint8_t* cell);
// Points `sampleData` at the data of the channel's `sampleNumber`.
void SelectSampleData(ChannelState& channel);
// The volume step after a sub-tick: volume + volumeSlide as a signed byte,
// limited to 0..64.
void VolumeStep(ChannelState& channel);

// What a channel's effects do in each sub-tick k (0..4) of a row, for rows
// that are rendered and rows that a skip runs through alike. At its start the
// period slides and takes the sub-tick's arpeggio offset; at its end the
// offset comes off again and the volume steps.
void BeginSubTickEffects(ChannelState& channel, int k);
void EndSubTickEffects(ChannelState& channel, int k);
// A sub-tick abandoned for a skip only gives its arpeggio offset back.
void RemoveArpeggioOffset(ChannelState& channel, int k);
