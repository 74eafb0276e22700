#include "replay/channels.h"

#include "mixer/tables.h"
#include "module/effects.h"
#include "module/module.h"
#include "replay/sequencer.h"

const ChannelState CHANNEL_START = {
    .period = 0,
    .sampleNumber = 0,
    .volume = 0,
    .periodSlide = 0,
    .volumeSlide = 0,
    .arpeggioOffsets = {0, 0, 0, 0, 0},
    .positionInteger = 0,
    .positionFraction = 0,
    .sampleData = NO_SAMPLE_DATA,
    .sampleLength = 0,
    .loopLow = 0,
    .loopHigh = 0,
    .playMode = MODE_HOLD,
    .nextMode = MODE_HOLD,
    .heldValue = SILENCE,
};

ChannelState Channels[CHANNEL_COUNT] = {CHANNEL_START, CHANNEL_START, CHANNEL_START, CHANNEL_START};

namespace {

constexpr std::uint8_t SPEED_INDEX_MASK = 0x1F;

// A cell can name samples up to 255; those beyond the header table are empty.
constexpr SampleHeader NO_HEADER{};

const SampleHeader& HeaderOf(std::uint8_t sample) {
  return sample < SAMPLE_HEADER_SLOTS ? Module.SampleHeaders[sample] : NO_HEADER;
}

void TriggerNote(ChannelState& ch, std::uint16_t period) {
  const SampleHeader& h = HeaderOf(ch.sampleNumber);
  ch.period = period;
  ch.positionInteger = 0;
  ch.positionFraction = 0;
  // The loop swings over the last repeatLength - 2 bytes, wherever it starts.
  ch.loopLow = static_cast<std::uint16_t>(h.length - h.repeatLength + 2);
  ch.loopHigh = h.length;
  ch.playMode = MODE_FORWARD;
  ch.nextMode = ch.loopHigh == ch.loopLow ? MODE_HOLD : MODE_BACKWARD;
}

void ResetRowEffects(ChannelState& ch) {
  for (auto& offset : ch.arpeggioOffsets) offset = 0;
  ch.periodSlide = 0;
  ch.volumeSlide = 0;
}

// Semitone steps past the top of the table play its highest note.
std::uint16_t PeriodAbove(int note, int semitones) {
  const int i = note + semitones;
  return PeriodTable[i < PERIOD_TABLE_SIZE ? i : PERIOD_TABLE_SIZE - 1];
}

void SetUpArpeggio(ChannelState& ch, std::uint8_t q) {
  for (int i = 0; i < PERIOD_TABLE_SIZE; ++i) {
    if (PeriodTable[i] != ch.period) continue;
    const auto ox = static_cast<std::int16_t>(PeriodAbove(i, q >> 4) - PeriodTable[i]);
    const auto oy = static_cast<std::int16_t>(PeriodAbove(i, q & 0x0F) - PeriodTable[i]);
    const std::int16_t offsets[SUB_TICKS_PER_ROW] = {ox, oy, 0, ox, oy};
    for (int k = 0; k < SUB_TICKS_PER_ROW; ++k) ch.arpeggioOffsets[k] = offsets[k];
    return;
  }
}

void SetUpPositionJump(std::uint8_t q) {
  if (q < Module.SongLength) {
    SongPosition.breakRequested = 0xFF;
    SongPosition.jumpDelta = static_cast<std::uint8_t>(q - SongPosition.orderIndex);
  } else {
    // A jump beyond the song cancels every break of this row decoded so far.
    SongPosition.breakRequested = 0;
  }
}

void SetUpSpeed(std::uint8_t q) {
  if (q == 0) return;
  // TickTable[0] is 0: a sub-tick without samples would let a song that
  // loops through B keep a tick from ever completing its block, so such a
  // parameter leaves the speed as it is, like F00.
  const std::uint16_t samples = TickTable[q & SPEED_INDEX_MASK];
  if (samples != 0) SongPosition.speed = samples;
}

void SetUpEffect(ChannelState& ch, std::uint8_t effect, std::uint8_t q) {
  switch (effect) {
    case EFFECT_ARPEGGIO:
      if (q != 0) SetUpArpeggio(ch, q);
      break;
    case EFFECT_SLIDE_UP:
      ch.periodSlide = static_cast<std::int16_t>(-q);
      break;
    case EFFECT_SLIDE_DOWN:
      ch.periodSlide = q;
      break;
    case EFFECT_VOLUME_SLIDE:
      ch.volumeSlide = static_cast<std::int8_t>((q >> 4) != 0 ? (q >> 4) : -(q & 0x0F));
      break;
    case EFFECT_POSITION_JUMP:
      SetUpPositionJump(q);
      break;
    case EFFECT_SET_VOLUME:
      ch.volume = q;
      break;
    case EFFECT_PATTERN_BREAK:
      SongPosition.breakRequested = 0xFF;
      break;
    case EFFECT_SET_SPEED:
      SetUpSpeed(q);
      break;
    default:
      break;
  }
}

}  // namespace

void DecodeCell(int channel, const std::uint8_t* cell) {
  ChannelState& ch = Channels[channel];
  // Byte 1 is the file's b0 (sample high nibble, period bits 8..11), byte 0 its b1.
  const std::uint8_t b0 = cell[1];
  const std::uint8_t b1 = cell[0];
  const std::uint8_t b2 = cell[2];
  const std::uint8_t sample = static_cast<std::uint8_t>((b0 & 0xF0) | (b2 >> 4));
  const auto period = static_cast<std::uint16_t>(((b0 & 0x0F) << 8) | b1);
  if (sample != 0) {
    ch.sampleNumber = sample;
    ch.volume = HeaderOf(sample).volume;
  }
  if (period != 0) TriggerNote(ch, period);
  ResetRowEffects(ch);
  SetUpEffect(ch, b2 & EFFECT_NUMBER_MASK, cell[3]);
}

void SelectSampleData(ChannelState& ch) {
  const std::uint8_t s = ch.sampleNumber;
  const std::uint16_t segment = s < SAMPLE_HEADER_SLOTS ? Module.SampleSegments[s] : NO_SAMPLE_DATA;
  ch.sampleData = segment;
  ch.sampleLength = segment != NO_SAMPLE_DATA ? HeaderOf(s).length : 0;
}

void VolumeStep(ChannelState& ch) {
  const auto s = static_cast<std::int8_t>(ch.volume + ch.volumeSlide);
  ch.volume = s < 0 ? 0 : (s > MAX_VOLUME ? MAX_VOLUME : static_cast<std::uint8_t>(s));
}

void BeginSubTickEffects(ChannelState& ch, int k) {
  ch.period = static_cast<std::uint16_t>(ch.period + ch.periodSlide + ch.arpeggioOffsets[k]);
}

void EndSubTickEffects(ChannelState& ch, int k) {
  RemoveArpeggioOffset(ch, k);
  VolumeStep(ch);
}

void RemoveArpeggioOffset(ChannelState& ch, int k) {
  ch.period = static_cast<std::uint16_t>(ch.period - ch.arpeggioOffsets[k]);
}
