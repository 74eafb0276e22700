/*
 * Plays one whole terminal session in a single call: the program runs on a terminal of 30 rows and
 * 100 columns while a loop types the keys that are due and gathers the output. The loop ends when
 * the terminal closes or the time is up, and the child is reaped only after that.
 */
#include "tests/support/run_in_terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ExecInTerminal(const std::string& exe, const std::vector<std::string>& args,
                                 const std::string& workDir) {
  if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
  ExecProgram(exe, args);
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads the terminal until the program closes it, typing each key on time.
void Converse(int master, const std::vector<TypedKeys>& keys, double timeoutSeconds, pid_t pid, ProgramRun& run) {
  const auto start = Clock::now();
  std::size_t next = 0;
  while (true) {
    if (SecondsSince(start) > timeoutSeconds) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      return;
    }
    // Only the next key is looked at, so the list must be in order of time: keys set for 0.5 and
    // then 0.2 seconds both go out at 0.5.
    while (next < keys.size() && SecondsSince(start) >= keys[next].afterSeconds) {
      if (write(master, keys[next].bytes.data(), keys[next].bytes.size()) < 0) return;
      ++next;
    }
    pollfd fd{master, POLLIN, 0};
    // The short wait brings the loop back to the keys and the timeout about every 10 ms, even when
    // the program is silent.
    if (poll(&fd, 1, 10) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return;  // the program has ended and the terminal is gone
    run.out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

ProgramRun RunInTerminal(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
                         const std::vector<TypedKeys>& keys, double timeoutSeconds) {
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) ExecInTerminal(exe, args, workDir);
  ProgramRun run;
  Converse(master, keys, timeoutSeconds, pid, run);
  // Closing the master hangs up the terminal, which comes before the wait so that a child still
  // running is told of it.
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace testing_support
