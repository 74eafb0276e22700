#include "host/native/module_runs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "host/face/player.h"
#include "host/native/native_host.h"
#include "host/run/course_watch.h"
#include "host/run/program_run.h"
#include "host/run/session.h"
#include "platform/pc_setup.h"

namespace host {

namespace {

// The program loaded into a fresh machine, as DOS starts it; false (with
// the reason on standard error) when it does not fit.
bool LoadProgramOrSay(platform::Machine& machine, const HostOptions& options) {
  std::string problem;
  if (LoadProgram(machine, options.tail, problem)) return true;
  std::cerr << problem << "\n";
  return false;
}

// What the status line calls the module.
std::string ModuleName(const HostOptions& options) {
  return options.tail.size() > 1 ? std::filesystem::path(options.tail[1]).filename().string() : player::Name();
}

// A song that repeats ends the run after the passes asked for; the song's
// own end needs no help.
void PlanEnd(const HostOptions& options, const SongCourse& course, PlayWindow& play) {
  if (!course.loops) return;
  const std::optional<std::uint64_t> end = PlannedEndFrame(options, course);
  if (!end) return;
  play.EndAt(*end);
  if (!options.loops) std::cerr << player::Name() << ": " << RepeatLine(course, 1);
}

// What the status line adds about the list: the seed that repeats its order.
std::string ListNote(const HostOptions& options) {
  return options.shuffle && options.seed ? "seed " + std::to_string(*options.seed) : std::string();
}

}  // namespace

// After the passes asked for, or after one pass when nothing else would
// ever end a run that only writes files.
std::optional<std::uint64_t> PlannedEndFrame(const HostOptions& options, const SongCourse& course) {
  if (!course.known) return std::nullopt;
  if (!course.loops) return course.passFrames;
  const bool endless = options.FilesOnly() && !options.timeLimit && options.pc.keyboard.script.empty();
  if (!options.loops && !endless) return std::nullopt;
  return course.EndFrame(options.loops.value_or(1));
}

int PlayModule(const HostOptions& options, const SongCourse& course, LiveDevices& live, bool playlist) {
  platform::Machine machine(options.pc.machine);
  const platform::PcDevices devices = platform::InstallPcDevices(machine, options.pc);
  Session session(machine);
  PlayWindow play;
  if (options.start > 0) play.StartAt(options.start);
  PlanEnd(options, course, play);
  SongStatus status{ModuleName(options), course.known ? course.Seconds(course.passFrames) : 0, course.loops, playlist,
                    [] {
                      const player::SongPlace place = player::Place();
                      return std::make_pair(place.order, std::min<std::uint8_t>(place.row, 63));
                    },
                    ListNote(options)};
  SetUpNativeSession(session, machine, options, devices, live, play, status);
  if (!LoadProgramOrSay(machine, options)) return 1;
  std::optional<CourseWhilePlaying> watch;
  if (CourseFoundWhilePlaying(options)) watch.emplace(play, [&](const SongCourse& found) { PlanEnd(options, found, play); });
  return session.Run([] { player::Entry(); });
}

}  // namespace host
