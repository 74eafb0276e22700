#include "mixer/render.h"

#include <cstddef>
#include <cstring>

#include "app/build_config.h"
#include "mixer/output.h"
#include "mixer/tables.h"
#include "mixer/vector_kernels.h"
#include "platform/pc.h"
#include "replay/channels.h"

namespace {

constexpr std::uint16_t NEGATIVE_PERIOD = 0x8000;

// What one call works with for one channel, fetched once per call.
struct Voice {
  const std::uint8_t* data;  // the sample's bytes, or null
  std::uint16_t length;      // bytes readable at data
  const std::uint8_t* row;   // the VolumeTable row of the channel's volume
  std::uint32_t step;        // 16-bit fraction of a byte
  std::uint32_t position;    // 16.16 fixed point
};

// The StepTable covers periods 0..1023. A period slid below 0 would pitch
// higher than any entry, so it stays put like the periods too high for the
// table; a period above 1023 plays the lowest pitch of the table.
std::uint16_t StepIndex(std::uint16_t period) {
  if (period >= NEGATIVE_PERIOD) return 0;
  return period < STEP_TABLE_SIZE ? period : STEP_TABLE_SIZE - 1;
}

std::uint32_t Fixed(std::uint16_t byteOffset) { return std::uint32_t{byteOffset} << 16; }

// Samples up to the next end point: one division per segment, so that the
// per-sample loops need no end test.
std::uint16_t SegmentCount(std::uint32_t distance, std::uint32_t step, std::uint16_t left) {
  if (step > (distance >> 16)) {
    const std::uint32_t q = distance / step;
    return q < left ? static_cast<std::uint16_t>(q) : left;
  }
  return left;
}

// The play position split for the per-sample loops: the whole bytes as an
// index into the data and the fraction, whose carry (or borrow) moves the
// index on. Within one segment the position never leaves the sample, so
// this is the same as the 32-bit addition (or subtraction with borrow).
struct RunPosition {
  std::size_t index;
  std::uint16_t fraction;
};

RunPosition SplitPosition(std::uint32_t position) { return {position >> 16, static_cast<std::uint16_t>(position)}; }

std::uint32_t JoinPosition(RunPosition p) { return (static_cast<std::uint32_t>(p.index) << 16) | p.fraction; }

// One output sample on: the step added to the fraction, its carry to the
// index; backward it is subtracted and the borrow taken from the index.
template <bool FORWARD>
void Advance(RunPosition& p, std::uint16_t step) {
  if constexpr (FORWARD) {
    p.index += __builtin_add_overflow(p.fraction, step, &p.fraction);
  } else {
    p.index -= __builtin_sub_overflow(p.fraction, step, &p.fraction);
  }
}

// Renders m samples, four per pass; the odd ones come first.
template <bool FORWARD>
std::uint32_t RunSegment(std::uint8_t* out, std::uint16_t m, const Voice& v) {
  const std::uint8_t* const data = v.data;
  const std::uint8_t* const row = v.row;
  const auto step = static_cast<std::uint16_t>(v.step);
  RunPosition p = SplitPosition(v.position);
  for (std::uint16_t i = m & 3; i != 0; --i) {
    *out++ = row[data[p.index]];
    Advance<FORWARD>(p, step);
  }
  for (std::uint16_t i = m >> 2; i != 0; --i) {
    out[0] = row[data[p.index]];
    Advance<FORWARD>(p, step);
    out[1] = row[data[p.index]];
    Advance<FORWARD>(p, step);
    out[2] = row[data[p.index]];
    Advance<FORWARD>(p, step);
    out[3] = row[data[p.index]];
    Advance<FORWARD>(p, step);
    out += 4;
  }
  return JoinPosition(p);
}

// A segment's reads stay between its end points as long as the position
// lies between them and they lie within the data. Anything else (a sample
// changed without a note onto a shorter one, a repeat longer than the
// sample, an empty header) would read outside the sample, and the channel
// holds instead.
bool SegmentReadable(const ChannelState& ch, const Voice& v, bool forward) {
  if (ch.loopHigh > v.length || v.position > Fixed(ch.loopHigh)) return false;
  return forward || (ch.loopLow <= ch.loopHigh && v.position >= Fixed(ch.loopLow));
}

// Renders m samples of one segment and returns the new write position. The
// one read that can fall past the data is the first one of a segment that
// begins exactly at the end of the sample; it plays the sample's last byte.
std::uint8_t* RenderSegment(ChannelState& ch, Voice& v, std::uint8_t* out, std::uint16_t m, bool forward) {
  if ((v.position >> 16) >= v.length) {
    const std::uint8_t last = v.length != 0 ? v.row[v.data[v.length - 1]] : ch.heldValue;
    if (v.step == 0) {
      std::memset(out, last, m);
      return out + m;
    }
    *out++ = last;
    v.position = forward ? v.position + v.step : v.position - v.step;
    --m;
  }
  const std::uint16_t vectored = ResampleVector(out, m, v.data, v.row, static_cast<std::uint16_t>(v.step), v.position, forward);
  out += vectored;
  m = static_cast<std::uint16_t>(m - vectored);
  v.position = forward ? RunSegment<true>(out, m, v) : RunSegment<false>(out, m, v);
  return out + m;
}

Voice FetchVoice(const ChannelState& ch) {
  Voice v;
  v.data = ch.sampleLength != 0 ? pc::Span(ch.sampleData, 0, ch.sampleLength) : nullptr;
  v.length = v.data ? ch.sampleLength : 0;
  v.row = VolumeTable + 256 * (ch.volume < MAX_VOLUME ? ch.volume : MAX_VOLUME);
  v.step = StepTable[StepIndex(ch.period)];
  v.position = (std::uint32_t{ch.positionInteger} << 16) | ch.positionFraction;
  return v;
}

void RenderChannel(ChannelState& ch, std::uint8_t* out, std::uint16_t n) {
  if (n == 0) return;
  Voice v = FetchVoice(ch);

  std::uint16_t left = n;
  int emptySegments = 0;  // two in a row would never end: hold instead
  while (left != 0) {
    const bool forward = ch.playMode == MODE_FORWARD;
    if (ch.playMode == MODE_HOLD || !SegmentReadable(ch, v, forward) || emptySegments == 2) {
      std::memset(out, ch.heldValue, left);
      out += left;
      break;
    }
    const std::uint32_t distance = forward ? Fixed(ch.loopHigh) - v.position : v.position - Fixed(ch.loopLow);
    const std::uint16_t m = SegmentCount(distance, v.step, left);
    if (m != 0) {
      out = RenderSegment(ch, v, out, m, forward);
      left -= m;
      if (left == 0) break;
      ch.heldValue = out[-1] & HELD_VALUE_MASK;
      emptySegments = 0;
    } else {
      ++emptySegments;
    }
    // The segment has reached its end point with samples still to render.
    const std::uint8_t mode = ch.playMode;
    ch.playMode = ch.nextMode;
    ch.nextMode = mode;
  }
  ch.heldValue = out[-1] & HELD_VALUE_MASK;
  ch.positionInteger = static_cast<std::uint16_t>(v.position >> 16);
  ch.positionFraction = static_cast<std::uint16_t>(v.position);
}

}  // namespace

void RenderChannels(std::uint16_t n) {
  if (CourseOnly) return;
  // Never past the end of the buffers, whatever the caller asks for.
  if (OutputState.renderOffset >= BlockSize) return;
  if (n > BlockSize - OutputState.renderOffset) n = static_cast<std::uint16_t>(BlockSize - OutputState.renderOffset);
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    RenderChannel(Channels[c], RenderBuffers + c * BlockSize + OutputState.renderOffset, n);
  }
}
