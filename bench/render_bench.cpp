// What the replay and the mixer cost: whole songs rendered into the ring
// (output frames per second and a multiple of real time), and one tick with
// its block output next to the block period the card interrupt allows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "composer/dense_song.h"
#include "composer/mod_composer.h"
#include "mixer/vector_kernels.h"
#include "replay/sequencer.h"
#include "tests/player/ring_render.h"
#include "tests/support/run_program.h"

namespace {

constexpr double BLOCK_PERIOD_SECONDS = static_cast<double>(BlockSize) / DEFAULT_OUTPUT_RATE;
constexpr int MAX_CALLS = 1 << 20;

std::string WriteDense(bool endless) {
  const std::string path = testing_support::MakeTempDir("render_bench") + (endless ? "/ENDLESS.MOD" : "/DENSE.MOD");
  composer::WriteModuleFile(path, composer::DenseModule(endless));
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

// One run per form of the mixer's loops (form 0 the portable ones), each
// labelled with the form that ran; "chosen" marks the one a program takes
// on this processor. A form the processor lacks is skipped.
void BM_RenderDenseSong(benchmark::State& state) {
  const int chosen = CurrentVectorForm();
  const auto form = static_cast<int>(state.range(0));
  if (!UseVectorForm(form)) {
    state.SkipWithError((std::string("this processor lacks the ") + VectorFormName(form) + " form").c_str());
    return;
  }
  MeasureSong(state, WriteDense(false));
  state.SetLabel(std::string(VectorFormName(CurrentVectorForm())) + (form == chosen ? " (chosen)" : ""));
  UseVectorForm(chosen);
}
BENCHMARK(BM_RenderDenseSong)->ArgName("form")->DenseRange(0, VectorFormCount() - 1)->Unit(benchmark::kMillisecond);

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
