// The host side of one run: it links the machine to the terminal, the files
// and the host clock, and finishes everything when the program ends.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "host/options.h"
#include "host/pacer.h"
#include "host/terminal.h"
#include "host/text_screen.h"
#include "platform/machine.h"

namespace host {

class Session : public platform::HostLink {
 public:
  Session(platform::Machine& machine, const HostOptions& options);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void VideoModeChanged(std::uint8_t mode) override;
  void ScreenChanged() override;
  platform::Tick Idle(platform::Tick now, platform::Tick target) override;

  // Runs `program` on the machine and finishes the host side: the text
  // dump, the terminal, the report. Returns the process exit status.
  int Run(const std::function<void()>& program);

 private:
  class TimeLimit;
  void Finish(int code);
  void WriteReport(int code) const;

  platform::Machine& machine_;
  HostOptions options_;
  Terminal terminal_;
  Pacer pacer_;
  std::unique_ptr<TimeLimit> timeLimit_;
  std::optional<TextScreen> dumpSnapshot_;
  bool restored_ = false;
};

}  // namespace host
