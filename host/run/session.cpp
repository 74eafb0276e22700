/*
 * Passes the machine's events on to the attached outputs and turns the ways a run stops into an
 * exit status. The constructor registers the session as the machine's host; while Run executes the
 * program, events come in through the overrides. A time limit or the end of the play window leaves
 * the program by throwing Terminated, which Run catches before it finishes the outputs.
 */
#include "host/run/session.h"

#include <cstdio>

#include "host/run/options.h"
#include "host/run/pacer.h"

namespace host {

Session::Session(platform::Machine& machine) : machine_(machine) { machine_.host = this; }

Session::~Session() { machine_.host = nullptr; }

void Session::EndAt(platform::Tick limit) {
  timeLimit_ = std::make_unique<VirtualTimer>(machine_.clock, limit, [](platform::Tick) -> platform::Tick {
    throw platform::Terminated{EXIT_MACHINE_STOPPED};
  });
}

void Session::VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) {
  for (RunOutput* output : outputs_) output->VideoModeWillChange(oldMode, newMode);
}

void Session::VideoModeChanged(std::uint8_t mode) {
  restored_ = true;
  for (RunOutput* output : outputs_) output->VideoModeChanged(mode);
}

void Session::ScreenChanged() {
  // Drawing after a mode change clears the flag, so RunEnd reports a restored mode only when the
  // change came last.
  restored_ = false;
  for (RunOutput* output : outputs_) output->ScreenChanged();
}

platform::Tick Session::Idle(platform::Tick now, platform::Tick target) {
  return pacing_ ? pacing_->Idle(now, target) : RunFree(target);
}

void Session::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (playWindow_) bytes = playWindow_->Pass(bytes, channels, framesPerSecond);
  if (!bytes.empty()) {
    for (RunOutput* output : outputs_) output->AudioPlayed(bytes, channels, framesPerSecond);
  }
  // Checked after the delivery above, so that the outputs get the window's last frames before the
  // run ends.
  if (playWindow_ && playWindow_->Over()) throw platform::Terminated{0};
}

int Session::Run(const std::function<void()>& program) {
  for (RunOutput* output : outputs_) {
    if (!output->Ready()) return EXIT_CANNOT_WRITE;
  }
  int code = 0;
  try {
    program();
  } catch (const platform::Terminated& t) {
    code = t.code;
  } catch (const NothingLeftToHappen&) {
    // Said through stdio: the session is in every host, and a page should not
    // carry the stream library for this one line.
    std::fputs("tonvala: the machine waits for something that can never happen; the run ends\n", stderr);
    code = EXIT_MACHINE_STOPPED;
  }
  const RunEnd end{code, restored_};
  for (RunOutput* output : outputs_) output->Finish(end);
  // Asked in a second loop, so that one failed output does not keep the later ones from being
  // finished.
  for (RunOutput* output : outputs_) {
    if (output->WriteFailed()) return EXIT_CANNOT_WRITE;
  }
  return code;
}

}  // namespace host
