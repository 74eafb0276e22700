// Runs one of the real programs on a pseudo-terminal of a chosen size, as a
// user's shell would: keys are typed into it, its screen output is read back,
// and job control (stop, continue) can be watched.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

class PtyProgram {
 public:
  // `environment` holds NAME=VALUE settings; `workDir` (when given) is where it runs.
  PtyProgram(const std::string& exe, const std::vector<std::string>& args, int rows, int columns,
             const std::vector<std::string>& environment = {}, const std::string& workDir = {});
  ~PtyProgram();  // kills the program if it still runs
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void Type(const std::string& bytes);
  // Reads the terminal until `seconds` after the start, then types `bytes`
  // as the terminal sends them (" ", "\x1b[C", "\x1b").
  void TypeAt(double seconds, const std::string& bytes);
  // Reads the terminal until `text` has appeared since `from` in output();
  // false when `seconds` pass first.
  bool WaitFor(const std::string& text, double seconds, std::size_t from = 0);
  // Waits until the program has stopped (job control); false after `seconds`.
  bool WaitStopped(double seconds);
  void Continue();
  // The terminal takes a new size, as when the user resizes its window.
  void Resize(int rows, int columns);
  // Waits for the end: the exit status, or -1 when it did not exit in time.
  int WaitExit(double seconds);
  // The terminal's line settings as the program left them.
  termios Mode() const;
  const std::string& output() const { return output_; }

 private:
  bool ReadFor(int milliseconds);  // false when nothing came
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::string output_;
};

}  // namespace testing_support
