// The DMA ring the card plays from, and the PC's DMA controllers programmed for it.
#pragma once
#include <cstdint>

#include "platform/types.h"

struct DmaRegionRecord {
  std::uint16_t physicalLow;      // (segment x 16 + offset) AND FFFFh
  std::uint16_t physicalPage;     // physical address bits 16-19
  platform::FarPtr buffer;
  std::uint16_t byteCountMinus1;  // FFFFh for 64 KB
  std::uint8_t divisions;         // card interrupts per pass over the buffer
};
extern DmaRegionRecord DmaRegion;

constexpr int DMA_CONTROLLER_RECORD_SIZE = 11;
extern const std::uint16_t DmaChannelPorts[8];
extern std::uint8_t DmaController8[DMA_CONTROLLER_RECORD_SIZE];
extern std::uint8_t DmaController16[DMA_CONTROLLER_RECORD_SIZE];
extern std::uint8_t* DmaControllerPorts;  // the current record
extern std::uint16_t DmaPagePort;
extern std::uint16_t DmaAddressPort;

std::uint16_t AllocDmaBlock(std::uint16_t bytes);
void SetupDmaRing();
std::uint32_t PcmSetBuffer(platform::FarPtr buffer, std::uint16_t kilobytes, std::uint16_t divisions);
std::uint16_t SelectDmaChannel(std::uint16_t channel);
void ProgramDmaTransfer();
std::uint8_t StopDmaTransfer(std::uint8_t lastWritten);
