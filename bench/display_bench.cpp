// What the display costs per block inside the card interrupt: the channel
// scopes, the output scope, the level meter and the octave analyser with
// every option on, drawn into the VGA model, next to the block period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/program.h"
#include "display/analyser.h"
#include "display/hooks.h"
#include "mixer/output.h"
#include "platform/bios_graphics.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// Playing time of one ring half at the default output rate: 48 ms / 46 ms.
constexpr double BLOCK_PERIOD_SECONDS = static_cast<double>(BlockSize) / DEFAULT_OUTPUT_RATE;

// A machine in mode 12h with a ring half, and a block of varied samples:
// tones of different pitch per channel and a mix with low and high parts.
struct DisplayBench {
  DisplayBench() {
    platform::InstallVga(machine);
    const std::string tail = " 01111000 X";
    machine.dos.LoadProgram(BuildProgramImage(), {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
    Program.PspSegment = machine.cpu.regs.es;
    pc::Regs().ds = ImageSegment(Program.PspSegment, IMAGE_DATA_PARA);
    dos::Resize(Program.PspSegment, IMAGE_PARAGRAPHS + 0x10);
    ring = dos::Allocate(2 * BlockSize / 16).ax;
    std::memcpy(Program.OptionChars, "01111000", OPTION_COUNT);
    machine.video.SetMode(0x12);
    ResetDisplayState();
    FillBlock(0);
  }
  void FillBlock(int block) {
    std::uint8_t* half = pc::Span(ring, 0, 2 * BlockSize);
    for (int j = 0; j < BlockSize; ++j) {
      const double t = j + static_cast<double>(block) * BlockSize;
      for (int c = 0; c < 4; ++c)
        RenderBuffers[c * BlockSize + j] = static_cast<std::uint8_t>(128 + 100 * std::sin(t * 2 * std::numbers::pi / (37.0 + 91 * c)));
      half[2 * j] = static_cast<std::uint8_t>(128 + 70 * std::sin(t / 41) + 40 * std::sin(t / 2.3));
      half[2 * j + 1] = static_cast<std::uint8_t>(128 + 90 * std::sin(t / 390) + 20 * std::sin(t / 7));
    }
  }
  platform::Machine machine;
  std::uint16_t ring = 0;
};

// Runs `block` once per iteration and reports the time per block in
// microseconds and as a share of the block period in percent.
template <typename Block>
void MeasureBlocks(benchmark::State& state, Block block) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) block();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["us_per_block"] = benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["pct_of_period"] = benchmark::Counter(seconds / BLOCK_PERIOD_SECONDS * 100, benchmark::Counter::kAvgIterations);
  state.counters["period_ms"] = BLOCK_PERIOD_SECONDS * 1e3;
}

void BM_DisplayHooksPerBlock(benchmark::State& state) {
  DisplayBench bench;
  MeasureBlocks(state, [&] {
    ChannelScopeHook(0);
    OutputScopeHook(bench.ring);
  });
}
BENCHMARK(BM_DisplayHooksPerBlock);

void BM_ChannelScopeHook(benchmark::State& state) {
  DisplayBench bench;
  MeasureBlocks(state, [] { ChannelScopeHook(0); });
}
BENCHMARK(BM_ChannelScopeHook);

void BM_OutputScopeHook(benchmark::State& state) {
  DisplayBench bench;
  MeasureBlocks(state, [&] { OutputScopeHook(bench.ring); });
}
BENCHMARK(BM_OutputScopeHook);

}  // namespace
