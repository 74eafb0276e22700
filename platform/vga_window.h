// The VGA's A000h window as the CPU reaches it: what an access does (worked
// out by the VGA from its registers), the latches, the four planes and the
// counts of reads and writes. Memory applies it inline for every byte the
// program reads or writes there, so an access is one call of the program's
// memory service and no more: a song's drawing makes millions of them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// The four planes side by side in one word, plane p in bits 8p to 8p+7, so a
// write or a compare handles all of them at once.
namespace planar {

constexpr std::uint32_t Broadcast(std::uint8_t byte) { return byte * 0x01010101u; }

// Bit p of a 4-bit value as plane p's byte: FFh where the bit is set.
inline constexpr std::array<std::uint32_t, 16> PLANE_BITS = [] {
  std::array<std::uint32_t, 16> table{};
  for (std::uint32_t bits = 0; bits < 16; ++bits) {
    for (int p = 0; p < 4; ++p) {
      if ((bits >> p) & 1) table[bits] |= 0xFFu << (8 * p);
    }
  }
  return table;
}();

constexpr std::uint8_t RotateRight(std::uint8_t value, int count) {
  return static_cast<std::uint8_t>((value >> count) | (value << ((8 - count) & 7)));
}

}  // namespace planar

// What a CPU access to the window does, worked out from the registers each
// time one of them changes, so that the accesses only apply it.
struct VgaAccess {
  // Write modes 0 and 2 with the plain replace function, nearly all
  // drawing, and write mode 1 are one table look-up and a merge; the
  // logical functions and write mode 3 take the long way.
  enum Write : std::uint8_t { WRITE_DIRECT, WRITE_COMBINED };
  std::uint32_t windowEnd = 0;    // offsets below it are decoded: 64 KB, or 0 while mapped elsewhere (never more)
  // The window end once more where reads are read mode 0 and writes are
  // direct, 0 where not: one test per access decides for the short way.
  std::uint32_t plainReadEnd = 0;
  std::uint32_t directWriteEnd = 0;
  Write write = WRITE_DIRECT;
  std::uint8_t writeMode = 0;
  std::uint8_t rotate = 0;        // right rotation of the CPU byte, 0-7
  std::uint8_t function = 0;      // 0 replace, 1 AND, 2 OR, 3 XOR with the latches
  std::uint32_t setReset = 0;     // the set/reset colour as plane bytes
  std::uint32_t cpuPlanes = 0;    // write mode 0: the planes that take the CPU byte
  std::uint32_t fixedPlanes = 0;  // write mode 0: set/reset in the other planes
  std::uint32_t bitMask = 0;      // the bit mask in every plane
  std::uint32_t mapMask = 0;      // the planes a write reaches
  std::uint8_t readShift = 0;     // read mode 0: 8 times the read map
  bool readCompare = false;       // read mode 1
  std::uint32_t compareColour = 0;
  std::uint32_t comparedPlanes = 0;

  // A direct write as one merge: the CPU byte's plane bytes (from the table
  // of its write mode and rotation) where they reach memory, the set/reset
  // colour and the latches where they do, the old word where the map mask
  // is clear. The bits of the three parts are disjoint.
  const std::uint32_t* cpuBytes = nullptr;  // 256 entries
  std::uint32_t cpuReach = 0;    // the CPU byte's planes under the map mask, before the bit mask
  std::uint32_t fixedReach = 0;  // set/reset's likewise
  std::uint32_t bitMaskReach = 0;  // all planes, or none in write mode 1, which stores the latches whole
  std::uint32_t cpuMask = 0;
  std::uint32_t fixedBits = 0;
  std::uint32_t latchMask = 0;
  std::uint32_t keptMask = 0;
};

// A plain record the VGA keeps among its registers (a restart copies it
// with them). Without a VGA, memory uses one that decodes nothing.
struct VgaWindow {
  bool Decodes(std::uint32_t offset) const { return offset < access.windowEnd; }
  bool ReadsPlainly(std::uint32_t offset) const { return offset < access.plainReadEnd; }
  bool WritesDirectly(std::uint32_t offset) const { return offset < access.directWriteEnd; }

  // Each for an offset its test above lets through; the comparing read and
  // the combining write for a decoded one that misses the short way.
  std::uint8_t ReadDecoded(std::uint32_t offset) {
    return ReadsPlainly(offset) ? ReadPlainly(offset) : ReadComparing(offset);
  }
  std::uint8_t ReadPlainly(std::uint32_t offset) {
    ++reads;
    LoadLatches(planes[offset]);
    return static_cast<std::uint8_t>(latches >> access.readShift);
  }
  std::uint8_t ReadComparing(std::uint32_t offset) {
    ++reads;
    LoadLatches(planes[offset]);
    return CompareLatches();
  }
  void WriteDecoded(std::uint32_t offset, std::uint8_t value) {
    if (WritesDirectly(offset)) return WriteDirectly(offset, value);
    WriteCombining(offset, value);
  }
  void WriteDirectly(std::uint32_t offset, std::uint8_t value) {
    ++writes;
    std::uint32_t& word = planes[offset];
    word = (access.cpuBytes[value] & access.cpuMask) | fixedAndLatched | (word & access.keptMask);
  }
  void WriteCombining(std::uint32_t offset, std::uint8_t value) {
    ++writes;
    WriteCombined(offset, value);
  }

  // Every offset from `base` on for `length` bytes takes the short way.
  bool WritesDirectlyOver(std::uint32_t base, std::uint32_t length) const {
    return base < access.directWriteEnd && length <= access.directWriteEnd - base;
  }
  bool ReadsAndWritesDirectlyOver(std::uint32_t base, std::uint32_t length) const {
    return WritesDirectlyOver(base, length) && base < access.plainReadEnd && length <= access.plainReadEnd - base;
  }
  // A run of direct writes of one value, or of plain reads each followed
  // by that write to the same byte, at base + offsets[i] in list order:
  // what the single accesses would do, with the access record's parts held
  // in registers and the counts added once.
  void WriteEachDirectly(std::uint32_t base, const std::uint16_t* offsets, std::size_t count, std::uint8_t value) {
    const std::uint32_t data = (access.cpuBytes[value] & access.cpuMask) | fixedAndLatched;
    const std::uint32_t kept = access.keptMask;
    std::uint32_t* const words = planes + base;
    if (kept == 0) {
      // All four planes mapped: the old words count for nothing (an erase).
      for (std::size_t i = 0; i < count; ++i) words[offsets[i]] = data;
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t& word = words[offsets[i]];
        word = data | (word & kept);
      }
    }
    writes += count;
  }
  void ReadWriteEachDirectly(std::uint32_t base, const std::uint16_t* offsets, std::size_t count, std::uint8_t value) {
    if (count == 0) return;
    const std::uint32_t data = (access.cpuBytes[value] & access.cpuMask) | access.fixedBits;
    // The write keeps the read word's latched planes and the unmapped ones.
    const std::uint32_t kept = access.latchMask | access.keptMask;
    std::uint32_t* const words = planes + base;
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t& stored = words[offsets[i]];
      word = stored;
      stored = data | (word & kept);
    }
    LoadLatches(word);
    reads += count;
    writes += count;
  }

  void LoadLatches(std::uint32_t word) {
    latches = word;
    fixedAndLatched = access.fixedBits | (word & access.latchMask);
  }
  // Works the merge out again after the window end, write mode, rotation,
  // set/reset or map mask changed.
  void Combine();
  // Only the parts of the merge that the bit mask selects.
  void SetBitMask(std::uint32_t bitMask) {
    VgaAccess& a = access;
    a.bitMask = bitMask;
    a.cpuMask = a.cpuReach & bitMask;
    a.fixedBits = a.fixedReach & bitMask;
    a.latchMask = a.mapMask & ~(bitMask & a.bitMaskReach);
    LoadLatches(latches);
  }

  // Read mode 1: a bit is set where the pixel's colour equals the colour
  // compare register in every plane that colour don't care selects.
  std::uint8_t CompareLatches() const {
    const std::uint32_t result = ~((latches ^ access.compareColour) & access.comparedPlanes);
    return static_cast<std::uint8_t>(result & (result >> 8) & (result >> 16) & (result >> 24));
  }
  // Write mode 3, or any but 1 with a logical function; out of line, as
  // drawing hardly ever uses them.
  void WriteCombined(std::uint32_t offset, std::uint8_t value);

  VgaAccess access;
  std::uint32_t latches = 0;  // plane p in bits 8p to 8p+7
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  // What a direct write takes from set/reset and the latches. Apart from
  // the latches, or the compiler joins the two stores of a read through a
  // vector register.
  std::uint32_t fixedAndLatched = 0;
  std::uint32_t* planes = nullptr;  // 64K words; null only where nothing is decoded
};

}  // namespace platform
