#include "platform/pc_setup.h"

#include "platform/bios_graphics.h"
#include "platform/card_driver.h"

namespace platform {

namespace {
Device* InstallProAudioSpectrumWithDriver(Machine& machine, DmaControllers& dma, const PcConfig& config) {
  ProAudioSpectrum* card = InstallProAudioSpectrum(machine, dma, config.card);
  // The driver's presence is its own setting: it loads (and answers) even
  // where no card is found at its ports.
  InstallCardDriver(machine, config.card);
  return card;
}
}  // namespace

const CardModel PRO_AUDIO_SPECTRUM{"pro-audio-spectrum", InstallProAudioSpectrumWithDriver};

PcDevices InstallPcDevices(Machine& machine, const PcConfig& config) {
  PcDevices devices;
  devices.dma = &InstallDmaControllers(machine);
  if (config.cardModel) devices.cardDevice = config.cardModel->install(machine, *devices.dma, config);
  devices.card = dynamic_cast<ProAudioSpectrum*>(devices.cardDevice);
  devices.keyboard = &InstallKeyboard(machine, config.keyboard);
  InstallVga(machine);
  return devices;
}

}  // namespace platform
