// DOS file handles on host files: open (3Dh), close (3Eh), read (3Fh),
// seek (42h). Names are the user's module names, opened as given; when the
// exact name does not exist, each part of the path may differ in letter case,
// since DOS names are case-blind. Only regular files open. The host may also
// hold files in its own memory under a name, which opens before any host
// file: a fuzzer hands over thousands of modules a second that way, without
// a system call for every read.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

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

  // From now on `name` (in any letter case) opens a copy of `bytes`; a later
  // call for the same name replaces the copy. Handles open on the old bytes
  // read the new ones: hold a new file only between program runs.
  void Hold(const std::string& name, std::span<const std::uint8_t> bytes);

  DosResult Open(const std::string& name, std::uint8_t mode);
  DosResult Close(std::uint16_t handle);
  DosResult ReadToMemory(std::uint16_t handle, std::uint16_t segment, std::uint16_t offset, std::uint16_t count);
  DosResult ReadToHost(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count);
  // Returns the new position in DX:AX (bx holds DX here).
  DosResult Seek(std::uint16_t handle, std::uint8_t method, std::uint32_t offset);
  int openCount() const;
  void CloseAll();

 private:
  struct HeldFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  // An open handle reads a host file (fd) or a held one (held, at position).
  struct Handle {
    int fd = -1;
    const HeldFile* held = nullptr;
    off_t position = 0;
    bool open() const { return fd >= 0 || held; }
  };

  Handle* Slot(std::uint16_t handle);
  HeldFile* FindHeld(const std::string& name);
  static DosResult ReadHeld(Handle& h, std::uint8_t* buffer, std::uint16_t count);
  static DosResult SeekHeld(Handle& h, std::uint8_t method, std::uint32_t offset);
  Memory& memory_;
  std::array<Handle, MAX_HANDLES> handles_{};
  std::deque<HeldFile> held_;  // stays where it is while handles point at it
};

}  // namespace platform
