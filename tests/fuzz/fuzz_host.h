// The host side of a fuzzing run: no pacing, sound thrown away (or kept when
// asked), a run that would wait for ever ends at once, and every run ends at
// a fixed virtual time. RestartablePc runs the program again and again in
// one machine, restarted in between, each run with its own end and keys.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_reset.h"
#include "platform/clock.h"
#include "platform/dos_process.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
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
  void SetEnd(platform::Tick end) { end_ = end; }
  platform::Tick NextEvent() const override { return end_; }
  void AdvanceTo(platform::Tick now) override {
    if (now >= end_) throw platform::Terminated{124};
  }

 private:
  platform::Tick end_;
};

// Bytes from the keyboard at a virtual time.
struct KeyEvent {
  platform::Tick at;
  std::vector<std::uint8_t> bytes;
};

// Sends each run's own key bytes to the keyboard controller at their ticks.
class KeyFeed : public platform::TimedDevice {
 public:
  void Attach(platform::KeyboardController* keyboard) { keyboard_ = keyboard; }
  // Events in any order; each lies after time 0, so that the clock can pass it.
  void Set(std::vector<KeyEvent> events) {
    for (KeyEvent& e : events) e.at = std::max<platform::Tick>(e.at, 1);
    std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; });
    events_ = std::move(events);
    next_ = 0;
  }
  void Rewind() { next_ = 0; }
  platform::Tick NextEvent() const override { return next_ < events_.size() ? events_[next_].at : platform::NEVER; }
  void AdvanceTo(platform::Tick now) override {
    for (; next_ < events_.size() && events_[next_].at <= now; ++next_) keyboard_->Send(events_[next_].bytes);
  }

 private:
  platform::KeyboardController* keyboard_ = nullptr;
  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

class RestartablePc {
 public:
  explicit RestartablePc(const platform::PcConfig& config, platform::Tick end = platform::NEVER)
      : machine(config.machine), limit_(end) {
    keys_.Attach(platform::InstallPcDevices(machine, config).keyboard);
    machine.host = &host;
    machine.clock.Add(&limit_);
    machine.clock.Add(&keys_);
    machine.RememberPowerOn();
  }

  void SetEnd(platform::Tick end) { limit_.SetEnd(end); }
  // Keys for the next run, on top of any script of the configuration.
  void SetKeys(std::vector<KeyEvent> events) { keys_.Set(std::move(events)); }

  // The machine as installed, the player as loaded, then the program from
  // its entry; its exit status (124 at the run's end, -1 when DOS has too
  // little memory to load it, as the host reports it).
  int Run(const platform::ProgramImage& image, const std::string& tail) {
    machine.Restart();
    keys_.Rewind();
    ResetProgramState();
    try {
      machine.dos.LoadProgram(image, {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
    } catch (const platform::ProgramTooBig&) {
      return -1;
    }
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
  KeyFeed keys_;
};

}  // namespace fuzz_host
