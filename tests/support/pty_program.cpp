/*
 * Drives a child program through the master side of a pseudo-terminal. The constructor forks the
 * child onto the terminal, and the waiting methods then call ReadFor in short steps, which gathers
 * the screen output in output_ and keeps the child from blocking on a full terminal. Nothing is
 * read between those calls. exited_ records that the child has been reaped, so the destructor
 * neither kills nor waits for that pid again.
 */
#include "tests/support/pty_program.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/run_program.h"

namespace testing_support {

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

PtyProgram::PtyProgram(const std::string& exe, const std::vector<std::string>& args, int rows, int columns,
                       const std::vector<std::string>& environment, const std::string& workDir) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The size is handed over with the fork, so the program's first size query already sees it.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    setenv("TERM", "xterm", 1);
    // putenv keeps the pointer itself; the strings stay alive until the exec replaces this
    // process.
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    ExecProgram(exe, args);
  }
}

PtyProgram::~PtyProgram() {
  if (!exited_) {
    kill(pid_, SIGKILL);
    kill(pid_, SIGCONT);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
}

void PtyProgram::Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

void PtyProgram::TypeAt(double seconds, const std::string& bytes) {
  // A moment already past types at once.
  const auto at = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < at) ReadFor(10);
  Type(bytes);
}

bool PtyProgram::ReadFor(int milliseconds) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, milliseconds) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool PtyProgram::WaitFor(const std::string& text, double seconds, std::size_t from) {
  const auto until = After(seconds);
  while (output_.find(text, from) == std::string::npos) {
    if (Clock::now() >= until) return false;
    ReadFor(20);
  }
  return true;
}

bool PtyProgram::WaitStopped(double seconds) {
  const auto until = After(seconds);
  while (Clock::now() < until) {
    int status = 0;
    // WUNTRACED makes waitpid report a stop too, not just the end.
    const pid_t r = waitpid(pid_, &status, WNOHANG | WUNTRACED);
    if (r == pid_ && WIFSTOPPED(status)) return true;
    if (r == pid_) {
      exited_ = true;
      return false;
    }
    ReadFor(20);
  }
  return false;
}

void PtyProgram::Continue() { kill(pid_, SIGCONT); }

void PtyProgram::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

int PtyProgram::WaitExit(double seconds) {
  const auto until = After(seconds);
  while (Clock::now() < until) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
      exited_ = true;
      // Output can outlast the child in the terminal, so it is drained until 50 ms bring nothing.
      while (ReadFor(50)) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ReadFor(20);
  }
  return -1;
}

termios PtyProgram::Mode() const {
  termios mode{};
  // On Linux the master answers with the settings the program made on its own side.
  tcgetattr(master_, &mode);
  return mode;
}

}  // namespace testing_support
