#include "installer/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace installer {

namespace {

std::runtime_error Failure(const std::string& path, const char* what) {
  return std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

// An open descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  bool Close() {
    const int fd = fd_;
    // Cleared before the close, so the destructor can't close a number that may since have been
    // reused.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The half-written file, removed unless it was renamed into place.
class TemporaryFile {
 public:
  // mkstemp overwrites the X's inside path_ with the name it chose. Sharing the target's folder
  // keeps the later rename within one file system.
  explicit TemporaryFile(const std::string& beside) : path_(beside + ".XXXXXX"), fd_(::mkstemp(path_.data())) {
    if (fd_.get() < 0) throw Failure(beside, "cannot create a new file beside it");
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!renamed_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  bool Close() { return fd_.Close(); }
  void Renamed() { renamed_ = true; }

 private:
  // Must stay declared before fd_, whose initializer needs path_ already built.
  std::string path_;
  Descriptor fd_;
  bool renamed_ = false;
};

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Failure(path, "cannot write");
    // A write may be short: if 60 of 100 bytes go out, the next pass offers the last 40.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

// The rename is only lasting once the folder's entry is on disk too.
void SyncFolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
  // Failure is ignored here, as the new file is already in place.
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

ProgramFile ReadProgramFile(const std::string& path) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw Failure(path, "cannot open");
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw Failure(path, "cannot read");
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    throw Failure(path, "not a plain file");
  }
  ProgramFile file;
  // A copy never becomes setuid, setgid or sticky: it may lie anywhere and
  // belongs to whoever made it.
  file.mode = info.st_mode & 0777;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(path, "cannot read");
    if (n == 0) break;
    file.bytes.insert(file.bytes.end(), chunk, chunk + n);
  }
  return file;
}

// The new file beside `path`, complete on disk, not yet given its name.
void WriteBeside(TemporaryFile& file, std::span<const std::uint8_t> bytes, mode_t mode) {
  WriteAll(file.fd(), bytes, file.path());
  // mkstemp makes the file 0600; the new program gets the old one's bits.
  if (::fchmod(file.fd(), mode) != 0) throw Failure(file.path(), "cannot set the permissions");
  if (::fsync(file.fd()) != 0) throw Failure(file.path(), "cannot flush");
  if (!file.Close()) throw Failure(file.path(), "cannot close");
}

void ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  TemporaryFile file(path);
  WriteBeside(file, bytes, mode);
  if (::rename(file.path().c_str(), path.c_str()) != 0) throw Failure(path, "cannot replace");
  file.Renamed();
  SyncFolderOf(path);
}

bool CreateFileOnce(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  TemporaryFile file(path);
  WriteBeside(file, bytes, mode);
  // link, unlike rename, never replaces a file that is there.
  if (::link(file.path().c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) return false;
    throw Failure(path, "cannot create");
  }
  SyncFolderOf(path);
  return true;
}

}  // namespace installer
