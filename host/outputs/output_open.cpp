#include "host/outputs/output_open.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace host {

namespace {

// Links followed in one open, as the kernel allows.
constexpr int MAX_LINKS = 40;
// Names tried for a fresh file before the open gives up.
constexpr int FRESH_NAME_TRIES = 100;
// A lost race for a name (it came or went between two looks) is looked at again.
constexpr int RACE_RETRIES = 100;

int streamFd = STDOUT_FILENO;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A folder opened for lookups, and the last name of a path inside it.
struct Place {
  Fd folder;
  std::string name;
  int error = 0;
};

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

// The kernel's rule for links in world-writable sticky folders.
bool MayFollow(int folder, const struct stat& link) {
  struct stat dir {};
  if (::fstat(folder, &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

Fd OpenFolder(int at, const char* name) { return Fd(::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC)); }

std::optional<std::string> ReadLink(int folder, const std::string& name) {
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Walks a path one name at a time, each link on the way checked by the rule.
class Resolver {
 public:
  // The folder that holds the file `path` names and its last name, which
  // is no link (or is missing).
  Place ResolveFile(const std::string& path, int from = AT_FDCWD) {
    Place place = Resolve(path, from);
    while (place.error == 0) {
      struct stat st {};
      if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
        return place;
      }
      const std::optional<std::string> target = Follow(place.folder.get(), place.name, st);
      if (!target) return Failed();
      if (target->ends_with('/')) return Failed(EISDIR);
      place = Resolve(*target, place.folder.get());
    }
    return place;
  }

  bool refusedLink() const { return refusedLink_; }

 private:
  // The folders of `path` walked from `from`; its last name is left as it is.
  Place Resolve(const std::string& path, int from) {
    Place place;
    place.folder = path.starts_with('/') ? OpenFolder(AT_FDCWD, "/") : OpenFolder(from, ".");
    if (place.folder.get() < 0) return Failed(errno);
    std::vector<std::string> parts = Components(path);
    if (parts.empty()) parts.push_back(".");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (!Step(place.folder, parts[i])) return Failed();
    }
    place.name = parts.back();
    return place;
  }

  // Moves `folder` to the folder `name` inside it.
  bool Step(Fd& folder, const std::string& name) {
    for (int tries = 0; tries < RACE_RETRIES; ++tries) {
      struct stat st {};
      if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
      if (S_ISLNK(st.st_mode)) {
        const std::optional<std::string> target = Follow(folder.get(), name, st);
        if (!target) return false;
        const Place place = ResolveFile(*target, folder.get());
        if (place.error) return Fail(place.error);
        Fd next(::openat(place.folder.get(), place.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return Fail(errno);
        folder = std::move(next);
        return true;
      }
      Fd next(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() >= 0) {
        folder = std::move(next);
        return true;
      }
      // A link that took the folder's place since the look is looked at again.
      if (!S_ISDIR(st.st_mode) || (errno != ELOOP && errno != ENOTDIR)) return Fail(errno);
    }
    return Fail(ELOOP);
  }

  // The target of the link `name`, when the rule lets it be followed.
  std::optional<std::string> Follow(int folder, const std::string& name, const struct stat& link) {
    if (!MayFollow(folder, link)) {
      refusedLink_ = true;
      Fail(EACCES);
      return std::nullopt;
    }
    if (++links_ > MAX_LINKS) {
      Fail(ELOOP);
      return std::nullopt;
    }
    std::optional<std::string> target = ReadLink(folder, name);
    if (!target) Fail(errno);
    return target;
  }

  bool Fail(int error) {
    error_ = error;
    return false;
  }

  Place Failed(int error = 0) {
    Place place;
    place.error = error ? error : error_;
    return place;
  }

  int error_ = 0;
  int links_ = 0;
  bool refusedLink_ = false;
};

// A name no other file has, for a fresh file beside the one it replaces.
// The system's random bytes seed it: the C++ library's random device first
// asks the processor which random instructions it has, questions that each
// cost a trip to the hypervisor in a virtual machine.
std::string FreshName() {
  static std::mt19937_64 random([] {
    std::uint64_t seed = 0;
    if (::getentropy(&seed, sizeof seed) != 0) {
      seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return seed ^ static_cast<std::uint64_t>(::getpid());
  }());
  char name[40];
  std::snprintf(name, sizeof name, ".tonvala-%016llx.tmp", static_cast<unsigned long long>(random()));
  return name;
}

// A fresh file in `folder` that replaces the regular file `name`, with its
// permissions (and, for root, its owner); -1 when it cannot take the name
// (the caller then writes in place).
int ReplaceRegular(const Place& place, const struct stat& old) {
  for (int tries = 0; tries < FRESH_NAME_TRIES; ++tries) {
    const std::string fresh = FreshName();
    Fd fd(::openat(place.folder.get(), fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Root may keep the file its owner's, as a write in place would.
    if (::geteuid() == 0 && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      ::unlinkat(place.folder.get(), fresh.c_str(), 0);
      return -1;
    }
    const bool placed = ::fchmod(fd.get(), old.st_mode & 0777) == 0 &&
                        ::renameat(place.folder.get(), fresh.c_str(), place.folder.get(), place.name.c_str()) == 0;
    if (placed) return fd.release();
    ::unlinkat(place.folder.get(), fresh.c_str(), 0);
    return -1;
  }
  return -1;
}

// The open of a name that is no link: made when missing, replaced when a
// regular file, opened in place otherwise.
int OpenAt(const Place& place) {
  const int folder = place.folder.get();
  const char* name = place.name.c_str();
  for (int tries = 0; tries < RACE_RETRIES; ++tries) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return -1;
      const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      errno = ELOOP;
      return -1;
    }
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (!S_ISREG(st.st_mode)) return ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only a file the user may write is replaced.
    Fd check(::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (check.get() < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;
      return -1;
    }
    if (const int fd = ReplaceRegular(place, st); fd >= 0) return fd;
    if (::ftruncate(check.get(), 0) != 0) return -1;
    const int flags = ::fcntl(check.get(), F_GETFL);
    if (flags < 0 || ::fcntl(check.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
    return check.release();
  }
  errno = ELOOP;
  return -1;
}

}  // namespace

OutputFile OutputFile::Open(const std::string& path) {
  OutputFile file;
  if (path == STREAM_NAME) {
    file.fd_ = ::fcntl(streamFd, F_DUPFD_CLOEXEC, 0);
  } else {
    const Place place = Resolver().ResolveFile(path);
    errno = place.error;
    file.fd_ = place.error ? -1 : OpenAt(place);
  }
  if (file.fd_ < 0) file.error_ = errno;
  return file;
}

OutputFile::~OutputFile() { Close(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  error_ = other.error_;
  return *this;
}

int OutputFile::Release() { return std::exchange(fd_, -1); }

bool OutputFile::Close() {
  if (fd_ < 0) return true;
  return ::close(std::exchange(fd_, -1)) == 0;
}

int OutputOpenProblem(const std::string& path) {
  if (path == STREAM_NAME) return 0;
  const Place place = Resolver().ResolveFile(path);
  if (place.error) return place.error;
  struct stat st {};
  if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // Opening a FIFO without a reader would wait; it is written to later.
    if (S_ISFIFO(st.st_mode)) return 0;
    const Fd fd(::openat(place.folder.get(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd.get() < 0 ? errno : 0;
  }
  if (errno != ENOENT) return errno;
  // The folder must take a new file: an unnamed one is made and dropped
  // again, which no other run can see.
  const Fd unnamed(::openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (unnamed.get() >= 0) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  return ::faccessat(place.folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::optional<OutputPlace> PlaceOfOutput(const std::string& path) {
  if (path == STREAM_NAME) return std::nullopt;
  const Place place = Resolver().ResolveFile(path);
  struct stat folder {};
  if (place.error || ::fstat(place.folder.get(), &folder) != 0) return std::nullopt;
  return OutputPlace{folder.st_dev, folder.st_ino, place.name};
}

bool IsRefusedLink(const std::string& path) {
  if (path == STREAM_NAME) return false;
  Resolver resolver;
  resolver.ResolveFile(path);
  return resolver.refusedLink();
}

void StreamToStandardOutput() {
  if (streamFd != STDOUT_FILENO) return;
  streamFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace host
