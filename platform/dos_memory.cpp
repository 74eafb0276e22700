/*
 * Keeps conventional memory as a chain of blocks whose bookkeeping sits in the emulated memory
 * itself, one control paragraph ahead of each block. Allocation and growth join free neighbours
 * along that chain and split off what is not needed. Freeing only marks a block, and the joining
 * waits until one of those calls meets it.
 */
#include "platform/dos_memory.h"

#include <algorithm>

#include "platform/memory.h"

namespace platform {

namespace {
constexpr std::uint8_t MCB_MIDDLE = 'M';
constexpr std::uint8_t MCB_LAST = 'Z';
}  // namespace

DosMemory::DosMemory(Memory& memory, std::uint16_t firstMcb) : memory_(memory), firstMcb_(firstMcb) {
  // The arena starts as one free block that ends at TOP: with firstMcb_ at 0100h the size is
  // 9EFFh, and 0100h + 9EFFh + 1 gives A000h.
  Write(firstMcb_, MCB_LAST, 0, static_cast<std::uint16_t>(TOP - firstMcb_ - 1));
}

std::uint8_t DosMemory::Type(std::uint16_t mcb) const { return memory_.Read8(mcb, 0); }
std::uint16_t DosMemory::Owner(std::uint16_t mcb) const { return memory_.Read16(mcb, 1); }
std::uint16_t DosMemory::Size(std::uint16_t mcb) const { return memory_.Read16(mcb, 3); }

void DosMemory::Write(std::uint16_t mcb, std::uint8_t type, std::uint16_t owner, std::uint16_t size) {
  memory_.Write8(mcb, 0, type);
  memory_.Write16(mcb, 1, owner);
  memory_.Write16(mcb, 3, size);
}

bool DosMemory::Valid(std::uint16_t mcb) const {
  // Walk the chain: only a control block that the chain reaches is one.
  std::uint16_t m = firstMcb_;
  while (m < TOP) {
    const std::uint8_t t = Type(m);
    if (t != MCB_MIDDLE && t != MCB_LAST) return false;
    if (m == mcb) return true;
    if (t == MCB_LAST) return false;
    m = static_cast<std::uint16_t>(m + Size(m) + 1);
  }
  return false;
}

// Expects a free block, since it writes owner 0. The neighbour's control paragraph becomes data
// too, so 10h and 20h paragraphs join to 31h, and its type is taken over so that the end mark
// survives.
void DosMemory::MergeFollowingFree(std::uint16_t mcb) {
  while (Type(mcb) == MCB_MIDDLE) {
    const auto next = static_cast<std::uint16_t>(mcb + Size(mcb) + 1);
    if (Owner(next) != 0) break;
    Write(mcb, Type(next), 0, static_cast<std::uint16_t>(Size(mcb) + Size(next) + 1));
  }
}

void DosMemory::Split(std::uint16_t mcb, std::uint16_t paragraphs) {
  const std::uint16_t size = Size(mcb);
  if (paragraphs >= size) return;
  const auto rest = static_cast<std::uint16_t>(mcb + paragraphs + 1);
  // Written before the front part, because it takes over the type that the next line replaces.
  // Cutting 20h paragraphs to 8 leaves 20h - 8 - 1 = 17h here.
  Write(rest, Type(mcb), 0, static_cast<std::uint16_t>(size - paragraphs - 1));
  Write(mcb, MCB_MIDDLE, Owner(mcb), paragraphs);
  MergeFollowingFree(rest);
}

// First fit from the bottom of the chain. On failure BX carries the largest free block, so a
// program can ask for FFFFh just to learn the size.
DosResult DosMemory::Allocate(std::uint16_t paragraphs) {
  std::uint16_t largest = 0;
  std::uint16_t m = firstMcb_;
  while (true) {
    const std::uint8_t t = Type(m);
    if (t != MCB_MIDDLE && t != MCB_LAST) return {true, DOS_MCB_DESTROYED, 0};
    if (Owner(m) == 0) {
      MergeFollowingFree(m);
      const std::uint16_t size = Size(m);
      if (size >= paragraphs) {
        // Splitting needs one paragraph for the new control block.
        if (size > paragraphs) Split(m, paragraphs);
        Write(m, Type(m), owner_, Size(m));
        return {false, static_cast<std::uint16_t>(m + 1), 0};
      }
      largest = std::max(largest, size);
    }
    if (Type(m) == MCB_LAST) break;
    m = static_cast<std::uint16_t>(m + Size(m) + 1);
  }
  return {true, DOS_INSUFFICIENT_MEMORY, largest};
}

DosResult DosMemory::Free(std::uint16_t segment) {
  const auto mcb = static_cast<std::uint16_t>(segment - 1);
  if (!Valid(mcb)) return {true, DOS_INVALID_BLOCK, 0};
  Write(mcb, Type(mcb), 0, Size(mcb));
  return {false, segment, 0};
}

DosResult DosMemory::Resize(std::uint16_t segment, std::uint16_t paragraphs) {
  const auto mcb = static_cast<std::uint16_t>(segment - 1);
  if (!Valid(mcb)) return {true, DOS_INVALID_BLOCK, 0};
  if (paragraphs <= Size(mcb)) {
    Split(mcb, paragraphs);
    return {false, segment, 0};
  }
  // Growing: take in the free blocks that follow.
  const std::uint16_t owner = Owner(mcb);
  // Merging leaves the block with owner 0, which is why the owner was saved above and goes back in
  // before the size is checked.
  Write(mcb, Type(mcb), 0, Size(mcb));
  MergeFollowingFree(mcb);
  const std::uint16_t available = Size(mcb);
  Write(mcb, Type(mcb), owner, available);
  // A refused request still leaves the block grown to the size reported in BX.
  if (available < paragraphs) return {true, DOS_INSUFFICIENT_MEMORY, available};
  Split(mcb, paragraphs);
  return {false, segment, 0};
}

std::vector<DosMemory::Block> DosMemory::Blocks() const {
  std::vector<Block> blocks;
  std::uint16_t m = firstMcb_;
  while (m < TOP) {
    const std::uint8_t t = Type(m);
    if (t != MCB_MIDDLE && t != MCB_LAST) break;
    blocks.push_back({static_cast<std::uint16_t>(m + 1), Size(m), Owner(m)});
    if (t == MCB_LAST) break;
    m = static_cast<std::uint16_t>(m + Size(m) + 1);
  }
  return blocks;
}

std::uint16_t DosMemory::LargestFree() const {
  // Adjacent free blocks count as one, as the next allocation would join them.
  std::uint16_t largest = 0;
  std::uint32_t run = 0;
  bool inRun = false;
  for (const Block& b : Blocks()) {
    if (b.owner == 0) {
      // A joined run gains the control paragraph in between: 10h and 20h make 31h.
      run = inRun ? run + b.paragraphs + 1 : b.paragraphs;
      inRun = true;
      largest = static_cast<std::uint16_t>(std::max<std::uint32_t>(largest, run));
    } else {
      inRun = false;
    }
  }
  return largest;
}

}  // namespace platform
