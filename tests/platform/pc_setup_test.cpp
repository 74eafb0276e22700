// The PC's setup fills its card slot through the card model entry: the
// default model, an empty slot and a stand-in model.
#include <gtest/gtest.h>

#include "platform/card_driver.h"
#include "platform/pc.h"
#include "platform/pc_setup.h"

namespace {

struct StandInCard : platform::Device {};

platform::Device* InstallStandIn(platform::Machine& machine, platform::DmaControllers&, const platform::PcConfig&) {
  return &machine.AddDevice<StandInCard>();
}

const platform::CardModel STAND_IN{"stand-in", InstallStandIn};

template <typename T>
int Count(const platform::Machine& machine) {
  int n = 0;
  for (const auto& device : machine.devices()) n += dynamic_cast<const T*>(device.get()) != nullptr;
  return n;
}

TEST(PcSetup, DefaultSlotHoldsTheProAudioSpectrumAndItsDriver) {
  platform::Machine machine;
  const platform::PcDevices devices = platform::InstallPcDevices(machine, {});
  ASSERT_NE(devices.card, nullptr);
  EXPECT_EQ(devices.cardDevice, devices.card);
  EXPECT_EQ(Count<platform::ProAudioSpectrum>(machine), 1);
  EXPECT_EQ(Count<platform::CardDriver>(machine), 1);
  // The interrupt control register answers with the card's version in bits 5-7.
  EXPECT_EQ(pc::In(0x0B8B) >> 5, 1);
}

TEST(PcSetup, SlotTakesAnyModelOrNone) {
  struct Case {
    const platform::CardModel* model;
    int standIns;
  };
  for (const Case c : {Case{&STAND_IN, 1}, Case{nullptr, 0}}) {
    platform::Machine machine;
    platform::PcConfig config;
    config.cardModel = c.model;
    const platform::PcDevices devices = platform::InstallPcDevices(machine, config);
    EXPECT_EQ(devices.card, nullptr);
    EXPECT_EQ(devices.cardDevice != nullptr, c.standIns == 1);
    EXPECT_EQ(Count<StandInCard>(machine), c.standIns);
    EXPECT_EQ(Count<platform::ProAudioSpectrum>(machine), 0);
    EXPECT_EQ(Count<platform::CardDriver>(machine), 0);
    EXPECT_NE(devices.keyboard, nullptr);
    EXPECT_EQ(pc::In(0x0B8B), 0xFF);  // nothing answers at the card's ports
  }
}

}  // namespace
