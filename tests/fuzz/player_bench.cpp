// What makes it fast: no new machine per input (Restart copies memory back
// instead of faulting in fresh pages), the module held in DOS's own memory
// instead of a host file (the loader's reads, hundreds of them past the end
// of a short file, make no system calls), and a title picture of one colour
// table and no pixels, since drawing the real one costs more than all the
// blocks together and does not depend on the module.
#include "tests/fuzz/player_bench.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/install_block.h"

namespace fuzz_input {

namespace {

constexpr double BLOCK_SECONDS = static_cast<double>(BlockSize) / DEFAULT_OUTPUT_RATE;
constexpr const char* MODULE_NAME = "FUZZ.MOD";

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

}  // namespace

PlayerBench::PlayerBench() : image_(FastImage()) {}

int PlayerBench::Run(const Input& in) {
  const std::uint64_t key = MachineKey(in.machine);
  if (!pc_ || key != machineKey_) {
    pc_.reset();  // one machine at a time
    pc_ = std::make_unique<fuzz_host::RestartablePc>(in.machine);
    machineKey_ = key;
  }
  pc_->machine.dosFiles.Hold(MODULE_NAME, in.module);
  pc_->SetEnd(AfterBlocks(in.blocks));
  std::vector<fuzz_host::KeyEvent> keys;
  for (const TypedKey& k : in.keys) {
    Stroke s = StrokeOf(k.key);
    const platform::Tick at = AfterBlocks(k.block);
    keys.push_back({at, std::move(s.press)});
    keys.push_back({at + platform::PIT_HZ / 100, std::move(s.release)});
  }
  pc_->SetKeys(std::move(keys));
  return pc_->Run(image_, ' ' + in.options + ' ' + MODULE_NAME);
}

}  // namespace fuzz_input
