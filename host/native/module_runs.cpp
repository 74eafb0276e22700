#include "host/native/module_runs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/program.h"
#include "app/program_reset.h"
#include "mixer/output.h"
#include "module/module.h"
#include "host/native/native_host.h"
#include "host/session.h"
#include "platform/pc_setup.h"
#include "replay/sequencer.h"

namespace host {

namespace {

// The watched run's state, for the sequencer's sub-tick probe (a plain
// function without context).
struct Watching {
  CourseWatch watch;
  std::uint64_t frames = 0;  // rendered before the sub-tick that now begins
};
Watching* watching = nullptr;

// Thrown out of the program once the course is complete.
struct CourseComplete {};

// Each sub-tick renders rowTickLength frames; a row begins with its first.
void AtSubTick() {
  if (SongPosition.subTicksLeft == SUB_TICKS_PER_ROW &&
      watching->watch.RowStarts(SongPosition.orderIndex, SongPosition.row, SongPosition.speed, watching->frames)) {
    throw CourseComplete{};
  }
  watching->frames += SongPosition.rowTickLength;
}

// The program follows only the song's course while this lives: the probe
// counts its rows, and it renders and draws nothing.
class WatchedRun {
 public:
  explicit WatchedRun(Watching& state) {
    watching = &state;
    SubTickProbe = AtSubTick;
    CourseOnly = true;
  }
  ~WatchedRun() {
    SubTickProbe = nullptr;
    CourseOnly = false;
    watching = nullptr;
  }
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;
};

// The card's rate, seen with its first frames.
class RateProbe : public RunOutput {
 public:
  explicit RateProbe(double& rate) : rate_(rate) {}
  void AudioPlayed(std::span<const std::uint8_t>, int, double framesPerSecond) override { rate_ = framesPerSecond; }

 private:
  double& rate_;
};

// The program loaded into a fresh machine, as DOS starts it; false (with
// the reason on standard error) when it does not fit.
bool LoadProgram(platform::Machine& machine, const HostOptions& options) {
  ResetProgramState();
  const std::string tail = CommandTailCharacters(options.tail);
  try {
    machine.dos.LoadProgram(BuildProgramImage(), {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
  } catch (const platform::ProgramTooBig& e) {
    std::cerr << e.what() << "\n";
    return false;
  }
  return true;
}

// What the status line calls the module.
std::string ModuleName(const HostOptions& options) {
  return options.tail.size() > 1 ? std::filesystem::path(options.tail[1]).filename().string() : PROGRAM_NAME;
}

// A song that repeats ends the run after the passes asked for; the song's
// own end needs no help.
void PlanEnd(const HostOptions& options, const SongCourse& course, PlayWindow& play) {
  if (!course.loops) return;
  const std::optional<std::uint64_t> end = PlannedEndFrame(options, course);
  if (!end) return;
  play.EndAt(*end);
  if (!options.loops) std::cerr << PROGRAM_NAME << ": " << RepeatLine(course, 1);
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

bool LastRunLoadedModule() { return Program.CardInUse == FLAG_SET; }

SongCourse WatchCourse(const HostOptions& options) {
  platform::PcConfig pc = options.pc;
  pc.keyboard.script.clear();
  platform::Machine machine(pc.machine);
  InstallPcDevices(machine, pc);
  Session session(machine);
  double rate = 0;
  session.Add<RateProbe>(rate);
  Watching state;
  if (!LoadProgram(machine, options)) return {};
  bool ended = false;
  {
    const WatchedRun watched(state);
    try {
      ended = session.Run([] { ProgramEntry(); }) == 0 && Program.StopRequested && SongPosition.orderIndex >= Module.SongLength;
    } catch (const CourseComplete&) {
    }
  }
  if (ended) state.watch.SongEnded(state.frames);
  SongCourse course = state.watch.course();
  course.blockFrames = BlockSize;
  course.frameRate = rate;
  return course;
}

int PlayModule(const HostOptions& options, const SongCourse& course, LiveDevices& live, bool playlist) {
  platform::Machine machine(options.pc.machine);
  const platform::PcDevices devices = platform::InstallPcDevices(machine, options.pc);
  Session session(machine);
  PlayWindow play;
  if (options.start > 0) play.StartAt(options.start);
  PlanEnd(options, course, play);
  SongStatus status{ModuleName(options), course.known ? course.Seconds(course.passFrames) : 0, course.loops, playlist,
                    [] { return std::make_pair(SongPosition.orderIndex, std::min<std::uint8_t>(SongPosition.row, 63)); },
                    ListNote(options)};
  SetUpNativeSession(session, machine, options, devices, live, play, status);
  if (!LoadProgram(machine, options)) return 1;
  return session.Run([] { ProgramEntry(); });
}

}  // namespace host
