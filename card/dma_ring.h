// The DMA ring the card plays from, and the PC's DMA controllers programmed for it.
#pragma once
#include <array>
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
using DmaControllerRecord = std::array<std::uint8_t, DMA_CONTROLLER_RECORD_SIZE>;
extern DmaControllerRecord DmaController8;
extern DmaControllerRecord DmaController16;
// The ports of the selected channel.
struct DmaSelectionRecord {
  std::uint8_t* DmaControllerPorts;  // DmaController8 or DmaController16
  std::uint16_t DmaPagePort;
  std::uint16_t DmaAddressPort;
};
extern DmaSelectionRecord DmaSelection;

std::uint16_t AllocDmaBlock(std::uint16_t bytes);
void SetupDmaRing();
std::uint32_t PcmSetBuffer(platform::FarPtr buffer, std::uint16_t kilobytes, std::uint16_t divisions);
std::uint16_t SelectDmaChannel(std::uint16_t channel);
void ProgramDmaTransfer();
std::uint8_t StopDmaTransfer(std::uint8_t lastWritten);
// Region, controller records and selection back to channel 1 as at program start.
void ResetDmaState();
