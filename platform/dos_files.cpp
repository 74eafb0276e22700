#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/memory.h"

namespace platform {

namespace {

std::uint16_t ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
      return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return DOS_TOO_MANY_FILES;
    default:
      return DOS_ACCESS_DENIED;
  }
}

// The entry of `dir` named `name` in any letter case; empty when none is.
std::string EntryInAnyCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (const dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Regular files only: a FIFO, a device or a directory could block the read
// or never end, and DOS would not open any of them as a module. O_NONBLOCK
// keeps the open itself from waiting for a FIFO's writer.
int OpenRegularFile(const std::string& path, std::uint16_t& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = ErrorFromErrno(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = DOS_ACCESS_DENIED;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::string FindHostFile(const std::string& name) {
  if (name.empty() || Exists(name)) return name;
  // Each component in turn, as it is or in another letter case.
  std::string resolved = name[0] == '/' ? "/" : "";
  std::size_t start = name[0] == '/' ? 1 : 0;
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, slash - start);
    if (!part.empty()) {
      const std::string dir = resolved;
      std::string entry = Exists(dir + part) ? part : EntryInAnyCase(dir, part);
      if (entry.empty()) return name;
      resolved = dir + entry;
      if (slash < name.size()) resolved += "/";
    }
    start = slash + 1;
  }
  return resolved;
}

DosFiles::~DosFiles() { CloseAll(); }

void DosFiles::CloseAll() {
  for (int& fd : fds_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int* DosFiles::Slot(std::uint16_t handle) {
  if (handle < FIRST_HANDLE || handle >= MAX_HANDLES || fds_[handle] < 0) return nullptr;
  return &fds_[handle];
}

int DosFiles::openCount() const {
  int n = 0;
  for (int fd : fds_) n += fd >= 0;
  return n;
}

DosResult DosFiles::Open(const std::string& name, std::uint8_t mode) {
  if ((mode & 7) != 0) return {true, DOS_ACCESS_DENIED};  // this machine offers read access only
  if (name.empty()) return {true, DOS_FILE_NOT_FOUND};
  int slot = -1;
  for (int h = FIRST_HANDLE; h < MAX_HANDLES; ++h) {
    if (fds_[h] < 0) {
      slot = h;
      break;
    }
  }
  if (slot < 0) return {true, DOS_TOO_MANY_FILES};
  std::uint16_t error = 0;
  const int fd = OpenRegularFile(FindHostFile(name), error);
  if (fd < 0) return {true, error};
  fds_[slot] = fd;
  return {false, static_cast<std::uint16_t>(slot)};
}

DosResult DosFiles::Close(std::uint16_t handle) {
  int* fd = Slot(handle);
  if (!fd) return {true, DOS_INVALID_HANDLE};
  ::close(*fd);
  *fd = -1;
  return {false, 0};
}

DosResult DosFiles::ReadToHost(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count) {
  int* fd = Slot(handle);
  if (!fd) return {true, DOS_INVALID_HANDLE};
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(*fd, buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {true, DOS_ACCESS_DENIED};
    }
    if (n == 0) break;  // end of file: a short count, not an error
    done += static_cast<std::size_t>(n);
  }
  return {false, static_cast<std::uint16_t>(done)};
}

DosResult DosFiles::ReadToMemory(std::uint16_t handle, std::uint16_t segment, std::uint16_t offset,
                                 std::uint16_t count) {
  const std::uint32_t linear = Memory::Linear(segment, offset);
  if (std::uint8_t* direct = memory_.LinearSpan(linear, count)) return ReadToHost(handle, direct, count);
  // The destination runs into video memory or past the address space: go
  // byte by byte through the memory map, as the CPU's stores would.
  std::vector<std::uint8_t> staging(count);
  const DosResult r = ReadToHost(handle, staging.data(), count);
  if (r.carry) return r;
  for (std::uint32_t i = 0; i < r.ax; ++i) {
    const std::uint32_t a = linear + i;
    if (a >= Memory::SIZE) break;
    memory_.Write8(static_cast<std::uint16_t>(a >> 4), static_cast<std::uint16_t>(a & 0xF), staging[i]);
  }
  return r;
}

DosResult DosFiles::Seek(std::uint16_t handle, std::uint8_t method, std::uint32_t offset) {
  int* fd = Slot(handle);
  if (!fd) return {true, DOS_INVALID_HANDLE};
  if (method > 2) return {true, DOS_INVALID_FUNCTION};
  // CX:DX is signed for methods 1 and 2.
  const off_t delta = method == 0 ? static_cast<off_t>(offset) : static_cast<off_t>(static_cast<std::int32_t>(offset));
  const int whence = method == 0 ? SEEK_SET : (method == 1 ? SEEK_CUR : SEEK_END);
  const off_t pos = ::lseek(*fd, delta, whence);
  if (pos < 0) return {true, DOS_ACCESS_DENIED};
  const auto p = static_cast<std::uint32_t>(pos);
  return {false, static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(p >> 16)};
}

}  // namespace platform
