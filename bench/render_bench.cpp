// What the replay and the mixer cost: whole songs rendered into the ring
// (output frames per second and a multiple of real time), and one tick with
// its block output next to the block period the card interrupt allows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "composer/mod_composer.h"
#include "replay/sequencer.h"
#include "tests/player/ring_render.h"
#include "tests/support/run_program.h"

namespace {

constexpr double BLOCK_PERIOD_SECONDS = static_cast<double>(BlockSize) / DEFAULT_OUTPUT_RATE;
constexpr int MAX_CALLS = 1 << 20;

// A looping tone of `period` bytes per cycle, `cycles` cycles long.
std::vector<std::int8_t> Tone(int period, int cycles, int shape) {
  std::vector<std::int8_t> data;
  for (int i = 0; i < period * cycles; ++i) {
    const double phase = static_cast<double>(i % period) / period;
    const double v = shape == 0 ? std::sin(2 * std::numbers::pi * phase) : 2 * phase - 1;
    data.push_back(static_cast<std::int8_t>(std::lround(100 * v)));
  }
  return data;
}

// All four channels start a looping note on every row, with arpeggios,
// slides and volume slides between them. With `endless` the last position
// jumps back to the first, so the song never ends.
std::vector<std::uint8_t> DenseModule(bool endless) {
  composer::ModuleSpec song;
  song.title = "dense";
  for (int s = 0; s < 4; ++s) {
    composer::ComposerSample sample;
    sample.data = Tone(32 + 16 * s, 120 - 20 * s, s & 1);
    sample.volume = static_cast<std::uint8_t>(64 - 8 * s);
    sample.repeatStartWords = static_cast<std::uint16_t>(sample.data.size() / 4);
    sample.repeatLengthWords = static_cast<std::uint16_t>(sample.data.size() / 4);
    song.samples.push_back(sample);
  }
  const char* notes[] = {"C-1", "E-1", "G-1", "C-2", "D#2", "G-2", "A#2", "C-3", "F-3", "B-3"};
  const std::uint8_t effects[][2] = {{0x0, 0x37}, {0x1, 0x02}, {0x2, 0x03}, {0xA, 0x01}, {0xA, 0x20}, {0xC, 0x30}};
  song.patterns.resize(4);
  for (int p = 0; p < 4; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 4; ++c) {
        const int k = p * 256 + r * 4 + c;
        auto& cell = song.patterns[p].rows[r][c];
        cell.sample = static_cast<std::uint8_t>(1 + (k + p) % 4);
        cell.period = composer::NotePeriod(notes[(k * 7) % 10]);
        cell.effect = effects[k % 6][0];
        cell.param = effects[k % 6][1];
      }
    }
  }
  song.songLength = 16;
  for (int i = 0; i < 16; ++i) song.orders[i] = static_cast<std::uint8_t>(i % 4);
  if (endless) {
    song.patterns.push_back(song.patterns[3]);
    song.patterns[4].rows[63][3] = {0, 0, 0xB, 0};
    song.orders[15] = 4;
  }
  return composer::ComposeModule(song);
}

std::string WriteDense(bool endless) {
  const std::string path = testing_support::MakeTempDir("render_bench") + (endless ? "/ENDLESS.MOD" : "/DENSE.MOD");
  composer::WriteModuleFile(path, DenseModule(endless));
  return path;
}

// Renders the whole song once per iteration.
void MeasureSong(benchmark::State& state, const std::string& path) {
  ring_render::RingEnvironment env;
  if (!ring_render::LoadModuleFile(path)) {
    state.SkipWithError("the module does not load");
    return;
  }
  const std::uint16_t speed = SongPosition.speed;
  double frames = 0;
  for (auto _ : state) {
    ring_render::RestartReplay(env.ring);
    SongPosition.speed = speed;
    frames += static_cast<double>(ring_render::PlayToEnd(MAX_CALLS)) * BlockSize;
  }
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(frames / DEFAULT_OUTPUT_RATE, benchmark::Counter::kIsRate);
  state.counters["song_s"] = frames / static_cast<double>(state.iterations()) / DEFAULT_OUTPUT_RATE;
}

void BM_RenderDemoSong(benchmark::State& state) {
  if (!std::filesystem::exists(testing_support::DemoModulePath())) {
    state.SkipWithError("assets/demo.mod is missing");
    return;
  }
  MeasureSong(state, testing_support::DemoModulePath());
}
BENCHMARK(BM_RenderDemoSong)->Unit(benchmark::kMillisecond);

void BM_RenderDenseSong(benchmark::State& state) { MeasureSong(state, WriteDense(false)); }
BENCHMARK(BM_RenderDenseSong)->Unit(benchmark::kMillisecond);

// One ReplayTick per iteration, its OutputBlock included, on a song that
// plays four looping notes on every row and never ends.
void BM_TickWithOutputBlock(benchmark::State& state) {
  ring_render::RingEnvironment env;
  if (!ring_render::LoadModuleFile(WriteDense(true))) {
    state.SkipWithError("the module does not load");
    return;
  }
  SongPosition.orderIndex = 0;
  ReplayStart();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) ReplayTick();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["us_per_block"] = benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["pct_of_period"] =
      benchmark::Counter(seconds / BLOCK_PERIOD_SECONDS * 100, benchmark::Counter::kAvgIterations);
  state.counters["period_ms"] = BLOCK_PERIOD_SECONDS * 1e3;
}
BENCHMARK(BM_TickWithOutputBlock);

}  // namespace
