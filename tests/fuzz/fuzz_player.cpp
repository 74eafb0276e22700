// libFuzzer entry for many inputs per second: one machine and one player for
// the whole process, both restarted for every input. The program runs on the
// module from its entry on, graphic screen and every display on, for a few
// blocks with "+", "-" and Enter typed, and ends at a fixed virtual time.
//
// What makes it fast: no new machine per input (Restart copies memory back
// instead of faulting in fresh pages), the module held in DOS's own memory
// instead of a host file (the loader's reads, hundreds of them past the end
// of a short file, make no system calls), and a title picture of one colour
// table and no pixels, since drawing the real one costs more than all the
// blocks together and does not depend on the module. The whole-program target
// (fuzz_module) keeps the real picture and the host.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/install_block.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/module_mutator.h"

namespace {

// Blocks the card asks for before the run ends; keys fall between them.
constexpr double BLOCKS = 6.5;
constexpr double BLOCK_SECONDS = static_cast<double>(BlockSize) / DEFAULT_OUTPUT_RATE;

platform::Tick AfterBlocks(double blocks) { return platform::SecondsToTicks(blocks * BLOCK_SECONDS); }

// A picture with a colour table and a BODY chunk that holds no data, at the
// very end of the picture's space so that nothing past it is decoded.
std::vector<std::uint8_t> BlankTitlePicture() {
  std::vector<std::uint8_t> picture(TITLE_PICTURE_BYTES, 0);
  std::memcpy(picture.data(), "FORM\0\0\0\0ILBMCMAP\0\0\0\x30", 20);
  for (int i = 0; i < 48; ++i) picture[20 + i] = static_cast<std::uint8_t>(i * 5);
  std::memcpy(picture.data() + TITLE_PICTURE_BYTES - 8, "BODY\0\0\0\0", 8);
  return picture;
}

platform::ProgramImage FastImage() {
  static const std::vector<std::uint8_t> picture = BlankTitlePicture();
  platform::ProgramImage image = BuildProgramImage();
  for (auto& area : image.areas) {
    if (area.offset == std::uint32_t{IMAGE_PICTURE_PARA} * 16) area.bytes = picture;
  }
  return image;
}

platform::PcConfig Config() {
  platform::PcConfig config;
  config.keyboard.script = {{AfterBlocks(1.5), "+"},
                            {AfterBlocks(2.5), "-"},
                            {AfterBlocks(3.5), "+"},
                            {AfterBlocks(5.5), "enter"}};
  return config;
}

constexpr const char* MODULE_NAME = "FUZZ.MOD";

struct Bench {
  std::string tail = std::string(" 01111000 ") + MODULE_NAME;
  platform::ProgramImage image = FastImage();
  fuzz_host::RestartablePc pc{Config(), AfterBlocks(BLOCKS)};

  void PutModule(const std::uint8_t* data, std::size_t size) { pc.machine.dosFiles.Hold(MODULE_NAME, {data, size}); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bench bench;
  bench.PutModule(data, size);
  bench.pc.Run(bench.image, bench.tail);
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  return fuzz_module::Mutate(data, size, maxSize, seed);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* a, std::size_t sizeA, const std::uint8_t* b,
                                                 std::size_t sizeB, std::uint8_t* out, std::size_t maxOutSize,
                                                 unsigned int seed) {
  return fuzz_module::CrossOver(a, sizeA, b, sizeB, out, maxOutSize, seed);
}
