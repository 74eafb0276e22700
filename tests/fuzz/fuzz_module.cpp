// libFuzzer entry: any byte string is a module file. The whole program runs
// on it, graphic screen and every display on, with a few keys typed, for a
// bounded stretch of virtual time.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/image_layout.h"
#include "app/program.h"
#include "app/program_reset.h"
#include "platform/pc_setup.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

constexpr double RUN_SECONDS = 2.0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("module", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const std::string tail = " 01111000 /proc/self/fd/" + std::to_string(fd);

  platform::PcConfig config;
  config.keyboard.script = {{platform::SecondsToTicks(0.7), "+"},
                            {platform::SecondsToTicks(1.3), "-"},
                            {platform::SecondsToTicks(2.1), "+"}};
  {
    platform::Machine machine(config.machine);
    platform::InstallPcDevices(machine, config);
    fuzz_host::FuzzHost host;
    fuzz_host::RunLimit limit(platform::SecondsToTicks(RUN_SECONDS));
    machine.host = &host;
    machine.clock.Add(&limit);
    ResetProgramState();
    machine.dos.LoadProgram(BuildProgramImage(), {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
    try {
      ProgramEntry();
    } catch (const platform::Terminated&) {
    }
    machine.clock.Remove(&limit);
    machine.host = nullptr;
  }
  close(fd);
  return 0;
}
