// The host entry of both programs: reads the host command line, builds the
// simulated PC, loads the program into it and runs it to its end.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/install_block.h"
#include "app/program.h"
#include "host/native/native_host.h"
#include "host/native/signals.h"
#include "host/options.h"
#include "host/output_checks.h"
#include "host/session.h"
#include "platform/dos_process.h"
#include "platform/pc_setup.h"

namespace {

// The exit status when the command line asks for no run: a usage error,
// --help or --version.
std::optional<int> AnswerWithoutRunning(const host::ParsedOptions& parsed) {
  if (!parsed.error.empty()) {
    std::cerr << PROGRAM_NAME << ": " << parsed.error << "\n" << "Try '" << PROGRAM_NAME << " --help'.\n";
    return host::EXIT_USAGE;
  }
  if (parsed.options.help) {
    std::cout << host::UsageText(PROGRAM_NAME);
    return 0;
  }
  if (parsed.options.version) {
    std::cout << PROGRAM_NAME << " 1.5\n";
    return 0;
  }
  return std::nullopt;
}

// The exit status when the run cannot start as asked: a command tail DOS
// cannot hold, or an output file that cannot be written.
std::optional<int> RefuseBeforeRunning(const host::HostOptions& options) {
  const std::string tail = host::CommandTailCharacters(options.tail);
  if (tail.size() > platform::DosProcess::MAX_TAIL_CHARACTERS) {
    std::cerr << PROGRAM_NAME << ": the options and the module name make a DOS command line of " << tail.size()
              << " characters; DOS takes at most " << platform::DosProcess::MAX_TAIL_CHARACTERS << "\n";
    return host::EXIT_USAGE;
  }
  if (const std::string problem = host::CheckOutputFiles(options); !problem.empty()) {
    std::cerr << "tonvala: " << problem << "\n";
    return host::EXIT_CANNOT_WRITE;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const host::ParsedOptions parsed = host::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> status = AnswerWithoutRunning(parsed)) return *status;
  host::HostOptions options = parsed.options;
  options.installedRate = InstalledOutputRate();
  if (const std::optional<int> status = RefuseBeforeRunning(options)) return *status;

  host::InstallSignalHandlers();
  platform::Machine machine(options.pc.machine);
  const platform::PcDevices devices = platform::InstallPcDevices(machine, options.pc);
  host::Session session(machine);
  host::SetUpNativeSession(session, machine, options, devices);
  const platform::ProgramImage image = BuildProgramImage();
  const std::string tail = host::CommandTailCharacters(options.tail);
  try {
    machine.dos.LoadProgram(image, {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
  } catch (const platform::ProgramTooBig& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return session.Run([] { ProgramEntry(); });
}
