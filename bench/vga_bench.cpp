// What one access to the A000h window costs, the way the program's drawing
// makes it (pc::Peek and pc::Poke on the VGA in mode 12h), for the write and
// read modes the drawing uses. Each iteration is 4096 accesses of the kind.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/bios_graphics.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_video.h"
#include "platform/vga.h"

namespace {

constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;
constexpr int ACCESSES = 4096;

struct VgaBench {
  VgaBench() {
    platform::InstallVga(machine);
    bios::SetMode(0x12);
  }
  void Gc(std::uint8_t index, std::uint8_t value) {
    pc::Out(0x3CE, index);
    pc::Out(0x3CF, value);
  }
  platform::Machine machine;
};

// Offsets spread over the screen like the dots of a trace.
std::uint16_t Offset(int i) { return static_cast<std::uint16_t>((i * 83) % 38400); }

// One round of accesses, kept out of line so that a profiler (callgrind
// --toggle-collect='*AccessRound*') counts the instructions of exactly these.
template <typename Access>
[[gnu::noinline]] void AccessRound(Access& access) {
  for (int i = 0; i < ACCESSES; ++i) access(Offset(i));
}

template <typename Access>
void MeasureAccesses(benchmark::State& state, Access access) {
  for (auto _ : state) AccessRound(access);
  state.SetItemsProcessed(state.iterations() * ACCESSES);
}

// A dot of a scope: the latches loaded, then write mode 2 through a
// one-bit mask, with the plain function or a logical one (rotate register).
void MeasureDots(benchmark::State& state, std::uint8_t function) {
  VgaBench bench;
  bench.Gc(platform::Vga::GC_MODE, 2);
  bench.Gc(platform::Vga::GC_DATA_ROTATE, function);
  bench.Gc(platform::Vga::GC_BIT_MASK, 0x10);
  MeasureAccesses(state, [](std::uint16_t offset) {
    benchmark::DoNotOptimize(pc::Peek(VIDEO_SEGMENT, offset));
    pc::Poke(VIDEO_SEGMENT, offset, 15);
  });
}

void BM_VgaDotWriteMode2(benchmark::State& state) { MeasureDots(state, 0x00); }
BENCHMARK(BM_VgaDotWriteMode2);

void BM_VgaDotXor(benchmark::State& state) { MeasureDots(state, 0x18); }
BENCHMARK(BM_VgaDotXor);

// An erased dot: write mode 0 with set/reset in every plane.
void BM_VgaEraseSetReset(benchmark::State& state) {
  VgaBench bench;
  bench.Gc(platform::Vga::GC_ENABLE_SET_RESET, 0x0F);
  MeasureAccesses(state, [](std::uint16_t offset) { pc::Poke(VIDEO_SEGMENT, offset, 0); });
}
BENCHMARK(BM_VgaEraseSetReset);

// A picture byte into one plane: write mode 0 behind the map mask.
void BM_VgaPlaneByteWriteMode0(benchmark::State& state) {
  VgaBench bench;
  pc::Out(0x3C4, 2);
  pc::Out(0x3C5, 0x04);
  MeasureAccesses(state, [](std::uint16_t offset) { pc::Poke(VIDEO_SEGMENT, offset, 0x5A); });
}
BENCHMARK(BM_VgaPlaneByteWriteMode0);

// A scrolled byte: the latches copied by write mode 1.
void BM_VgaCopyWriteMode1(benchmark::State& state) {
  VgaBench bench;
  bench.Gc(platform::Vga::GC_MODE, 1);
  MeasureAccesses(state, [](std::uint16_t offset) {
    benchmark::DoNotOptimize(pc::Peek(VIDEO_SEGMENT, offset));
    pc::Poke(VIDEO_SEGMENT, static_cast<std::uint16_t>(offset + 80), 0);
  });
}
BENCHMARK(BM_VgaCopyWriteMode1);

// Read mode 1: the colour compare of eight pixels.
void BM_VgaReadCompare(benchmark::State& state) {
  VgaBench bench;
  bench.Gc(platform::Vga::GC_MODE, 0x08);
  bench.Gc(platform::Vga::GC_COLOR_COMPARE, 0x05);
  MeasureAccesses(state, [](std::uint16_t offset) { benchmark::DoNotOptimize(pc::Peek(VIDEO_SEGMENT, offset)); });
}
BENCHMARK(BM_VgaReadCompare);

// The register write between the passes of a scope: index and data port.
void BM_VgaBitMaskThroughPorts(benchmark::State& state) {
  VgaBench bench;
  MeasureAccesses(state, [&bench](std::uint16_t offset) {
    bench.Gc(platform::Vga::GC_BIT_MASK, static_cast<std::uint8_t>(offset));
  });
}
BENCHMARK(BM_VgaBitMaskThroughPorts);

}  // namespace
