// The host entry of both programs: reads the host command line, builds the
// simulated PC, loads the program into it and runs it to its end.
#include <iostream>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/program.h"
#include "host/options.h"
#include "host/session.h"
#include "host/signals.h"
#include "platform/pc_setup.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const host::ParsedOptions parsed = host::ParseHostOptions(args);
  // Usage errors, help and version all leave before the signal handlers and the machine exist, so
  // nothing has to be finished for them.
  if (!parsed.error.empty()) {
    std::cerr << PROGRAM_NAME << ": " << parsed.error << "\n" << "Try '" << PROGRAM_NAME << " --help'.\n";
    return host::EXIT_USAGE;
  }
  const host::HostOptions& options = parsed.options;
  if (options.help) {
    std::cout << host::UsageText(PROGRAM_NAME);
    return 0;
  }
  if (options.version) {
    std::cout << PROGRAM_NAME << " " << PROGRAM_VERSION << "\n";
    return 0;
  }

  host::InstallSignalHandlers();
  platform::Machine machine(options.pc.machine);
  const platform::PcDevices devices = platform::InstallPcDevices(machine, options.pc);
  // Declared after the machine, so it is destroyed first, while the machine it was given still
  // exists.
  host::Session session(machine, options, devices);
  const platform::ProgramImage image = BuildProgramImage();
  const std::string tail = host::CommandTailCharacters(options.tail);
  // The image is loaded before Run, so a program that does not fit ends here with status 1 and its
  // entry is never called.
  try {
    machine.dos.LoadProgram(image, {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
  } catch (const platform::ProgramTooBig& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  // The program's entry is called from inside Run, and what Run returns becomes the process
  // status.
  return session.Run([] { ProgramEntry(); });
}
