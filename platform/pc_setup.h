// The whole PC as the program finds it at start: the machine with its DMA
// controllers, the sound card and its resident driver, the keyboard and the VGA.
#pragma once
#include "platform/dma8237.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/sound_card.h"

namespace platform {

struct PcConfig {
  MachineConfig machine;
  SoundCardConfig card;
  KeyboardConfig keyboard;
};

struct PcDevices {
  DmaControllers* dma = nullptr;
  SoundCard* card = nullptr;  // null without a card
  KeyboardController* keyboard = nullptr;
};

PcDevices InstallPcDevices(Machine& machine, const PcConfig& config);

}  // namespace platform
