// One machine and one player that play fuzz inputs one after another: the
// machine is restarted for each input, and built anew only when an input
// asks for another one. The fuzzer and the replay of its findings share it.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/dos_process.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/fuzz_input.h"

namespace fuzz_input {

class PlayerBench {
 public:
  PlayerBench();
  // The program's exit status (124 at the run's end, -1 when it does not fit).
  int Run(const Input& in);
  platform::Machine& machine() { return pc_->machine; }

 private:
  platform::ProgramImage image_;
  std::uint64_t machineKey_ = 0;
  std::unique_ptr<fuzz_host::RestartablePc> pc_;
};

}  // namespace fuzz_input
