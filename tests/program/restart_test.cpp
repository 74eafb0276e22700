// The program started again inside one process: a first module played with
// every display and a few keys must leave nothing behind that changes what
// a second module plays. The second run's sound is held against a run of
// the real program in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/image_layout.h"
#include "app/program.h"
#include "app/program_reset.h"
#include "module/effects.h"
#include "platform/pc_setup.h"
#include "composer/mod_composer.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;

const std::string DEMO = std::string(TONVALA_SOURCE_DIR) + "/assets/demo.mod";
constexpr const char* ALL_DISPLAYS = "01111000";

// Collects the card's sound and never paces; a run that would wait for ever
// ends at once.
class SoundRecorder : public platform::HostLink {
 public:
  platform::Tick Idle(platform::Tick, platform::Tick target) override {
    if (target == platform::NEVER) throw platform::Terminated{124};
    return target;
  }
  void AudioPlayed(std::span<const std::uint8_t> bytes, int, double) override {
    sound.append(bytes.begin(), bytes.end());
  }
  std::string sound;
};

struct InProcessRun {
  int exitCode = -1;
  std::string sound;
};

// One start of the program in a new machine of this process, as the host
// starts it, with `keys` typed at their virtual times.
InProcessRun RunHere(const std::string& module, platform::PcConfig config = {},
                     const std::vector<platform::ScriptedKey>& keys = {}) {
  config.keyboard.script = keys;
  platform::Machine machine(config.machine);
  platform::InstallPcDevices(machine, config);
  SoundRecorder host;
  machine.host = &host;
  ResetProgramState();
  const std::string tail = std::string(" ") + ALL_DISPLAYS + " " + module;
  machine.dos.LoadProgram(BuildProgramImage(), {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
  InProcessRun run;
  try {
    ProgramEntry();
  } catch (const platform::Terminated& t) {
    run.exitCode = t.code;
  }
  machine.host = nullptr;
  run.sound = std::move(host.sound);
  return run;
}

// A short 15-sample song that leaves much behind: slides, an arpeggio, a
// speed change, a volume slide and a jump back that a key skip cuts short.
std::string WriteFirstModule(const std::string& dir) {
  composer::ModuleSpec song;
  song.thirtyOneSamples = false;
  composer::ComposerSample s;
  s.name = "first";
  for (int i = 0; i < 64; ++i) s.data.push_back(static_cast<std::int8_t>(i * 4 - 128));
  s.volume = 40;
  s.repeatStartWords = 8;
  s.repeatLengthWords = 16;
  song.samples = {s, s};
  song.songLength = 2;
  song.orders[0] = 0;
  song.orders[1] = 1;
  song.patterns.resize(2);
  auto& rows = song.patterns[0].rows;
  rows[0][0] = {1, 428, EFFECT_SLIDE_UP, 0x03};
  rows[0][1] = {2, 340, EFFECT_ARPEGGIO, 0x37};
  rows[0][2] = {1, 286, EFFECT_VOLUME_SLIDE, 0x20};
  rows[0][3] = {2, 226, EFFECT_SLIDE_DOWN, 0x05};
  rows[4][0] = {0, 0, EFFECT_SET_SPEED, 0x03};
  rows[8][2] = {0, 0, EFFECT_SET_VOLUME, 0x10};
  song.patterns[1].rows[2][1] = {0, 0, EFFECT_POSITION_JUMP, 0x00};
  const std::string path = dir + "/FIRST.MOD";
  composer::WriteModuleFile(path, composer::ComposeModule(song));
  return path;
}

std::string WavData(const std::string& wav) { return wav.size() > 44 ? wav.substr(44) : std::string{}; }

TEST(Restart, TheSecondModuleSoundsAsInAFreshProcess) {
  const std::string dir = testing_support::MakeTempDir("restart");
  // The first machine's card sits elsewhere, on a word DMA channel and
  // another IRQ: detection, DMA and IRQ state that survived would send the
  // second run to the wrong ports and vectors.
  platform::PcConfig elsewhere;
  elsewhere.card.base = 0x384;
  elsewhere.card.dma = 5;
  elsewhere.card.irq = 10;
  const InProcessRun first = RunHere(WriteFirstModule(dir), elsewhere,
                                     {{platform::SecondsToTicks(0.4), "+"},
                                      {platform::SecondsToTicks(0.9), "-"},
                                      {platform::SecondsToTicks(1.5), "esc"}});
  EXPECT_EQ(first.exitCode, EXIT_CODE_ESC);
  EXPECT_FALSE(first.sound.empty());
  const InProcessRun second = RunHere(DEMO);
  EXPECT_EQ(second.exitCode, 0);

  const auto fresh = RunProgram(TONVALA_EXE, {"--wav=" + dir + "/fresh.wav", ALL_DISPLAYS, DEMO});
  ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
  const std::string expected = WavData(ReadFile(dir + "/fresh.wav"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(second.sound.size(), expected.size());
  EXPECT_TRUE(second.sound == expected) << "the second module sounds different after the first";
}

}  // namespace
