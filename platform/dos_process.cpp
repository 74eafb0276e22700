/*
 * Loads a program by taking the largest free block, laying out a PSP at its start and copying the
 * image 10h paragraphs higher. From then on the PSP owns what is allocated. The interrupt vector
 * calls go through the CPU, and termination records the exit code and then leaves by an exception.
 */
#include "platform/dos_process.h"

#include <algorithm>

#include "platform/cpu.h"
#include "platform/dos_memory.h"
#include "platform/memory.h"

namespace platform {

std::vector<std::uint8_t> DosProcess::BuildCommandTail(std::span<const std::uint8_t> characters) {
  const std::size_t n = std::min<std::size_t>(characters.size(), MAX_TAIL_CHARACTERS);
  std::vector<std::uint8_t> tail(128, 0);
  tail[0] = static_cast<std::uint8_t>(n);
  std::copy_n(characters.begin(), n, tail.begin() + 1);
  // With the full 126 characters this lands at index 127, the last byte.
  tail[1 + n] = 0x0D;
  return tail;
}

std::uint16_t DosProcess::LoadProgram(const ProgramImage& image, std::span<const std::uint8_t> commandTail) {
  const std::uint16_t largest = dosMemory_.LargestFree();
  // The 10h extra paragraphs are the 256 bytes of the PSP.
  if (std::uint32_t{image.paragraphs} + 0x10 > largest) throw ProgramTooBig{};
  // Allocate joins the same free neighbours that LargestFree counted as one, so a block of this
  // size is found.
  const DosResult block = dosMemory_.Allocate(largest);
  psp_ = block.ax;
  // The block belongs to the program itself.
  memory_.Write16(static_cast<std::uint16_t>(psp_ - 1), 1, psp_);
  dosMemory_.SetOwner(psp_);

  for (std::uint16_t i = 0; i < 0x100; ++i) memory_.Write8(psp_, i, 0);
  memory_.Write8(psp_, 0, 0xCD);  // INT 20h
  memory_.Write8(psp_, 1, 0x20);
  memory_.Write16(psp_, 2, static_cast<std::uint16_t>(psp_ + largest));  // first paragraph past the block
  const std::vector<std::uint8_t> tail = BuildCommandTail(commandTail);
  for (std::size_t i = 0; i < tail.size(); ++i) memory_.Write8(psp_, static_cast<std::uint16_t>(0x80 + i), tail[i]);

  const std::uint32_t imageBase = Memory::Linear(static_cast<std::uint16_t>(psp_ + 0x10), 0);
  const std::uint32_t imageBytes = std::uint32_t{image.paragraphs} * 16;
  for (const ProgramImage::Area& area : image.areas) {
    if (area.offset >= imageBytes) continue;
    // An image of 2 paragraphs has 32 bytes, so 10 bytes at offset 30 are cut to 2. Memory that no
    // area covers keeps its old content.
    const std::size_t length = std::min<std::size_t>(area.bytes.size(), imageBytes - area.offset);
    if (std::uint8_t* dst = memory_.LinearSpan(imageBase + area.offset, length)) {
      std::copy_n(area.bytes.begin(), length, dst);
    }
  }
  cpu_.regs.es = psp_;
  cpu_.regs.ds = psp_;
  return psp_;
}

FarPtr DosProcess::GetVector(std::uint8_t vector) const { return cpu_.Vector(vector); }

void DosProcess::SetVector(std::uint8_t vector, FarPtr address) {
  // DOS writes both words with interrupts off.
  const bool flags = cpu_.PushFlags();
  cpu_.Cli();
  cpu_.SetVector(vector, address);
  cpu_.PopFlags(flags);
}

// Checks the date without storing it: CX is the year, DH the month, DL the day.
std::uint8_t DosProcess::SetDate(std::uint16_t cx, std::uint8_t dh, std::uint8_t dl) {
  // DESQview takes this impossible date as its installation check.
  if (desqview_ && cx == 0x4445 && dh == 0x53 && dl == 0x51) {
    cpu_.regs.bx = 0x0200;  // version 2.00
    return 0x00;
  }
  static constexpr std::uint8_t DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (cx < 1980 || cx > 2099 || dh < 1 || dh > 12 || dl < 1 || dl > DAYS[dh - 1]) return 0xFF;
  const bool leap = (cx % 4 == 0 && cx % 100 != 0) || cx % 400 == 0;
  if (dh == 2 && dl == 29 && !leap) return 0xFF;
  return 0x00;
}

void DosProcess::Terminate(std::uint8_t code) {
  // Set before the throw, so that terminated() and exitCode() hold once the exception is caught.
  terminated_ = true;
  exitCode_ = code;
  throw Terminated{code};
}

}  // namespace platform
