// Plays a song into a DMA ring without any sound hardware: the ring is a DOS
// block of simulated memory, the card interrupt is replaced by direct
// ReplayTick calls, and every block the replay writes is collected. Used by
// the player tests and the benchmarks.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/build_config.h"
#include "app/program.h"
#include "card/pcm.h"
#include "app/program_reset.h"
#include "mixer/output.h"
#include "mixer/tables.h"
#include "module/loader.h"
#include "module/module.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/types.h"
#include "replay/channels.h"
#include "replay/sequencer.h"

namespace ring_render {

constexpr std::uint16_t HALF_BYTES = 2 * BlockSize;
constexpr std::uint8_t RING_SILENCE = 0x80;

// The module record as before loading: only the built-in empty sample.
inline void ResetModule() {
  Module = ModuleRecord{};
  for (auto& s : Module.SampleSegments) s = NO_SAMPLE_DATA;
  Module.SampleHeaders[0].repeatLength = NO_LOOP_REPEAT_LENGTH;
  Module.SampleCount = MAX_SAMPLES;
}

// An action run at the start of every rendered sub-tick (between sub-ticks
// of a tick, where a key could arrive).
inline std::function<void()>& SubTickAction() {
  static std::function<void()> action;
  return action;
}

// Every program record at its start value (card, display and program state
// included, so nothing of an earlier test reaches this machine), the tables
// built and an empty module, all options off. A machine must exist.
inline void PrepareReplay() {
  ResetProgramState();
  SubTickAction() = {};
  BuildMixTables();
  ResetModule();
  for (auto& c : Program.OptionChars) c = '0';
}

// Registers a ring block of 4 * BlockSize bytes for the output, silent.
inline void RegisterRing(std::uint16_t ring) {
  std::memset(pc::Span(ring, 0, DMA_RING_BYTES), RING_SILENCE, DMA_RING_BYTES);
  OutputState.RingHalfSeg[0] = ring;
  OutputState.RingHalfSeg[1] = static_cast<std::uint16_t>(ring + HALF_BYTES / 16);
  OutputState.FillHalf = 0;
  OutputState.blockFill = 0;
  OutputState.renderOffset = 0;
  OutputState.blockStart = 0;
}

// A ring of two halves in a DOS block of its own, silent, registered.
inline std::uint16_t SetUpRing() {
  const dos::DosResult r = dos::Allocate(DMA_RING_BYTES / 16);
  if (r.carry) return 0;
  RegisterRing(r.ax);
  return r.ax;
}

inline std::vector<std::uint8_t> RingHalf(int half) {
  const std::uint8_t* p = pc::Span(OutputState.RingHalfSeg[half], 0, HALF_BYTES);
  return {p, p + HALF_BYTES};
}

// Replay state and ring as before the first start, for one more song in
// the same machine: the module stays, `speed` is 0 again (the caller sets
// it as the loader would), the ring is `ring` or a new one.
inline void RestartReplay(std::uint16_t ring = 0) {
  ResetReplayState();
  Program.StopRequested = 0;
  Program.ExitCode = 0;
  if (ring != 0) {
    RegisterRing(ring);
  } else {
    SetUpRing();
  }
}

// A machine with tables, replay state, an empty module and a silent ring.
struct RingEnvironment {
  platform::Machine machine;
  std::uint16_t ring = 0;
  RingEnvironment() {
    PrepareReplay();
    ring = SetUpRing();
  }
};

// ---- Building a module by hand ----------------------------------------

struct CellSpec {
  std::uint8_t sample = 0;
  std::uint16_t period = 0;
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
};

// The four bytes as the PatternStore keeps them: b1 b0 b2 b3.
inline std::array<std::uint8_t, 4> StoredCell(const CellSpec& c) {
  const auto b0 = static_cast<std::uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
  const auto b1 = static_cast<std::uint8_t>(c.period & 0xFF);
  const auto b2 = static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F));
  return {b1, b0, b2, c.param};
}

// An empty pattern block for pattern p.
inline std::uint16_t AddPattern(std::uint8_t p) {
  const dos::DosResult r = dos::Allocate(PATTERN_PARAGRAPHS);
  if (r.carry) return 0;
  std::memset(pc::Span(r.ax, 0, PATTERN_BYTES), 0, PATTERN_BYTES);
  Module.PatternSegments[p] = r.ax;
  if (p > Module.HighestPattern) Module.HighestPattern = p;
  return r.ax;
}

inline void SetCell(std::uint8_t pattern, int row, int channel, const CellSpec& c) {
  const auto bytes = StoredCell(c);
  std::uint8_t* cell = pc::Span(Module.PatternSegments[pattern], static_cast<std::uint16_t>(row * 16 + channel * 4), 4);
  std::memcpy(cell, bytes.data(), 4);
}

// Sample i with the given unsigned bytes (as the loader leaves them), its
// default volume and repeat length in bytes. `blockExtra` more bytes are
// allocated behind the data and filled with `fill`, so tests can see reads
// past the end of a sample.
inline std::uint16_t AddSample(int i, const std::vector<std::uint8_t>& bytes, std::uint8_t volume,
                               std::uint16_t repeatLength, std::uint16_t blockExtra = 0, std::uint8_t fill = 0) {
  SampleHeader& h = Module.SampleHeaders[i];
  h = SampleHeader{};
  h.length = static_cast<std::uint16_t>(bytes.size());
  h.volume = volume;
  h.repeatLength = repeatLength;
  if (bytes.empty()) return NO_SAMPLE_DATA;
  const std::size_t total = bytes.size() + blockExtra;
  const dos::DosResult r = dos::Allocate(static_cast<std::uint16_t>((total + 15) / 16));
  if (r.carry) return NO_SAMPLE_DATA;
  std::uint8_t* p = pc::Span(r.ax, 0, total);
  std::memset(p, fill, total);
  std::memcpy(p, bytes.data(), bytes.size());
  Module.SampleSegments[i] = r.ax;
  return r.ax;
}

// The order list; the speed as the loader sets it for a tempo byte of 120.
inline void SetSong(std::initializer_list<std::uint8_t> orders, std::uint8_t speedIndex = 6) {
  Module.SongLength = static_cast<std::uint8_t>(orders.size());
  int i = 0;
  for (std::uint8_t p : orders) Module.OrderTable[i++] = p;
  SongPosition.speed = TickTable[speedIndex];
}

// ---- Loading a module file --------------------------------------------

// Opens the file through DOS and runs the six loading steps as the program
// does. False when the file cannot be opened or the loader ended the program.
inline bool LoadModuleFile(const std::string& path) {
  ResetModule();
  const dos::DosResult r = dos::Open(path.c_str(), 0);
  if (r.carry) return false;
  Program.ModuleHandle = r.ax;
  try {
    LoadModuleSteps();
  } catch (const platform::Terminated&) {
    dos::Close(Program.ModuleHandle);
    return false;
  }
  dos::Close(Program.ModuleHandle);
  return true;
}

// ---- Playing ----------------------------------------------------------

struct Playback {
  std::vector<std::vector<std::uint8_t>> blocks;  // each ring half as just written, in order
  std::vector<int> halves;                        // the half (0, 1) each block went to
  std::vector<int> blockCalls;                    // the call (0: ReplayStart) that wrote it
  int calls = 0;                                  // ReplayStart and ReplayTick calls made
  bool stopRequested = false;                     // StopRequested at the end
  std::optional<int> exitCode;                    // ExitProgram ended the program with this code
};

// Plays as the program does: orderIndex 0, ReplayStart, one ReplayTick
// (the first start), then one ReplayTick per half the card would ask for,
// until StopRequested is found set between calls (the wait loop would end
// the program then), ExitProgram ends it from within a tick, or maxCalls
// calls have been made. beforeCall(i) and afterCall(i) run around call i.
inline Playback PlaySong(int maxCalls, const std::function<void(int)>& beforeCall = {},
                         const std::function<void(int)>& afterCall = {}) {
  Playback result;
  SongPosition.orderIndex = 0;
  for (int i = 0; i < maxCalls; ++i) {
    if (i >= 2 && Program.StopRequested) break;
    if (beforeCall) beforeCall(i);
    const std::uint16_t half = OutputState.FillHalf;
    try {
      if (i == 0) {
        ReplayStart();
      } else {
        ReplayTick();
      }
    } catch (const platform::Terminated& t) {
      result.calls = i + 1;
      result.exitCode = t.code;
      break;
    }
    result.calls = i + 1;
    if (OutputState.FillHalf != half) {
      const int written = (half >> 1) & 1;
      result.blocks.push_back(RingHalf(written));
      result.halves.push_back(written);
      result.blockCalls.push_back(i);
    }
    if (afterCall) afterCall(i);
  }
  result.stopRequested = Program.StopRequested != 0;
  return result;
}

// PlaySong without keeping the blocks, for measurements: the number of
// blocks output until the song has ended or maxCalls calls have been made.
inline int PlayToEnd(int maxCalls) {
  int blocks = 0;
  SongPosition.orderIndex = 0;
  try {
    for (int i = 0; i < maxCalls; ++i) {
      if (i >= 2 && Program.StopRequested) break;
      const std::uint16_t half = OutputState.FillHalf;
      if (i == 0) {
        ReplayStart();
      } else {
        ReplayTick();
      }
      blocks += OutputState.FillHalf != half;
    }
  } catch (const platform::Terminated&) {
  }
  return blocks;
}

// ---- Looking inside a tick ----------------------------------------------

inline void SetSubTickAction(std::function<void()> action) {
  SubTickAction() = std::move(action);
  SubTickProbe = [] {
    if (SubTickAction()) SubTickAction()();
  };
}

inline bool AtRowStart() { return SongPosition.subTicksLeft == SUB_TICKS_PER_ROW; }

// Runs of equal bytes in every other byte of a block from `first` (0: the
// channels 2+3 byte of each frame, 1: the channels 1+4 byte).
using Runs = std::vector<std::pair<int, int>>;  // (count, value)
inline Runs FrameRuns(const std::vector<std::uint8_t>& block, int first) {
  Runs runs;
  for (std::size_t j = first; j < block.size(); j += 2) {
    if (!runs.empty() && runs.back().second == block[j]) {
      ++runs.back().first;
    } else {
      runs.push_back({1, block[j]});
    }
  }
  return runs;
}

}  // namespace ring_render
