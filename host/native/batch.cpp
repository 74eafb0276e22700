#include "host/native/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "host/native/progress_line.h"
#include "host/native/signals.h"
#include "host/native/write_all.h"

namespace host {

namespace {

constexpr int POLL_MILLISECONDS = 200;
constexpr std::size_t READ_CHUNK = 1 << 16;

// A file descriptor owned by one object.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Close(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// What each child says of its module beside its exit status, in memory it
// shares with the host: 0 until it has said it.
class SharedOutcomes {
 public:
  explicit SharedOutcomes(std::size_t count) : size_(std::max<std::size_t>(count, 1)) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    bytes_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
  }
  ~SharedOutcomes() {
    if (bytes_) munmap(bytes_, size_);
  }
  SharedOutcomes(const SharedOutcomes&) = delete;
  SharedOutcomes& operator=(const SharedOutcomes&) = delete;

  void Say(std::size_t i, ModuleOutcome outcome) {
    if (bytes_) bytes_[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(outcome) + 1);
  }
  // Without a word (the child crashed or was killed) a stop is assumed when
  // a signal ended it.
  ModuleOutcome Said(std::size_t i, int status) const {
    if (bytes_ && bytes_[i] != 0) return static_cast<ModuleOutcome>(bytes_[i] - 1);
    return status >= 128 ? ModuleOutcome::STOPPED : ModuleOutcome::NOT_PLAYED;
  }

 private:
  std::size_t size_;
  std::uint8_t* bytes_ = nullptr;
};

struct Child {
  std::size_t index = 0;
  pid_t pid = -1;
  Fd out, err;
  std::string outText, errText;
  bool signalled = false;  // a stop was passed on to it
};

struct Finished {
  ModuleResult result;
  std::string out, err;
};

// Reads what is there; false once the writer has closed its end.
bool Drain(Fd& fd, std::string& into) {
  char buffer[READ_CHUNK];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  fd.Close();
  return false;
}


int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

class Batch {
 public:
  Batch(const std::vector<BatchModule>& modules, unsigned jobs, const std::function<ModuleResult(std::size_t)>& run)
      : modules_(modules), jobs_(std::max(jobs, 1u)), run_(run), finished_(modules.size()), outcomes_(modules.size()),
        progress_(modules.size()) {}

  std::vector<ModuleResult> Run();

 private:
  void Launch(std::size_t i);
  [[noreturn]] void RunChild(std::size_t i, Fd out, Fd err);
  void Wait();
  void Reap(std::size_t slot);
  void Commit();
  void PassOnStop(int sig);
  void Suspend();
  void ShowProgress();
  void RemoveDroppedFiles() const;

  const std::vector<BatchModule>& modules_;
  unsigned jobs_;
  const std::function<ModuleResult(std::size_t)>& run_;
  std::vector<std::optional<Finished>> finished_;
  SharedOutcomes outcomes_;
  ProgressLine progress_;
  std::vector<Child> running_;
  std::vector<ModuleResult> results_;
  std::size_t next_ = 0;       // the next module to start
  bool ended_ = false;         // the list ends with the last of results_
};

std::vector<ModuleResult> Batch::Run() {
  while (true) {
    Commit();
    if (const int sig = PendingStopSignal()) PassOnStop(sig);
    if (TakeSuspendRequest()) Suspend();
    const bool starting = !ended_ && !PendingStopSignal();
    while (starting && next_ < modules_.size() && running_.size() < jobs_) Launch(next_++);
    if (running_.empty()) break;
    ShowProgress();
    Wait();
  }
  progress_.Clear();
  RemoveDroppedFiles();
  return results_;
}

void Batch::Launch(std::size_t i) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) out[0] = out[1] = -1;
  if (out[0] < 0 || pipe2(err, O_CLOEXEC) != 0) err[0] = err[1] = -1;
  Fd outRead(out[0]), outWrite(out[1]), errRead(err[0]), errWrite(err[1]);
  // What the host holds unwritten would be written twice.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = outRead.open() && errRead.open() ? fork() : -1;
  if (pid == 0) RunChild(i, std::move(outWrite), std::move(errWrite));
  if (pid < 0) {
    finished_[i] = Finished{{1, ModuleOutcome::NOT_PLAYED}, "",
                            "tonvala: " + modules_[i].name + ": cannot start a process for it: " + std::strerror(errno) + "\n"};
    return;
  }
  // Keys typed at the terminal reach the host alone, which passes stops on.
  setpgid(pid, pid);
  running_.push_back(Child{i, pid, std::move(outRead), std::move(errRead), {}, {}, false});
}

// The child: its own process group, gone when the host goes; its output
// into the host's pipes; no terminal for input.
void Batch::RunChild(std::size_t i, Fd out, Fd err) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  for (Child& c : running_) {
    c.out.Close();
    c.err.Close();
  }
  const int nothing = ::open("/dev/null", O_RDONLY);
  if (nothing >= 0) dup2(nothing, STDIN_FILENO);
  dup2(out.get(), STDOUT_FILENO);
  dup2(err.get(), STDERR_FILENO);
  const ModuleResult result = run_(i);
  outcomes_.Say(i, result.outcome);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(result.status);
}

void Batch::Wait() {
  std::vector<pollfd> fds;
  std::vector<std::size_t> slotOf;
  for (std::size_t s = 0; s < running_.size(); ++s) {
    for (const Fd* fd : {&running_[s].out, &running_[s].err}) {
      if (!fd->open()) continue;
      fds.push_back({fd->get(), POLLIN, 0});
      slotOf.push_back(s);
    }
  }
  if (::poll(fds.data(), fds.size(), POLL_MILLISECONDS) <= 0) return;
  for (std::size_t k = 0; k < fds.size(); ++k) {
    if (fds[k].revents == 0) continue;
    Child& c = running_[slotOf[k]];
    if (fds[k].fd == c.out.get()) {
      Drain(c.out, c.outText);
    } else {
      Drain(c.err, c.errText);
    }
  }
  // From the back, so that the slots still to look at keep their places.
  for (std::size_t s = running_.size(); s-- > 0;) {
    if (!running_[s].out.open() && !running_[s].err.open()) Reap(s);
  }
}

// Both pipes closed: the child is ending, if it has not already.
void Batch::Reap(std::size_t slot) {
  Child& c = running_[slot];
  int waitStatus = 0;
  while (waitpid(c.pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  const int status = StatusOf(waitStatus);
  finished_[c.index] = Finished{{status, outcomes_.Said(c.index, status)}, std::move(c.outText), std::move(c.errText)};
  running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(slot));
}

// Passes on, in list order, what each finished module said, up to the
// first module still running; a module that ends the list stops the others.
void Batch::Commit() {
  while (!ended_ && results_.size() < next_ && finished_[results_.size()]) {
    Finished& f = *finished_[results_.size()];
    progress_.WriteAbove(f.err);
    WriteAll(STDOUT_FILENO, f.out);
    results_.push_back(f.result);
    if (!EndsList(f.result)) continue;
    ended_ = true;
    for (Child& c : running_) kill(c.pid, SIGTERM);
  }
}

// Ctrl-C, SIGTERM or SIGHUP reached the host: each running module hears it
// once, and ends as a single run would.
void Batch::PassOnStop(int sig) {
  for (Child& c : running_) {
    if (c.signalled) continue;
    kill(c.pid, sig);
    c.signalled = true;
  }
}

// Ctrl-Z: the running modules stand still with the host until it goes on.
void Batch::Suspend() {
  progress_.Clear();
  for (const Child& c : running_) kill(c.pid, SIGSTOP);
  StopUntilContinued();
  for (const Child& c : running_) kill(c.pid, SIGCONT);
}

void Batch::ShowProgress() {
  std::size_t first = modules_.size();
  for (const Child& c : running_) first = std::min(first, c.index);
  progress_.Show(results_.size(), first < modules_.size() ? modules_[first].name : std::string());
}

// The modules after the one that ended the list never ran in a list run
// one module after another.
void Batch::RemoveDroppedFiles() const {
  if (!ended_) return;
  for (std::size_t i = results_.size(); i < next_; ++i) {
    for (const std::string& file : modules_[i].files) {
      std::error_code error;
      std::filesystem::remove(file, error);
    }
  }
}

}  // namespace

std::vector<ModuleResult> RunBatch(const std::vector<BatchModule>& modules, unsigned jobs,
                                   const std::function<ModuleResult(std::size_t)>& run) {
  return Batch(modules, jobs, run).Run();
}

unsigned ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace host
