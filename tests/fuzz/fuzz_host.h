// The host side of a fuzzing run: no pacing, sound thrown away (or kept when
// asked), a run that would wait for ever ends at once, and every run ends at
// a fixed virtual time. RestartablePc runs the program again and again in
// one machine, restarted in between.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_reset.h"
#include "platform/clock.h"
#include "platform/host_link.h"
#include "platform/pc_setup.h"
#include "platform/types.h"

namespace fuzz_host {

class FuzzHost : public platform::HostLink {
 public:
  std::vector<std::uint8_t>* audio = nullptr;  // where played frames go, if anywhere
  platform::Tick Idle(platform::Tick, platform::Tick target) override {
    if (target == platform::NEVER) throw platform::Terminated{124};
    return target;
  }
  void AudioPlayed(std::span<const std::uint8_t> bytes, int, double) override {
    if (audio) audio->insert(audio->end(), bytes.begin(), bytes.end());
  }
};

class RunLimit : public platform::TimedDevice {
 public:
  explicit RunLimit(platform::Tick end) : end_(end) {}
  platform::Tick NextEvent() const override { return end_; }
  void AdvanceTo(platform::Tick now) override {
    if (now >= end_) throw platform::Terminated{124};
  }

 private:
  platform::Tick end_;
};

class RestartablePc {
 public:
  RestartablePc(const platform::PcConfig& config, platform::Tick end) : machine(config.machine), limit_(end) {
    platform::InstallPcDevices(machine, config);
    machine.host = &host;
    machine.clock.Add(&limit_);
    machine.RememberPowerOn();
  }

  // The machine as installed, the player as loaded, then the program from
  // its entry; its exit status (124 at the run's end).
  int Run(const platform::ProgramImage& image, const std::string& tail) {
    machine.Restart();
    ResetProgramState();
    machine.dos.LoadProgram(image, {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
    try {
      ProgramEntry();
    } catch (const platform::Terminated& t) {
      return t.code;
    }
    return 0;
  }

  platform::Machine machine;
  FuzzHost host;

 private:
  RunLimit limit_;
};

}  // namespace fuzz_host
