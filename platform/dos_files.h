// DOS file handles on host files: open (3Dh), close (3Eh), read (3Fh),
// seek (42h). Names are the user's module names, opened as given; when the
// exact name does not exist, each part of the path may differ in letter case,
// since DOS names are case-blind. Only regular files open.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace platform {

class Memory;

// The host file that opening the DOS name `name` takes: `name` itself when it
// exists, else the path whose parts match it in any letter case, else `name`.
std::string FindHostFile(const std::string& name);

class DosFiles {
 public:
  static constexpr int FIRST_HANDLE = 5;  // 0-4: the standard devices
  static constexpr int MAX_HANDLES = 20;

  explicit DosFiles(Memory& memory) : memory_(memory) {}
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  DosResult Open(const std::string& name, std::uint8_t mode);
  DosResult Close(std::uint16_t handle);
  DosResult ReadToMemory(std::uint16_t handle, std::uint16_t segment, std::uint16_t offset, std::uint16_t count);
  DosResult ReadToHost(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count);
  // Returns the new position in DX:AX (bx holds DX here).
  DosResult Seek(std::uint16_t handle, std::uint8_t method, std::uint32_t offset);
  int openCount() const;
  void CloseAll();

 private:
  int* Slot(std::uint16_t handle);
  Memory& memory_;
  std::array<int, MAX_HANDLES> fds_ = [] {
    std::array<int, MAX_HANDLES> a{};
    a.fill(-1);
    return a;
  }();
};

}  // namespace platform
