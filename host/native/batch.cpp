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
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "host/native/fd_capture.h"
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

// A pipe's two ends; both closed when it could not be made.
struct Pipe {
  Fd read, write;
};
Pipe MakePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  return {Fd(ends[0]), Fd(ends[1])};
}

// What one module's run said and came to.
struct Finished {
  ModuleResult result;
  std::string out, err;
};

// One finished module as a worker sends it to the host: a fixed header, then
// the bytes of standard output and standard error.
struct FrameHeader {
  std::uint64_t index;
  std::int32_t status;
  std::uint8_t outcome;
  std::uint64_t outBytes, errBytes;
};

std::string Frame(std::size_t index, const Finished& f) {
  FrameHeader header;
  std::memset(&header, 0, sizeof header);  // the padding too: all of it goes down the pipe
  header.index = index;
  header.status = f.result.status;
  header.outcome = static_cast<std::uint8_t>(f.result.outcome);
  header.outBytes = f.out.size();
  header.errBytes = f.err.size();
  std::string frame(reinterpret_cast<const char*>(&header), sizeof header);
  return frame + f.out + f.err;
}

// Takes the first whole frame off `bytes`, if one has arrived.
std::optional<std::pair<std::size_t, Finished>> TakeFrame(std::string& bytes) {
  FrameHeader header{};
  if (bytes.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (bytes.size() < sizeof header + header.outBytes + header.errBytes) return std::nullopt;
  Finished f{{header.status, static_cast<ModuleOutcome>(header.outcome)},
             bytes.substr(sizeof header, header.outBytes),
             bytes.substr(sizeof header + header.outBytes, header.errBytes)};
  bytes.erase(0, sizeof header + header.outBytes + header.errBytes);
  return std::make_pair(static_cast<std::size_t>(header.index), std::move(f));
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

// What the workers share with the host, in memory mapped into all of them:
// the next module to take, whether modules may still start, and the module
// each worker runs (-1: none).
class WorkBoard {
 public:
  explicit WorkBoard(std::size_t workers) : bytes_(sizeof(Shared) + workers * sizeof(std::atomic<std::int64_t>)) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    shared_ = new (p) Shared;
    running_ = reinterpret_cast<std::atomic<std::int64_t>*>(static_cast<char*>(p) + sizeof(Shared));
    for (std::size_t w = 0; w < workers; ++w) new (&running_[w]) std::atomic<std::int64_t>(-1);
  }
  ~WorkBoard() {
    if (shared_) munmap(shared_, bytes_);
  }
  WorkBoard(const WorkBoard&) = delete;
  WorkBoard& operator=(const WorkBoard&) = delete;

  bool ready() const { return shared_ != nullptr; }
  // The next module for worker `w`, or none once the list is closed or done.
  std::optional<std::size_t> Take(std::size_t w, std::size_t count) {
    if (shared_->closed.load()) return std::nullopt;
    const std::uint64_t i = shared_->next.fetch_add(1);
    if (i >= count) return std::nullopt;
    running_[w].store(static_cast<std::int64_t>(i));
    return static_cast<std::size_t>(i);
  }
  void Done(std::size_t w) { running_[w].store(-1); }
  void Close() { shared_->closed.store(true); }
  bool closed() const { return shared_->closed.load(); }
  std::size_t Started(std::size_t count) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(shared_->next.load(), count));
  }
  std::optional<std::size_t> Running(std::size_t w) const {
    const std::int64_t i = running_[w].load();
    return i < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(i));
  }

 private:
  struct Shared {
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> closed{false};
  };
  std::size_t bytes_;
  Shared* shared_ = nullptr;
  std::atomic<std::int64_t>* running_ = nullptr;
};

struct Worker {
  pid_t pid = -1;
  Fd results;  // frames of finished modules; closed once the worker has gone
  std::string incoming;
  bool signalled = false;  // a stop was passed on to it
};

class Batch {
 public:
  Batch(const std::vector<BatchModule>& modules, unsigned jobs, const std::function<ModuleResult(std::size_t)>& run)
      : modules_(modules), run_(run), finished_(modules.size()), progress_(modules.size()),
        board_(std::min<std::size_t>(std::max(jobs, 1u), modules.size())) {
    const std::size_t workers = std::min<std::size_t>(std::max(jobs, 1u), modules.size());
    for (std::size_t w = 0; w < workers && board_.ready(); ++w) StartWorker(w);
  }

  std::vector<ModuleResult> Run();

 private:
  void StartWorker(std::size_t w);
  [[noreturn]] void WorkerMain(std::size_t w, Fd results);
  void Wait();
  void Receive(std::size_t w);
  void Commit();
  void Signal(int sig);
  void Suspend();
  void RemoveDroppedFiles() const;

  const std::vector<BatchModule>& modules_;
  const std::function<ModuleResult(std::size_t)>& run_;
  std::vector<std::optional<Finished>> finished_;
  ProgressLine progress_;
  WorkBoard board_;
  std::vector<Worker> workers_;
  std::vector<ModuleResult> results_;
  bool ended_ = false;  // the list ends with the last of results_
};

void Batch::StartWorker(std::size_t w) {
  Pipe results = MakePipe();
  if (!results.read.open()) return;
  // What the host holds unwritten would be written twice.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    results.read.Close();
    WorkerMain(w, std::move(results.write));
  }
  if (pid < 0) return;
  // Keys typed at the terminal reach the host alone, which passes stops on.
  setpgid(pid, pid);
  Worker worker;
  worker.pid = pid;
  worker.results = std::move(results.read);
  workers_.push_back(std::move(worker));
}

// A worker: its own process group, gone when the host goes, no terminal;
// it takes modules until none is left or the list has ended.
void Batch::WorkerMain(std::size_t w, Fd results) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  for (Worker& other : workers_) other.results.Close();
  const int nothing = ::open("/dev/null", O_RDONLY);
  if (nothing >= 0) dup2(nothing, STDIN_FILENO);
  while (const std::optional<std::size_t> i = board_.Take(w, modules_.size())) {
    FdCapture out(STDOUT_FILENO), err(STDERR_FILENO);
    const ModuleResult result = run_(*i);
    WriteAll(results.get(), Frame(*i, {result, out.Take(), err.Take()}));
    board_.Done(w);
  }
  _exit(0);
}

std::vector<ModuleResult> Batch::Run() {
  if (workers_.empty() && !modules_.empty()) {
    std::cerr << "tonvala: cannot start a process for the list: " << std::strerror(errno) << "\n";
  }
  while (true) {
    Commit();
    if (const int sig = PendingStopSignal()) Signal(sig);
    if (TakeSuspendRequest()) Suspend();
    if (std::none_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.results.open(); })) break;
    const std::size_t done = results_.size();
    progress_.Show(done, done < board_.Started(modules_.size()) ? modules_[done].name : std::string());
    Wait();
  }
  progress_.Clear();
  RemoveDroppedFiles();
  return results_;
}

void Batch::Wait() {
  std::vector<pollfd> fds;
  std::vector<std::size_t> of;
  for (std::size_t w = 0; w < workers_.size(); ++w) {
    if (!workers_[w].results.open()) continue;
    fds.push_back({workers_[w].results.get(), POLLIN, 0});
    of.push_back(w);
  }
  if (::poll(fds.data(), fds.size(), POLL_MILLISECONDS) <= 0) return;
  for (std::size_t k = 0; k < fds.size(); ++k) {
    if (fds[k].revents != 0) Receive(of[k]);
  }
}

// Frames of finished modules; at the end of the pipe the worker has gone,
// and a module it still had ended with it (a crash, a second stop signal).
void Batch::Receive(std::size_t w) {
  Worker& worker = workers_[w];
  char buffer[READ_CHUNK];
  const ssize_t n = ::read(worker.results.get(), buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return;
  if (n > 0) {
    worker.incoming.append(buffer, static_cast<std::size_t>(n));
    while (auto frame = TakeFrame(worker.incoming)) finished_[frame->first] = std::move(frame->second);
    return;
  }
  worker.results.Close();
  int waitStatus = 0;
  while (waitpid(worker.pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  const std::optional<std::size_t> lost = board_.Running(w);
  if (!lost || *lost < results_.size() || finished_[*lost]) return;
  const int status = StatusOf(waitStatus);
  finished_[*lost] = Finished{{status, status >= 128 ? ModuleOutcome::STOPPED : ModuleOutcome::NOT_PLAYED}, {}, {}};
}

// Passes on, in list order, what each finished module said, up to the
// first one still running; a module that ends the list stops those after it.
void Batch::Commit() {
  while (!ended_ && results_.size() < modules_.size() && finished_[results_.size()]) {
    std::optional<Finished>& slot = finished_[results_.size()];
    progress_.WriteAbove(slot->err);
    WriteAll(STDOUT_FILENO, slot->out);
    results_.push_back(slot->result);
    slot.reset();
    if (!EndsList(results_.back())) continue;
    ended_ = true;
    board_.Close();
    for (Worker& w : workers_) {
      if (w.results.open()) kill(w.pid, SIGTERM);
    }
  }
}

// Ctrl-C, SIGTERM or SIGHUP reached the host: no module starts any more, and
// each worker hears it once, so that a module it runs ends as a single run would.
void Batch::Signal(int sig) {
  board_.Close();
  for (Worker& w : workers_) {
    if (w.signalled || !w.results.open()) continue;
    kill(w.pid, sig);
    w.signalled = true;
  }
}

// Ctrl-Z: the workers stand still with the host until it goes on.
void Batch::Suspend() {
  progress_.Clear();
  for (const Worker& w : workers_) {
    if (w.results.open()) kill(w.pid, SIGSTOP);
  }
  StopUntilContinued();
  for (const Worker& w : workers_) {
    if (w.results.open()) kill(w.pid, SIGCONT);
  }
}

// The modules after the one that ended the list never ran in a list run
// one module after another.
void Batch::RemoveDroppedFiles() const {
  if (!ended_) return;
  for (std::size_t i = results_.size(); i < board_.Started(modules_.size()); ++i) {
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
