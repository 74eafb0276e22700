// The host entry of both programs: reads the host command line, and for
// each module named there builds the simulated PC, loads the program into
// it and runs it to its end.
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/face/player.h"
#include "host/native/live_devices.h"
#include "host/native/module_runs.h"
#include "host/native/signals.h"
#include "host/run/options.h"
#include "host/outputs/output_checks.h"
#include "host/outputs/output_open.h"
#include "host/run/playlist.h"
#include "host/run/song_course.h"
#include "platform/dos_process.h"

namespace {

// Esc ends the program with 128, a stop signal the host with 128 and more.
constexpr int STOPPED_STATUS = 128;

// The exit status when the command line asks for no run: a usage error,
// --help or --version.
std::optional<int> AnswerWithoutRunning(const host::ParsedOptions& parsed) {
  if (!parsed.error.empty()) {
    std::cerr << host::player::Name() << ": " << parsed.error << "\n" << "Try '" << host::player::Name() << " --help'.\n";
    return host::EXIT_USAGE;
  }
  if (parsed.options.help) {
    std::cout << host::UsageText(host::player::Name());
    return 0;
  }
  if (parsed.options.version) {
    std::cout << host::player::Name() << " " << host::player::Version() << "\n";
    return 0;
  }
  return std::nullopt;
}

// The exit status when a module's run cannot start as asked: a command tail
// DOS cannot hold, or an output file that cannot be written. Each module of
// a list is asked on its own, before its first machine (the course watch) starts.
std::optional<int> RefuseBeforeRunning(const host::HostOptions& options) {
  const std::string tail = host::CommandTailCharacters(options.tail);
  if (tail.size() > platform::DosProcess::MAX_TAIL_CHARACTERS) {
    std::cerr << host::player::Name() << ": the options and the module name make a DOS command line of " << tail.size()
              << " characters; DOS takes at most " << platform::DosProcess::MAX_TAIL_CHARACTERS << "\n";
    return host::EXIT_USAGE;
  }
  if (const std::string problem = host::CheckOutputFiles(options); !problem.empty()) {
    std::cerr << "tonvala: " << problem << "\n";
    return host::EXIT_CANNOT_WRITE;
  }
  return std::nullopt;
}

// The course is needed to show the song's length, to end a song that
// repeats, and for --loops.
bool WantsCourse(const host::HostOptions& options) {
  const bool filesOnlyEndless = options.FilesOnly() && !options.timeLimit && options.pc.keyboard.script.empty();
  return !options.FilesOnly() || filesOnlyEndless || options.loops;
}

// --course writes no file; every other run is checked before it starts.
// An output that streams moves the text lines to standard error.
int PlayOne(const host::HostOptions& options, host::LiveDevices& live, bool playlist, bool streams = false) {
  if (options.course) {
    std::cout << (playlist ? "module=" + options.tail[1] + "\n" : "") << host::CourseLines(host::WatchCourse(options));
    return 0;
  }
  if (const std::optional<int> status = RefuseBeforeRunning(options)) return *status;
  if (streams) host::StreamToStandardOutput();
  const host::SongCourse course = WantsCourse(options) ? host::WatchCourse(options) : host::SongCourse{};
  return host::PlayModule(options, course, live, playlist);
}

// The list's order, shuffled when asked, with the seed that repeats it.
std::vector<std::string> ListInOrder(const host::HostOptions& options) {
  std::vector<std::string> modules = host::PlaylistModules(options.tail);
  if (!options.shuffle) return modules;
  const std::uint32_t seed = options.seed.value_or(std::random_device{}() & 0xFFFFFF);
  std::cerr << host::player::Name() << ": shuffled with --seed=" << seed << "\n";
  host::ShuffleModules(modules, seed);
  return modules;
}

// Each module on a fresh program and machine; Esc, a stop signal or an
// output that cannot be written ends the list.
int PlayList(const host::HostOptions& options, host::LiveDevices& live) {
  if (const std::string problem = host::CheckListOutputs(options); !problem.empty()) {
    std::cerr << "tonvala: " << problem << "\n";
    return host::EXIT_CANNOT_WRITE;
  }
  std::set<std::string> names;
  int status = 0;
  for (const std::string& module : ListInOrder(options)) {
    status = PlayOne(host::OptionsForModule(options, module, names), live, true);
    if (status >= STOPPED_STATUS || status == host::EXIT_CANNOT_WRITE) break;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const host::ParsedOptions parsed = host::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> status = AnswerWithoutRunning(parsed)) return *status;
  host::HostOptions options = parsed.options;
  options.installedRate = host::player::InstalledOutputRate();

  host::InstallSignalHandlers();
  host::LiveDevices live(!options.FilesOnly());
  if (host::IsPlaylist(options.tail)) return PlayList(options, live);
  const bool streams = host::NameStreamedOutputs(options);
  return PlayOne(options, live, false, streams);
}
