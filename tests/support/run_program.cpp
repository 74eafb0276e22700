/*
 * Runs programs as child processes for tests and gathers their output, exit status and files.
 * RunProgram forks, lets ExecChild wire up the child, has Collect read both pipes until they end
 * or time runs out, and reaps the child last. RunRecorded wraps it, adding options that name
 * result files in the working directory and reading those files back afterwards. The remaining
 * helpers find test inputs, read and write whole files, take dumps and reports apart, and make
 * temporary directories that vanish with the process that made them.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;
using Moment = std::chrono::time_point<Clock, std::chrono::duration<double>>;

// In the child: standard input from /dev/null, output into the pipes, then
// the program; 127 when it cannot be started.
[[noreturn]] void ExecChild(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options,
                            const int outPipe[2], const int errPipe[2]) {
  const int devnull = open("/dev/null", O_RDONLY);
  dup2(devnull, 0);
  dup2(outPipe[1], 1);
  dup2(errPipe[1], 2);
  close(outPipe[0]);
  close(errPipe[0]);
  if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
  for (const std::string& e : options.environment) putenv(const_cast<char*>(e.c_str()));
  if (options.fileSizeLimit >= 0) {
    // The limit is set before the exec and survives it, so it binds the program and not the test
    // process.
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ExecProgram(exe, args);
}

// The cast drops fractions, so 0.4 ms left gives 0 and counts as due; a moment in the past gives a
// negative number.
int MillisecondsUntil(Moment t) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count());
}

// Reads whatever is ready on the open pipes; a pipe at its end is closed and
// its entry set to -1. Returns how many are still open.
int DrainReady(pollfd (&fds)[2], ProgramRun& run) {
  int open = 0;
  for (int i = 0; i < 2; ++i) {
    // A writer that closes may raise POLLHUP without POLLIN. It still has to be read, since the
    // read returning 0 is what closes the entry.
    if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so the other pipe can go on alone.
        fds[i].fd = -1;
      } else {
        (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
      }
    }
    open += fds[i].fd >= 0;
  }
  return open;
}

// Collects the child's output until both pipes end, sending the asked-for
// signal on time and killing the child at the deadline.
void Collect(pid_t pid, int outFd, int errFd, const RunOptions& options, ProgramRun& run) {
  const Moment start = Clock::now();
  const Moment deadline = start + std::chrono::duration<double>(options.timeoutSeconds);
  const Moment signalAt = start + std::chrono::duration<double>(options.signalAfterSeconds);
  // Signal 0 means none was asked for, so it counts as already sent.
  bool signalled = options.signal == 0;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    int wait = MillisecondsUntil(deadline);
    if (wait <= 0) {
      run.timedOut = true;
      // This only kills; RunProgram still reaps the child with wait4 and finds SIGKILL as its
      // signal.
      kill(pid, SIGKILL);
      break;
    }
    if (!signalled) {
      const int untilSignal = MillisecondsUntil(signalAt);
      if (untilSignal <= 0) {
        kill(pid, options.signal);
        signalled = true;
      } else {
        // The poll must wake for whichever comes first: with a timeout of 120 s and a signal after
        // 2 s, it sleeps about 2000 ms at most, not 120000.
        wait = std::min(wait, untilSignal);
      }
    }
    if (poll(fds, 2, wait) > 0) open = DrainReady(fds, run);
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
}

}  // namespace

void Background::Kill() {
  // kill takes 0 and negative numbers as whole groups of processes, so they must not reach it.
  // Setting pid_ to -1 below makes a second call, such as the destructor's, do nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ExecProgram(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  execv(exe.c_str(), argv.data());
  // Reached only when execv failed. _exit skips the exit handlers and stream buffers that the fork
  // copied from the test process.
  _exit(127);
}

ProgramRun RunProgram(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) ExecChild(exe, args, options, outPipe, errPipe);
  // While the parent held these write ends open, its reads would never see the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);
  ProgramRun run;
  // Reading comes before waiting: a child that writes more than a pipe holds would otherwise block
  // and never exit.
  Collect(pid, outPipe[0], errPipe[0], options, run);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.peakKilobytes = usage.ru_maxrss;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  // A child ended by a signal keeps exitCode at -1.
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

RecordedRun RunRecorded(const std::string& exe, unsigned files, const std::vector<std::string>& args,
                        const RunOptions& options) {
  // The file names are fixed, so runs sharing a directory would overwrite each other's results.
  if (options.workDir.empty()) throw std::invalid_argument("a recorded run needs its own directory");
  const std::string dir = options.workDir + "/";
  std::vector<std::string> full;
  if (files & RECORD_WAV) full.push_back("--wav=" + dir + "out.wav");
  if (files & RECORD_TEXT_DUMP) full.push_back("--text-dump=" + dir + "dump.txt");
  if (files & RECORD_REPORT) full.push_back("--report=" + dir + "report.txt");
  // The caller's arguments follow the file options: files = 6 gives --text-dump, --report, then
  // args.
  full.insert(full.end(), args.begin(), args.end());
  RecordedRun recorded;
  recorded.run = RunProgram(exe, full, options);
  if (files & RECORD_WAV) recorded.wav = ReadWav(ReadFile(dir + "out.wav"));
  if (files & RECORD_TEXT_DUMP) recorded.dump = DumpLines(ReadFile(dir + "dump.txt"));
  if (files & RECORD_REPORT) recorded.report = ReadFile(dir + "report.txt");
  return recorded;
}

std::string DemoModulePath() { return TONVALA_SOURCE_DIR "/assets/demo.mod"; }

std::vector<std::string> FuzzRegressionFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(TONVALA_SOURCE_DIR) + "/tests/fuzz/regressions")) {
    if (e.path().filename().string()[0] != '.') files.push_back(e.path().string());
  }
  // The directory iterator promises no order; sorting makes it the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

namespace {

// The folders a test process made, removed with everything in them when the
// process ends. A forked child that exits through exit() must not take its
// parent's folders along, so only the process that made them removes them.
class TempDirs {
 public:
  ~TempDirs() {
    if (getpid() != owner_) return;
    std::error_code ignored;
    for (const std::string& dir : dirs_) std::filesystem::remove_all(dir, ignored);
  }
  void Keep(const std::string& dir) {
    // Tests may ask for directories from several threads, and the list is shared by them.
    const std::lock_guard<std::mutex> lock(mutex_);
    dirs_.push_back(dir);
  }

 private:
  const pid_t owner_ = getpid();
  std::mutex mutex_;
  std::vector<std::string> dirs_;
};

}  // namespace

std::string MakeTempDir(const std::string& tag) {
  // Built on the first call and destroyed at normal process exit, which is when the directories
  // go.
  static TempDirs made;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tonvala-" + tag + "-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern holds the real path from here on.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  made.Keep(pattern);
  return pattern;
}

std::vector<std::string> DumpLines(const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string ReportValue(const std::string& report, const std::string& key) {
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    // The "=" belongs to the match: "video" does not find "video_mode=3", while "video_mode" gives
    // "3". The first matching line wins, and a missing key looks like an empty value.
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

}  // namespace testing_support
