// The DOS kernel's process side: loading the program (its memory block and
// PSP with the command tail), interrupt vectors (25h/35h), set date (2Bh) and
// terminate (4Ch).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "platform/dos.h"

namespace platform {

class Memory;
class Cpu;
class DosMemory;

class ProgramTooBig : public std::runtime_error {
 public:
  ProgramTooBig() : std::runtime_error("Program too big to fit in memory") {}
};

class DosProcess {
 public:
  // At most this many characters fit between the tail's length byte and its closing CR.
  static constexpr std::size_t MAX_TAIL_CHARACTERS = 126;

  DosProcess(Memory& memory, Cpu& cpu, DosMemory& dosMemory, bool desqview)
      : memory_(memory), cpu_(cpu), dosMemory_(dosMemory), desqview_(desqview) {}

  // Gives the program all free conventional memory, as DOS does for an
  // executable that asks for the most, builds the PSP and copies the image.
  // Returns the PSP segment (also in ES and DS, as at program entry).
  std::uint16_t LoadProgram(const ProgramImage& image, std::span<const std::uint8_t> commandTail);
  static std::vector<std::uint8_t> BuildCommandTail(std::span<const std::uint8_t> characters);

  FarPtr GetVector(std::uint8_t vector) const;
  void SetVector(std::uint8_t vector, FarPtr address);
  // Returns AL: 0 for a date taken, FFh for an invalid one.
  std::uint8_t SetDate(std::uint16_t cx, std::uint8_t dh, std::uint8_t dl);
  [[noreturn]] void Terminate(std::uint8_t code);

  // No program loaded.
  void Restart() {
    psp_ = 0;
    terminated_ = false;
    exitCode_ = 0;
  }
  std::uint16_t psp() const { return psp_; }
  bool terminated() const { return terminated_; }
  int exitCode() const { return exitCode_; }

 private:
  Memory& memory_;
  Cpu& cpu_;
  DosMemory& dosMemory_;
  bool desqview_;
  std::uint16_t psp_ = 0;
  bool terminated_ = false;
  int exitCode_ = 0;
};

}  // namespace platform
