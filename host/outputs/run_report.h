// --report: what the machine and its devices counted during the run, one
// key=value a line, written when the run has ended.
#pragma once
#include <string>

#include "host/run/run_output.h"
#include "platform/machine.h"

namespace host {

class RunReport : public RunOutput {
 public:
  RunReport(const platform::Machine& machine, std::string path) : machine_(machine), path_(std::move(path)) {}
  void Finish(const RunEnd& end) override;
  bool WriteFailed() const override { return failed_; }

 private:
  const platform::Machine& machine_;
  std::string path_;
  bool failed_ = false;
};

}  // namespace host
