// Runs one of the real programs on a pseudo-terminal, as a user at a
// terminal would: keys typed at moments of wall time, everything the
// program draws collected.
#pragma once
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

struct TypedKeys {
  double afterSeconds;  // from the start of the run
  std::string bytes;    // as the terminal sends them: " ", "\x1b[C", "\x1b"
};

// `run.out` holds what the program wrote to the terminal (standard output
// and standard error both).
ProgramRun RunInTerminal(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
                         const std::vector<TypedKeys>& keys, double timeoutSeconds = 60);

}  // namespace testing_support
