// The host entry of both programs: reads the host command line, and for
// each module named there builds the simulated PC, loads the program into
// it and runs it to its end.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/face/player.h"
#include "host/native/batch.h"
#include "host/native/fd_capture.h"
#include "host/native/live_devices.h"
#include "host/native/module_runs.h"
#include "host/native/signals.h"
#include "host/native/vector_form.h"
#include "host/native/write_all.h"
#include "host/run/module_lines.h"
#include "host/run/options.h"
#include "host/outputs/output_checks.h"
#include "host/outputs/output_open.h"
#include "host/run/playlist.h"
#include "host/run/song_course.h"
#include "platform/dos_process.h"

namespace {

// Esc ends the program with 128, a stop signal the host with 128 and more.
constexpr int STOPPED_STATUS = 128;
// A module the host could do nothing with: --course on a module the program
// cannot read, a --start past the song's end.
constexpr int EXIT_NOTHING_DONE = 1;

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
  // The second line says which of the mixer's loops a run takes here, the
  // third how the build was optimised.
  if (parsed.options.version) {
    if (const std::optional<int> status = host::UseAskedVectorForm()) return status;
    std::cout << host::player::Name() << " " << host::player::Version() << "\n"
              << "mixer loops: " << host::player::MixerLoops() << " (this build: " << host::player::MixerLoopsInBuild()
              << ")\n"
              << "optimised: " << TONVALA_OPTIMISED << "\n";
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
// repeats, for --loops, and to tell a --start past the song's end.
bool WantsCourse(const host::HostOptions& options) {
  const bool filesOnlyEndless = options.FilesOnly() && !options.timeLimit && options.pc.keyboard.script.empty();
  return !options.FilesOnly() || filesOnlyEndless || options.loops || options.start > 0;
}

// The module as the host's lines name it.
const std::string& ModuleOf(const host::HostOptions& options) {
  static const std::string none;
  return options.tail.size() > 1 ? options.tail[1] : none;
}

void SayUnreadable(const host::HostOptions& options) {
  if (ModuleOf(options).empty()) {
    std::cerr << host::player::Name() << ": no module name reached the program; the eight option characters come first: "
              << host::player::Name() << " 00000000 SONG.MOD\n";
    return;
  }
  std::cerr << host::player::Name() << ": " << ModuleOf(options) << ": the program could not read this module\n";
}

host::ModuleResult TellCourse(const host::HostOptions& options, bool playlist) {
  const host::SongCourse course = host::WatchCourse(options);
  if (!host::player::LoadedModule()) {
    SayUnreadable(options);
    return {EXIT_NOTHING_DONE, host::ModuleOutcome::UNREADABLE};
  }
  std::cout << (playlist ? "module=" + options.tail[1] + "\n" : "") << host::CourseLines(course);
  return {0, host::ModuleOutcome::PLAYED};
}

// A --start at or past the point where the song's course ends the run
// would only run the machine silently to that end.
bool StartsPastTheEnd(const host::HostOptions& options, const host::SongCourse& course) {
  const std::optional<std::uint64_t> end = host::PlannedEndFrame(options, course);
  if (options.start <= 0 || !end || options.start < course.Seconds(*end)) return false;
  char start[32];
  std::snprintf(start, sizeof start, "%g", options.start);
  std::cerr << host::player::Name() << ": --start=" << start << " is past the end of the song at "
            << host::ClockText(course.Seconds(*end)) << "; nothing is played or written\n";
  return true;
}

// What a run of the program came to.
host::ModuleResult Judged(const host::HostOptions& options, int status) {
  using host::ModuleOutcome;
  const bool loaded = host::player::LoadedModule();
  if (status >= STOPPED_STATUS) return {status, ModuleOutcome::STOPPED};
  if (status == host::EXIT_CANNOT_WRITE) return {status, loaded ? ModuleOutcome::WRITE_FAILED : ModuleOutcome::NOT_PLAYED};
  if (!loaded && status == 0) {
    SayUnreadable(options);
    return {status, ModuleOutcome::UNREADABLE};
  }
  return {status, ModuleOutcome::PLAYED};
}

// --course writes no file; every other run is checked before it starts.
// An output that streams moves the text lines to standard error.
host::ModuleResult PlayOne(const host::HostOptions& options, host::LiveDevices& live, bool playlist,
                           bool streams = false) {
  if (options.course) return TellCourse(options, playlist);
  if (const std::optional<int> status = RefuseBeforeRunning(options)) {
    return {*status, *status == host::EXIT_CANNOT_WRITE ? host::ModuleOutcome::WRITE_FAILED
                                                         : host::ModuleOutcome::NOT_PLAYED};
  }
  if (streams) host::StreamToStandardOutput();
  const bool watch = WantsCourse(options) && !host::CourseFoundWhilePlaying(options);
  const host::SongCourse course = watch ? host::WatchCourse(options) : host::SongCourse{};
  if (StartsPastTheEnd(options, course)) return {EXIT_NOTHING_DONE, host::ModuleOutcome::NOT_PLAYED};
  return Judged(options, host::PlayModule(options, course, live, playlist));
}

// One module of a list; what its run writes on standard error comes when
// it ends, each line naming the module.
host::ModuleResult PlayInList(const host::HostOptions& options, host::LiveDevices& live) {
  host::FdCapture err(STDERR_FILENO);
  const host::ModuleResult result = PlayOne(options, live, true);
  host::WriteAll(STDERR_FILENO, host::NamedLines(err.Take(), host::player::Name(), ModuleOf(options)));
  return result;
}

// The list's modules in their order, shuffled when asked; the seed that
// repeats the order goes into `options`.
std::vector<std::string> ListInOrder(host::HostOptions& options, std::size_t& skipped) {
  host::Playlist list = host::PlaylistModules(options.tail);
  for (const host::SkippedFile& file : list.skipped) {
    std::cerr << host::player::Name() << ": " << file.path << ": left out, no module (" << file.reason << ")\n";
  }
  skipped = list.skipped.size();
  if (!options.shuffle) return list.modules;
  options.seed = options.seed.value_or(std::random_device{}() & 0xFFFFFF);
  std::cerr << host::player::Name() << ": shuffled with --seed=" << *options.seed << "\n";
  host::ShuffleModules(list.modules, *options.seed);
  return list.modules;
}

// Each module on a fresh program and machine, one after another; Esc, a stop
// signal or an output that cannot be written ends the list. The host's keys
// for the previous and the next module go back or on at once; a module
// played again keeps only its last result, in the order they came.
std::vector<host::ModuleResult> PlayInTurn(const std::vector<host::HostOptions>& runs, host::LiveDevices& live) {
  std::vector<host::ModuleResult> results;
  std::vector<std::size_t> played;  // the module of each result
  for (std::size_t i = 0; i < runs.size();) {
    live.after = host::LiveDevices::After::Nothing;
    const host::ModuleResult result = PlayInList(runs[i], live);
    if (const auto again = std::find(played.begin(), played.end(), i); again != played.end()) {
      results.erase(results.begin() + (again - played.begin()));
      played.erase(again);
    }
    results.push_back(result);
    played.push_back(i);
    if (host::EndsList(result)) break;
    i = live.after == host::LiveDevices::After::PreviousModule ? (i > 0 ? i - 1 : 0) : i + 1;
  }
  return results;
}

// A list whose outputs are files only: several modules at a time on worker
// processes. Modules that would write the same file go one at a time.
std::vector<host::ModuleResult> RenderBatch(const host::HostOptions& options, const std::vector<host::HostOptions>& runs,
                                            host::LiveDevices& live) {
  std::vector<host::BatchModule> modules;
  std::set<std::string> files;
  bool shared = false;
  for (const host::HostOptions& run : runs) {
    host::BatchModule module{ModuleOf(run), host::OutputPaths(run)};
    for (const std::string& file : module.files) shared |= !files.insert(file).second;
    modules.push_back(std::move(module));
  }
  const unsigned jobs = shared ? 1 : options.jobs.value_or(host::ProcessorCount());
  return host::RunBatch(modules, jobs, [&](std::size_t i) { return PlayInList(runs[i], live); });
}

// The list's exit status is its last module's, or the stop signal's when
// the list was stopped between two modules.
int PlayList(host::HostOptions options, host::LiveDevices& live) {
  if (const std::string problem = host::CheckListOutputs(options); !problem.empty()) {
    std::cerr << host::player::Name() << ": " << problem << "\n";
    return host::EXIT_CANNOT_WRITE;
  }
  std::size_t skipped = 0;
  const std::vector<std::string> modules = ListInOrder(options, skipped);
  std::set<std::string> names;
  std::vector<host::HostOptions> runs;
  for (const std::string& module : modules) runs.push_back(host::OptionsForModule(options, module, names));
  const bool batch = options.FilesOnly() && !options.course;
  const std::vector<host::ModuleResult> results = batch ? RenderBatch(options, runs, live) : PlayInTurn(runs, live);
  const char* done = options.course ? "told" : batch ? "rendered" : "played";
  std::cerr << host::player::Name() << ": "
            << host::ListSummary(results, {modules.size(), skipped, done, options.shuffle ? options.seed : std::nullopt});
  const int sig = host::PendingStopSignal();
  if (sig && (results.empty() || results.back().outcome != host::ModuleOutcome::STOPPED)) return 128 + sig;
  return results.empty() ? 0 : results.back().status;
}

}  // namespace

int main(int argc, char** argv) {
  const host::ParsedOptions parsed = host::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> status = AnswerWithoutRunning(parsed)) return *status;
  if (const std::optional<int> status = host::UseAskedVectorForm()) return *status;
  host::HostOptions options = parsed.options;
  options.installedRate = host::player::InstalledOutputRate();

  host::InstallSignalHandlers();
  host::LiveDevices live(!options.FilesOnly());
  if (host::IsPlaylist(options.tail)) return PlayList(options, live);
  const bool streams = host::NameStreamedOutputs(options);
  return PlayOne(options, live, false, streams).status;
}
