// DOS memory management (48h allocate, 49h free, 4Ah resize) on a real chain
// of memory control blocks in conventional memory below A000h. A block's
// segment is the paragraph after its control block, exactly as on DOS, so
// physical addresses and the 64 KB DMA page rule work on them.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dos.h"

namespace platform {

class Memory;

class DosMemory {
 public:
  static constexpr std::uint16_t TOP = 0xA000;  // first paragraph past 640 KB

  DosMemory(Memory& memory, std::uint16_t firstMcb);

  void SetOwner(std::uint16_t psp) { owner_ = psp; }
  // The arena itself lives in memory; what is left is who allocates.
  void Restart() { owner_ = 8; }
  DosResult Allocate(std::uint16_t paragraphs);
  DosResult Free(std::uint16_t segment);
  DosResult Resize(std::uint16_t segment, std::uint16_t paragraphs);

  struct Block {
    std::uint16_t segment;  // first paragraph of the data
    std::uint16_t paragraphs;
    std::uint16_t owner;  // 0: free
  };
  std::vector<Block> Blocks() const;
  std::uint16_t LargestFree() const;
  std::uint16_t firstMcb() const { return firstMcb_; }

 private:
  std::uint8_t Type(std::uint16_t mcb) const;
  std::uint16_t Owner(std::uint16_t mcb) const;
  std::uint16_t Size(std::uint16_t mcb) const;
  void Write(std::uint16_t mcb, std::uint8_t type, std::uint16_t owner, std::uint16_t size);
  bool Valid(std::uint16_t mcb) const;
  // Joins the free blocks that follow a free block, as DOS does while it searches.
  void MergeFollowingFree(std::uint16_t mcb);
  void Split(std::uint16_t mcb, std::uint16_t paragraphs);

  Memory& memory_;
  std::uint16_t firstMcb_;
  std::uint16_t owner_ = 8;  // DOS itself until a program runs
};

}  // namespace platform
