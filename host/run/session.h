// One run of the program on the machine, seen from the host: the machine's
// events go to the outputs (files, live devices), the pacing decides how
// virtual time moves, and every output is finished on every way the run
// ends. Each host (the native programs, a browser page) fills a session with
// its own outputs and pacing; finishing and reporting stay here.
#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/run/pacer.h"
#include "host/run/play_window.h"
#include "host/run/run_output.h"
#include "host/run/virtual_timer.h"
#include "platform/machine.h"

namespace host {

class Session : public platform::HostLink {
 public:
  explicit Session(platform::Machine& machine);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Outputs see the events and are finished in the order they were added.
  // The session owns what it makes with Add.
  template <typename T, typename... Args>
  T& Add(Args&&... args) {
    auto output = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *output;
    Attach(ref);
    owned_.push_back(std::move(output));
    return ref;
  }
  // An output that outlives the session (one that serves several runs).
  void Attach(RunOutput& output) { outputs_.push_back(&output); }
  // Without a pacing the machine runs free, straight to its next event.
  void SetPacing(Pacing& pacing) { pacing_ = &pacing; }
  // Ends the run with EXIT_MACHINE_STOPPED when virtual time reaches `limit`.
  void EndAt(platform::Tick limit);
  // The outputs hear only the window's part of what the card plays, and the
  // run ends with exit status 0 once the card has played to its end.
  void SetPlayWindow(PlayWindow& window) { playWindow_ = &window; }

  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void VideoModeChanged(std::uint8_t mode) override;
  void ScreenChanged() override;
  platform::Tick Idle(platform::Tick now, platform::Tick target) override;
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;

  // Runs `program` on the machine and finishes every output. Returns the
  // process exit status; EXIT_CANNOT_WRITE, without running, when an output
  // is not ready, and after the run when one could not write its file.
  int Run(const std::function<void()>& program);

 private:
  platform::Machine& machine_;
  std::vector<RunOutput*> outputs_;
  std::vector<std::unique_ptr<RunOutput>> owned_;
  Pacing* pacing_ = nullptr;
  PlayWindow* playWindow_ = nullptr;
  std::unique_ptr<VirtualTimer> timeLimit_;
  bool restored_ = false;
};

}  // namespace host
