// --text-dump: the text screen as it stood just before the program left the
// text mode (at exit, when it set its saved mode back), or as it stands at
// the end; 25 lines of 80 characters in UTF-8.
#pragma once
#include <string>

#include "host/run_output.h"
#include "host/text_screen.h"
#include "platform/machine.h"

namespace host {

class TextDump : public RunOutput {
 public:
  TextDump(platform::Machine& machine, std::string path) : machine_(machine), path_(std::move(path)) {}
  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void Finish(const RunEnd& end) override;
  bool WriteFailed() const override { return failed_; }

 private:
  platform::Machine& machine_;
  std::string path_;
  TextScreenAtExit atExit_;
  bool failed_ = false;
};

}  // namespace host
