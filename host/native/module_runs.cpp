#include "host/native/module_runs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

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

// Where a run that only writes files ends by itself: after the passes asked
// for, or after one pass when nothing else would ever end it.
void PlanEnd(const HostOptions& options, const SongCourse& course, PlayWindow& play) {
  if (!course.known || !course.loops) return;
  const bool endless = options.FilesOnly() && !options.timeLimit && options.pc.keyboard.script.empty();
  if (!options.loops && !endless) return;
  const unsigned passes = options.loops.value_or(1);
  play.EndAt(course.EndFrame(passes));
  if (!options.loops) std::cerr << PROGRAM_NAME << ": " << RepeatLine(course, passes);
}

}  // namespace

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

namespace {
// One run of the module, heard and written; `from` says where a jump back
// begins to be heard, and `replay` the keys typed before it.
int PlayOnce(const HostOptions& options, const SongCourse& course, LiveDevices& live, bool playlist,
             std::optional<std::uint64_t> from, KeyReplay replay) {
  platform::Machine machine(options.pc.machine);
  const platform::PcDevices devices = platform::InstallPcDevices(machine, options.pc);
  Session session(machine);
  PlayWindow play;
  if (from) {
    play.StartAtFrame(*from);
  } else if (options.start > 0) {
    play.StartAt(options.start);
  }
  PlanEnd(options, course, play);
  SongStatus status{ModuleName(options), &course, options.loops, playlist, options.WritesFiles(),
                    [] { return std::make_pair(SongPosition.orderIndex, std::min<std::uint8_t>(SongPosition.row, 63)); }};
  SetUpNativeSession(session, machine, options, devices, live, play, status, std::move(replay));
  if (!LoadProgram(machine, options)) return 1;
  return session.Run([] { ProgramEntry(); });
}
}  // namespace

int PlayModule(const HostOptions& options, const SongCourse& course, LiveDevices& live, bool playlist) {
  live.typed.clear();
  live.paused = false;
  std::optional<std::uint64_t> from;
  while (true) {
    live.after = LiveDevices::After::Nothing;
    // The keys typed so far, in the order of their moments.
    std::vector<TypedKey> keys = live.typed;
    std::stable_sort(keys.begin(), keys.end(), [](const TypedKey& a, const TypedKey& b) { return a.at < b.at; });
    live.typed = keys;
    const int code = PlayOnce(options, course, live, playlist, from, KeyReplay(std::move(keys)));
    if (live.after != LiveDevices::After::JumpBack) return code;
    from = live.jumpBackFrame;
  }
}

}  // namespace host
