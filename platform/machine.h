// The simulated PC as one object: memory, CPU, interrupt controllers, port
// bus, virtual clock, DOS, the BIOS and the devices. Exactly one exists while
// a program runs; the program reaches it through the service calls of pc.h.
#pragma once
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios_video.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/desqview.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/dos_process.h"
#include "platform/host_link.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/ports.h"

namespace platform {

struct MachineConfig {
  // Free conventional memory when the program starts, in KB: a typical DOS
  // machine with its drivers loaded.
  unsigned freeMemoryKb = 600;
  bool desqview = false;
};

// A device that plugs into the machine after it is built (sound card, DMA,
// keyboard, VGA); the machine owns it from then on.
class Device {
 public:
  using ReportLines = std::vector<std::pair<std::string, std::string>>;
  virtual ~Device() = default;
  // What the device counted, for the host's run report.
  virtual void Report(ReportLines& /*lines*/) const {}
  // Keeps the state it has now, installed and set up as the BIOS leaves it,
  // and goes back to it on Restart, for one more program run in the same
  // machine. A device whose installed state is its built state needs only
  // Restart.
  virtual void RememberPowerOn() {}
  virtual void Restart() {}
};

class Machine {
 public:
  static constexpr std::uint16_t BIOS_SEGMENT = 0xF000;
  static constexpr unsigned MIN_FREE_KB = 64;
  static constexpr unsigned MAX_FREE_KB = 630;

  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The CPU has nothing to do until a device acts: time moves to the next
  // device event (or as far as the host allows) and due interrupts are taken.
  void Idle();
  template <typename T, typename... Args>
  T& AddDevice(Args&&... args) {
    auto device = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *device;
    devices_.push_back(std::move(device));
    return ref;
  }

  const std::vector<std::unique_ptr<Device>>& devices() const { return devices_; }

  // Keeps the machine as it is now, every device installed, as the state
  // Restart returns to. Restarting costs a copy of the memory pages the run
  // wrote instead of the fresh pages a new machine needs, which is what makes
  // many short runs in one process (fuzzing) fast.
  void RememberPowerOn();
  void Restart();

  MachineConfig config;
  HostLink* host = nullptr;
  Memory memory;
  InterruptControllers pics;
  Ports ports;
  Cpu cpu;
  Clock clock;
  DosMemory dosMemory;
  DosFiles dosFiles;
  DosProcess dos;
  VideoBios video;
  Desqview desqview;

 private:
  friend Machine& M();
  friend bool MachineExists();
  static inline Machine* running_ = nullptr;

  void InstallBiosVectors();
  std::vector<std::unique_ptr<Device>> devices_;
};

// The machine that is running now. Exactly one Machine exists at a time.
// Inline: every typed call of the program goes through here.
inline Machine& M() {
  assert(Machine::running_);
  return *Machine::running_;
}
inline bool MachineExists() { return Machine::running_ != nullptr; }
// The running machine once the interrupts that are due have been taken: where
// every service call of the program (an INT instruction) enters. Inline, as
// each port access of the drawing comes through here.
inline Machine& ServiceEntry() {
  Machine& m = M();
  m.cpu.DeliveryPoint();
  return m;
}

}  // namespace platform
