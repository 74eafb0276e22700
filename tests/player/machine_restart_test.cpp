// One machine, restarted between program runs, plays each module to the same
// bytes as a new machine does: the way the fast fuzzer runs the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/image_layout.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/support/run_program.h"

namespace {

constexpr double RUN_SECONDS = 0.6;

struct Outcome {
  std::vector<std::uint8_t> audio;
  std::vector<std::uint8_t> plane0;
  int exitCode = 0;
};

struct RestartableMachine {
  fuzz_host::RestartablePc pc{Config(), platform::SecondsToTicks(RUN_SECONDS)};
  // The tests after this one find the player as loaded, not as the program left it.
  ~RestartableMachine() { ResetProgramState(); }

  static platform::PcConfig Config() {
    platform::PcConfig config;
    config.keyboard.script = {{platform::SecondsToTicks(0.25), "+"}};
    return config;
  }

  Outcome Play(const std::string& file) {
    Outcome run;
    pc.host.audio = &run.audio;
    run.exitCode = pc.Run(BuildProgramImage(), " 01111000 " + file);
    pc.host.audio = nullptr;
    for (std::uint16_t i = 0; i < 38400; ++i) run.plane0.push_back(pc.machine.memory.Read8(0xA000, i));
    return run;
  }
};

std::string WriteVariant(const std::string& name, std::vector<std::uint8_t> bytes) {
  // Another module: the demo played from its second position on, louder.
  bytes[950] = static_cast<std::uint8_t>(bytes[950] > 1 ? bytes[950] - 1 : 1);
  std::rotate(bytes.begin() + 952, bytes.begin() + 953, bytes.begin() + 952 + 128);
  const std::string path = testing_support::MakeTempDir("restart") + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(MachineRestart, ASecondModulePlaysAsInANewMachine) {
  const std::string demo = testing_support::DemoModulePath();
  std::ifstream in(demo, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(bytes.size(), 1084u);
  const std::string variant = WriteVariant("restart_variant.mod", bytes);

  Outcome fresh;
  {
    RestartableMachine m;
    fresh = m.Play(variant);
  }
  RestartableMachine m;
  m.Play(demo);
  const Outcome second = m.Play(variant);
  EXPECT_FALSE(fresh.audio.empty());
  EXPECT_EQ(second.exitCode, fresh.exitCode);
  EXPECT_TRUE(second.audio == fresh.audio) << second.audio.size() << " bytes against " << fresh.audio.size();
  EXPECT_TRUE(second.plane0 == fresh.plane0);
  EXPECT_EQ(m.pc.machine.clock.now(), platform::SecondsToTicks(RUN_SECONDS));
}

}  // namespace
