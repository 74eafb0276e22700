#include "platform/pc_setup.h"

#include "platform/bios_graphics.h"
#include "platform/card_driver.h"

namespace platform {

PcDevices InstallPcDevices(Machine& machine, const PcConfig& config) {
  PcDevices devices;
  devices.dma = &InstallDmaControllers(machine);
  devices.card = InstallSoundCard(machine, *devices.dma, config.card);
  InstallCardDriver(machine, config.card);
  devices.keyboard = &InstallKeyboard(machine, config.keyboard);
  InstallVga(machine);
  return devices;
}

}  // namespace platform
