// The whole PC as the program finds it at start: the machine with its DMA
// controllers, the sound card and its resident driver, the keyboard and the VGA.
#pragma once
#include <string_view>

#include "platform/dma8237.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pro_audio_spectrum.h"

namespace platform {

struct PcConfig;

// A sound card model as the setup puts it into the PC. Each model is one
// entry: its name and how it installs itself, configured from its own part of
// PcConfig. The setup knows no more of the card than this, so another model
// goes in beside the existing one without touching the rest.
struct CardModel {
  std::string_view name;
  // Adds the card, its ports, its place on the clock and whatever comes with
  // it (a resident driver) to the machine; null when the configuration leaves
  // the slot empty.
  Device* (*install)(Machine& machine, DmaControllers& dma, const PcConfig& config);
};

// The Pro Audio Spectrum with its resident driver, configured by PcConfig::card.
extern const CardModel PRO_AUDIO_SPECTRUM;

struct PcConfig {
  MachineConfig machine;
  const CardModel* cardModel = &PRO_AUDIO_SPECTRUM;
  ProAudioSpectrumConfig card;
  KeyboardConfig keyboard;
};

struct PcDevices {
  DmaControllers* dma = nullptr;
  Device* cardDevice = nullptr;     // whichever model is in the slot; null without a card
  ProAudioSpectrum* card = nullptr;  // the same device when it is the Pro Audio Spectrum
  KeyboardController* keyboard = nullptr;
};

PcDevices InstallPcDevices(Machine& machine, const PcConfig& config);

}  // namespace platform
