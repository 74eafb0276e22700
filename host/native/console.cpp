#include "host/native/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>

#include "host/native/libraries.h"
#include "host/native/signals.h"
#include "host/run/nearest.h"
#include "host/run/song_course.h"
#include "host/screen/screen_image.h"
#include "host/screen/text_screen.h"

namespace host {

namespace {
constexpr double JUMP_SECONDS = 10;
constexpr auto STATUS_INTERVAL = std::chrono::milliseconds(200);
// The status line may be drawn this much before its interval is over, when
// the process is awake anyway (the sound device's refill comes every 300
// ms: every third line goes with one instead of a wake of its own).
constexpr auto STATUS_EARLY = std::chrono::milliseconds(10);
constexpr auto SHOW_LATE = std::chrono::milliseconds(1);
constexpr auto PAUSE_POLL = std::chrono::milliseconds(20);
constexpr auto PAUSE_LONGEST = std::chrono::seconds(1);
constexpr auto PLAY_OUT_LIMIT = std::chrono::seconds(3);
constexpr auto NOTICE_TIME = std::chrono::seconds(3);  // how long a word about a key stays in the status line
}  // namespace

Console::Console(platform::Machine& machine, const HostOptions& options, platform::KeyboardController* keyboard,
                 LiveDevices& live, PlayWindow& play, SongStatus status, KeyReplay replay)
    : machine_(machine), keyboard_(keyboard), windowWanted_(options.window), live_(live), play_(play),
      status_(std::move(status)), replay_(std::move(replay)),
      clock_(status_.course ? *status_.course : SongCourse{}, options.loops),
      terminal_(std::exchange(live.screenHandedOver, false)), paused_(live.paused) {
  // A new machine starts its clock at 0 while the host's clock goes on.
  live_.pacer.Release(0);
}

void Console::OpenWindow() {
  live_.windowTried = true;
  std::string problem;
  live_.window = OpenScreenWindow(problem);
  if (!live_.window) std::cerr << "tonvala: no display for the window (" << problem << "); going on without it\n";
  if (live_.window && live_.audio) live_.audio->KeepShort();
}

void Console::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  atExit_.ModeWillChange(machine_.video);
}

void Console::VideoModeChanged(std::uint8_t /*mode*/) {
  // The window opens with the first graphic screen, and only once.
  if (machine_.video.IsTextMode() || !realTime() || !windowWanted_ || live_.windowTried) return;
  OpenWindow();
}

// The machine's state every few milliseconds of its time, while it plays
// (what it passes through silently is never heard).
void Console::KeepMoment(platform::Tick now) {
  if (play_.Silent() || !moments_.Due(now)) return;
  Moment moment{now, TextScreen::Capture(machine_.video), machine_.video.IsTextMode(), clock_.Elapsed(), clock_.Pass(),
                std::nullopt};
  if (status_.position) moment.position = status_.position();
  moments_.Keep(std::move(moment));
}

// Where the listener is on the machine's time line: behind it by what the
// sound device still holds.
platform::Tick Console::Heard(platform::Tick now) const {
  const platform::Tick behind = platform::SecondsToTicks(live_.audio ? live_.audio->Unheard() : 0.0);
  return now > behind ? now - behind : 0;
}

// What plays was changed by a key, and the device lets the machine's next
// sound be heard at once: what was kept of the moments before it is not.
void Console::Forget() {
  if (live_.audio) live_.audio->Answer();
  moments_.Forget();
}

// In real time the terminal and the status line show the moment that is
// heard; a run at full speed shows the machine's present. The window shows
// the present, but not while the machine runs silently: with the window the
// device holds only a short lead.
void Console::ShowScreen(platform::Tick now, bool statusNow) {
  terminal_.WatchSize(TakeResize());
  if (!realTime()) {
    if (terminal_.RefreshAllowed() && terminalWatch_.Changed(machine_)) terminal_.MarkDirty();
    if (terminal_.DueForRefresh()) terminal_.Show(TextScreen::Capture(machine_.video), machine_.video.IsTextMode());
  } else {
    // Nothing shown changes before showDue_ unless the machine moved on to
    // a moment worth keeping or the terminal wants drawing anew.
    if (statusNow || moments_.Due(now) || terminal_.DueForRefresh() || std::chrono::steady_clock::now() >= showDue_) {
      KeepMoment(now);
      const platform::Tick heard = Heard(now);
      const Moment* shown = moments_.At(heard);
      if (shown) {
        if (!drawn_ || drawn_->first != shown->textMode || drawn_->second != shown->text) terminal_.MarkDirty();
        bool drawn = false;
        if (terminal_.DueForRefresh()) {
          drawn = terminal_.Show(shown->text, shown->textMode);
          drawn_.emplace(shown->textMode, shown->text);
        }
        ShowStatus(*shown, drawn || statusNow);
      }
      showDue_ = NextShow(shown != nullptr, heard);
    }
    if (live_.audio) live_.audio->ShowBy(showDue_);
  }
  // What the machine passes through silently (a jump) is never shown.
  ScreenWindow* window = live_.window.get();
  if (!window || play_.Silent() || !window->DueForRefresh() || !windowWatch_.Changed(machine_)) return;
  CaptureScreen(machine_, frame_, frameMadeFrom_);
  window->Show(frame_);
}

// When what the terminal shows next changes, on the host's clock, so that a
// device that sleeps until it needs sound wakes for it, and not before: the
// status line's next drawing, the next drawing of a changed screen the
// terminal allows, the next screen kept once the sound reaches it. Nothing
// changes without a terminal, or before a moment is shown.
std::chrono::steady_clock::time_point Console::NextShow(bool shown, platform::Tick heard) const {
  using namespace std::chrono;
  if (!shown || !terminal_.active()) return steady_clock::time_point::max();
  const auto clock = steady_clock::now();
  auto next = std::min(statusShown_ + STATUS_INTERVAL, terminal_.RefreshDue());
  if (const platform::Tick screen = moments_.NextNewScreen(); screen != platform::NEVER && screen > heard) {
    next = std::min(next, clock + duration_cast<nanoseconds>(duration<double>(platform::TicksToSeconds(screen - heard))));
  }
  // A wake a little late finds the change made; one a little early would
  // find nothing due and sleep again.
  return std::max(next, clock) + SHOW_LATE;
}

// Where the song stands in its course, and the passes.
std::string Console::TimeText(const Moment& shown) const {
  const double total = clock_.Total();
  std::string text = " " + ClockText(shown.elapsed) + " / " + (total > 0 ? ClockText(total) : "?");
  if (clock_.Repeats()) {
    text += " pass " + std::to_string(shown.pass);
    if (clock_.passes()) text += "/" + std::to_string(*clock_.passes());
  }
  return text;
}

// The times, where the song stands, what is wrong, and as many of the keys'
// words as fit the terminal's width.
std::string Console::StatusText(const Moment& shown) {
  char position[48] = "";
  if (shown.position) {
    const auto [order, row] = *shown.position;
    std::snprintf(position, sizeof position, "  pos %02x row %02x", order, row);
  }
  std::string state;
  if (!status_.note.empty()) state += "  " + status_.note;
  if (writeFailed_ && writeFailed_()) state += "  WRITE FAILED";
  if (paused_) state += "  PAUSED";
  if (live_.audio && !live_.audio->Trouble().empty()) state += "  " + live_.audio->Trouble();
  if (!notice_.empty() && std::chrono::steady_clock::now() < noticeUntil_) state += "  " + notice_;
  return StatusLine(TimeText(shown), position, state, status_.playlist, terminal_.statusWidth());
}

void Console::ShowStatus(const Moment& shown, bool now) {
  const auto clock = std::chrono::steady_clock::now();
  if (!now && clock - statusShown_ < STATUS_INTERVAL - STATUS_EARLY) return;
  statusShown_ = clock;
  // The terminal may have been cleared meanwhile: the line is drawn every time.
  terminal_.ShowStatus(StatusText(shown));
  const double total = clock_.Total();
  std::string title =
      status_.name + " - " + ClockText(shown.elapsed) + " / " + (total > 0 ? ClockText(total) : "?");
  if (paused_) title += " - PAUSED";
  if (live_.window && title != shownTitle_) live_.window->SetTitle(title);
  shownTitle_ = title;
}

// Ends the run at once; the list or the module's runs go on as `after` says.
void Console::EndRun(LiveDevices::After after) {
  live_.after = after;
  // Only a jump back stays paused; another module plays at once.
  live_.paused = paused_ && after == LiveDevices::After::JumpBack;
  if (live_.audio) {
    // What the device still holds of this run is not to be heard.
    live_.audio->Answer();
    if (paused_ && !live_.paused) live_.audio->Pause(false);
  }
  throw platform::Terminated{0};
}

void Console::TakeHostAction(KeyAction action) {
  switch (action) {
    case KeyAction::Pause:
      paused_ = !paused_;
      return;
    case KeyAction::JumpAhead:
      play_.SkipAhead(JUMP_SECONDS);
      Forget();
      return;
    case KeyAction::JumpBack: {
      if (status_.writesFiles) {
        notice_ = "no jump back while writing files";
        noticeUntil_ = std::chrono::steady_clock::now() + NOTICE_TIME;
        return;
      }
      const auto back = static_cast<std::uint64_t>(Nearest(JUMP_SECONDS * play_.frameRate()));
      live_.jumpBackFrame = play_.frames() > back ? play_.frames() - back : 0;
      EndRun(LiveDevices::After::JumpBack);
    }
    case KeyAction::PreviousModule:
    case KeyAction::NextModule:
      if (!status_.playlist) return;
      EndRun(action == KeyAction::NextModule ? LiveDevices::After::NextModule : LiveDevices::After::PreviousModule);
    case KeyAction::Program:
      return;
  }
}

// The host's keys act at once; the program's wait for the machine's next
// idle, and while paused for play to go on. Esc ends a pause, so that it
// acts at once.
void Console::TakeKey(const std::string& key) {
  const HostKey* row = FindHostKey(key);
  if (row && row->action != KeyAction::Program) {
    TakeHostAction(row->action);
    return;
  }
  if (key == "esc") paused_ = false;
  pending_.push_back(key);
}

void Console::PollHostKeys() {
  std::vector<std::string> keys;
  if (live_.keys) keys = live_.keys->Poll();
  if (live_.window) {
    const std::vector<std::string> typed = live_.window->Poll();
    keys.insert(keys.end(), typed.begin(), typed.end());
  }
  for (const std::string& key : keys) TakeKey(key);
}

bool Console::TypePending(platform::Tick now) {
  if (pending_.empty() || paused_) return false;
  unsigned batch = 0;
  for (const TypedKey& typed : live_.typed) batch = std::max(batch, typed.batch + 1);
  for (const std::string& key : pending_) {
    if (keyboard_) keyboard_->TypeKey(key);
    live_.typed.push_back({now, key, batch});
    clock_.KeyTyped();
  }
  Forget();
  pending_.clear();
  return true;
}

// The window's keys are looked for every PAUSE_POLL; the terminal's end the
// wait, as do the signals, so without the window it lasts until the status
// line is drawn next.
void Console::PauseWait() const {
  using namespace std::chrono;
  auto wait = duration_cast<nanoseconds>(showDue_ - steady_clock::now());
  if (live_.window || showDue_ == steady_clock::time_point::max()) wait = PAUSE_POLL;
  Pacer::Sleep(std::clamp<nanoseconds>(wait, nanoseconds(0), PAUSE_LONGEST));
}

// The machine stands still: no time passes for it, the sound device rests.
// A jump while paused leaves the wait, runs, and comes back to it.
void Console::WaitWhilePaused(platform::Tick now) {
  live_.pacer.Hold(now);
  if (live_.audio) live_.audio->Pause(true);
  ShowScreen(now, true);
  while (paused_ && !play_.Silent()) {
    PauseWait();
    if (PendingStopSignal()) break;
    if (TakeSuspendRequest()) SuspendUntilContinued(now);
    TakeTerminalBack();
    PollHostKeys();
    ShowScreen(now);  // the screen comes back after fg while still paused
  }
  if (paused_) return;
  if (live_.audio) live_.audio->Pause(false);
  live_.pacer.Release(now);
  ShowScreen(now, true);
}

// Straight to the next event, as in a run that only writes files; the host's
// clock is told about the jump once the stretch is over.
platform::Tick Console::RunSilently(platform::Tick now, platform::Tick target) {
  if (!silent_) live_.pacer.Hold(now);
  silent_ = true;
  if (target == platform::NEVER) throw NothingLeftToHappen{};
  return target;
}

// Ctrl-Z: the terminal as the shell wants it, the sound held, the clock
// stopped; then the process stops until the shell continues it. A pause or
// a silent stretch already holds the clock and keeps holding it afterwards.
void Console::SuspendUntilContinued(platform::Tick now) {
  const bool holdHere = !paused_ && !silent_;
  if (live_.audio) live_.audio->Pause(true);
  if (holdHere) live_.pacer.Hold(now);
  live_.keys.reset();
  terminal_.Leave();
  StopUntilContinued();
  if (holdHere) live_.pacer.Release(now);
  if (live_.audio && !paused_) live_.audio->Pause(false);
  live_.terminalAside = true;
}

// Raw keys and the screen again once the run is back in the foreground
// (after "bg" it waits, since a background job may not take the terminal).
void Console::TakeTerminalBack() {
  if (!live_.terminalAside) return;
  if (isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  live_.terminalAside = false;
  if (realTime()) live_.keys = std::make_unique<TerminalKeys>();
  terminal_.MarkDirty();
}

void Console::FollowSong() {
  if (!status_.position) return;
  const auto [order, row] = status_.position();
  clock_.Observe(order, row, play_.frames());
}

platform::Tick Console::Idle(platform::Tick now, platform::Tick target) {
  FollowSong();
  if (TakeSuspendRequest()) SuspendUntilContinued(now);
  TakeTerminalBack();
  ShowScreen(now);
  if (const int sig = PendingStopSignal()) throw platform::Terminated{128 + sig};
  // The keys of the runs before a jump back, at their moments.
  if (replay_.TypeDue(now, keyboard_)) return now;
  target = replay_.Limit(target);
  if (realTime() && play_.Silent()) return RunSilently(now, target);
  if (silent_) {
    silent_ = false;
    if (!paused_) live_.pacer.Release(now);
  }
  if (paused_) WaitWhilePaused(now);
  if (const int sig = PendingStopSignal()) throw platform::Terminated{128 + sig};
  if (play_.Silent()) return RunSilently(now, target);
  if (TypePending(now)) return now;
  return live_.pacer.Idle(now, target, [this, now] {
    if (PendingStopSignal()) return true;
    PollHostKeys();
    ShowScreen(now);  // the sound heard moves on while the machine waits
    return !pending_.empty() || paused_ || play_.Silent();
  });
}

// A run that ended by itself is heard to its end: what the device still
// holds is played out here (the speaker's wait then finds it done), and the
// terminal goes on showing what is heard meanwhile. Bounded, as that wait.
void Console::ShowUntilHeard(platform::Tick now) {
  if (!realTime() || !live_.audio || live_.after != LiveDevices::After::Nothing) return;
  const auto until = std::chrono::steady_clock::now() + PLAY_OUT_LIMIT;
  while (live_.audio->Unheard() > 0 && std::chrono::steady_clock::now() < until && !PendingStopSignal()) {
    // The device wakes the process when it has played the last of it, too.
    const auto heardAll = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                 std::chrono::duration<double>(live_.audio->Unheard()));
    live_.audio->ShowBy(std::min(showDue_, heardAll));
    live_.audio->Wait(PAUSE_POLL);
    ShowScreen(now);
  }
  ShowScreen(now, true);  // the status line at the end, however soon after the last
}

void Console::Finish(const RunEnd& end) {
  const platform::Tick now = machine_.clock.now();
  live_.pacer.Hold(now);
  // A jump back keeps the screen: the fresh run draws it again at once.
  if (live_.after == LiveDevices::After::JumpBack) {
    live_.screenHandedOver = terminal_.HandOver();
    return;
  }
  ShowUntilHeard(now);
  terminal_.Finish(TextScreen::Capture(machine_.video), machine_.video.IsTextMode(), end.modeRestored);
  terminal_.WriteLines(atExit_.Take(machine_.video));
}

}  // namespace host
