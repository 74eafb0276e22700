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
  for (Handle& h : handles_) {
    if (h.fd >= 0) ::close(h.fd);
    h = Handle{};
  }
}

DosFiles::Handle* DosFiles::Slot(std::uint16_t handle) {
  if (handle < FIRST_HANDLE || handle >= MAX_HANDLES || !handles_[handle].open()) return nullptr;
  return &handles_[handle];
}

int DosFiles::openCount() const {
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.open(); }));
}

void DosFiles::Hold(const std::string& name, std::span<const std::uint8_t> bytes) {
  HeldFile* file = FindHeld(name);
  if (!file) file = &held_.emplace_back(HeldFile{name, {}});
  file->bytes.assign(bytes.begin(), bytes.end());
}

DosFiles::HeldFile* DosFiles::FindHeld(const std::string& name) {
  for (HeldFile& file : held_) {
    if (strcasecmp(file.name.c_str(), name.c_str()) == 0) return &file;
  }
  return nullptr;
}

DosResult DosFiles::Open(const std::string& name, std::uint8_t mode) {
  if ((mode & 7) != 0) return {true, DOS_ACCESS_DENIED};  // this machine offers read access only
  if (name.empty()) return {true, DOS_FILE_NOT_FOUND};
  int slot = -1;
  for (int h = FIRST_HANDLE; h < MAX_HANDLES; ++h) {
    if (!handles_[h].open()) {
      slot = h;
      break;
    }
  }
  if (slot < 0) return {true, DOS_TOO_MANY_FILES};
  if (const HeldFile* held = FindHeld(name)) {
    handles_[slot] = Handle{.held = held};
    return {false, static_cast<std::uint16_t>(slot)};
  }
  std::uint16_t error = 0;
  const int fd = OpenRegularFile(FindHostFile(name), error);
  if (fd < 0) return {true, error};
  handles_[slot] = Handle{.fd = fd};
  return {false, static_cast<std::uint16_t>(slot)};
}

DosResult DosFiles::Close(std::uint16_t handle) {
  Handle* h = Slot(handle);
  if (!h) return {true, DOS_INVALID_HANDLE};
  if (h->fd >= 0) ::close(h->fd);
  *h = Handle{};
  return {false, 0};
}

// Like a host file: past the end a read is short, down to nothing.
DosResult DosFiles::ReadHeld(Handle& h, std::uint8_t* buffer, std::uint16_t count) {
  const auto size = static_cast<off_t>(h.held->bytes.size());
  const off_t left = h.position < size ? size - h.position : 0;
  const auto n = static_cast<std::uint16_t>(std::min<off_t>(count, left));
  if (n > 0) std::copy_n(h.held->bytes.begin() + h.position, n, buffer);
  h.position += n;
  return {false, n};
}

DosResult DosFiles::ReadToHost(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count) {
  Handle* h = Slot(handle);
  if (!h) return {true, DOS_INVALID_HANDLE};
  if (h->held) return ReadHeld(*h, buffer, count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(h->fd, buffer + done, count - done);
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

namespace {

// CX:DX is signed for methods 1 and 2.
off_t SeekDistance(std::uint8_t method, std::uint32_t offset) {
  return method == 0 ? static_cast<off_t>(offset) : static_cast<off_t>(static_cast<std::int32_t>(offset));
}

DosResult PositionResult(off_t pos) {
  const auto p = static_cast<std::uint32_t>(pos);
  return {false, static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(p >> 16)};
}

}  // namespace

// As lseek does: any position from 0 on, the end of the file included.
DosResult DosFiles::SeekHeld(Handle& h, std::uint8_t method, std::uint32_t offset) {
  const off_t base = method == 0 ? 0 : (method == 1 ? h.position : static_cast<off_t>(h.held->bytes.size()));
  const off_t pos = base + SeekDistance(method, offset);
  if (pos < 0) return {true, DOS_ACCESS_DENIED};
  h.position = pos;
  return PositionResult(pos);
}

DosResult DosFiles::Seek(std::uint16_t handle, std::uint8_t method, std::uint32_t offset) {
  Handle* h = Slot(handle);
  if (!h) return {true, DOS_INVALID_HANDLE};
  if (method > 2) return {true, DOS_INVALID_FUNCTION};
  if (h->held) return SeekHeld(*h, method, offset);
  const int whence = method == 0 ? SEEK_SET : (method == 1 ? SEEK_CUR : SEEK_END);
  const off_t pos = ::lseek(h->fd, SeekDistance(method, offset), whence);
  if (pos < 0) return {true, DOS_ACCESS_DENIED};
  return PositionResult(pos);
}

}  // namespace platform
