// The AT's two cascaded 8237-compatible DMA controllers with their page
// registers: channels 0-3 move bytes (ports 00h-0Fh), channels 4-7 move words
// (ports C0h-DEh), and the byte controller reaches the bus through channel 4
// of the word controller, which the BIOS leaves in cascade mode and unmasked.
//
// Devices ask for transfers in bulk: a request is answered only by a channel
// that is unmasked, enabled, programmed for the device's direction (read:
// memory to device, write: device to memory) and not in cascade mode;
// otherwise nothing moves and the device sees its request go unanswered.
// Demand, single and block mode all move one unit per request, which is what
// a device that asks for one unit at a time gets from either of them.
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "platform/machine.h"

namespace platform {

class DmaControllers : public Device {
 public:
  static constexpr int CHANNELS = 8;
  static constexpr std::uint64_t UNLIMITED = std::numeric_limits<std::uint64_t>::max();

  enum class Direction { Read, Write };  // as the controller names them: read memory, write memory

  // Mode register fields.
  static constexpr std::uint8_t MODE_TYPE_MASK = 0x0C;
  static constexpr std::uint8_t MODE_VERIFY = 0x00;
  static constexpr std::uint8_t MODE_WRITE = 0x04;
  static constexpr std::uint8_t MODE_READ = 0x08;
  static constexpr std::uint8_t MODE_AUTO_INIT = 0x10;
  static constexpr std::uint8_t MODE_DECREMENT = 0x20;
  static constexpr std::uint8_t MODE_SELECT_MASK = 0xC0;
  static constexpr std::uint8_t MODE_CASCADE = 0xC0;

  struct ChannelState {
    std::uint16_t baseAddress = 0, baseCount = 0;
    std::uint16_t currentAddress = 0, currentCount = 0;
    std::uint8_t mode = 0;
    bool masked = true;
    bool terminalCount = false;  // latched in the status register until it is read
    std::uint64_t unitsMoved = 0;
  };

  explicit DmaControllers(Memory& memory);
  void RememberPowerOn() override;
  void Restart() override;
  void AttachPorts(Ports& ports);

  // Bytes per transfer on the channel: 1 on channels 0-3, 2 on 4-7.
  static int UnitBytes(int channel) { return channel < 4 ? 1 : 2; }
  // The page register port of each channel.
  static std::uint16_t PagePort(int channel);

  // Memory-to-device transfers into `out`, one unit at a time, as many whole
  // units as fit or the channel will give. Returns the bytes delivered.
  std::size_t Read(int channel, std::span<std::uint8_t> out);
  // Device-to-memory transfers from `in`. Returns the bytes taken.
  std::size_t Write(int channel, std::span<const std::uint8_t> in);
  // Units the channel would move in `direction` before it stops by itself
  // (UNLIMITED in auto-initialise mode, 0 when it answers no request now).
  std::uint64_t UnitsAvailable(int channel, Direction direction) const;

  const ChannelState& Channel(int channel) const { return channels_[channel]; }
  std::uint8_t Page(int channel) const { return pageRegisters_[PagePort(channel) - 0x80]; }
  // Physical address of the channel's current address.
  std::uint32_t PhysicalAddress(int channel) const;

  void Report(ReportLines& lines) const override;

 private:
  struct Controller {
    int first = 0;  // channel number of its channel 0
    std::uint8_t command = 0;
    std::uint8_t request = 0;
    bool highByte = false;  // the byte-pointer flip-flop
  };

  Controller& ControllerOf(int channel) { return controllers_[channel < 4 ? 0 : 1]; }
  const Controller& ControllerOf(int channel) const { return controllers_[channel < 4 ? 0 : 1]; }
  bool Answers(int channel, Direction direction) const;
  void MapController(Ports& ports, int index, std::uint16_t base, int step);
  std::uint8_t ReadRegister16(int channel, bool count);
  void WriteRegister16(int channel, bool count, std::uint8_t value);
  std::uint8_t ReadStatus(Controller& c);
  void WriteMode(int controller, std::uint8_t value);
  void MasterClear(Controller& c);
  void SetMasks(Controller& c, std::uint8_t bits);
  // Moves up to `units` units between memory and `bytes`; returns units moved.
  std::size_t Move(int channel, std::uint8_t* bytes, std::size_t units, Direction direction);
  std::size_t MoveRun(int channel, std::uint8_t* bytes, std::size_t units, Direction direction);
  std::uint32_t UnitAddress(int channel, std::uint16_t address) const;
  void CopyByte(std::uint32_t linear, std::uint8_t* byte, Direction direction);

  Memory& memory_;
  std::array<Controller, 2> controllers_;
  std::array<ChannelState, CHANNELS> channels_;
  std::array<std::uint8_t, 16> pageRegisters_{};  // ports 80h-8Fh
  struct PowerOn {
    std::array<Controller, 2> controllers;
    std::array<ChannelState, CHANNELS> channels;
    std::array<std::uint8_t, 16> pageRegisters;
  } powerOn_{};
};

DmaControllers& InstallDmaControllers(Machine& machine);

}  // namespace platform
