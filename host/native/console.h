// The user's side of a native run: the text screen in the terminal with a
// status line below it, the graphic screen in a window, keys from both, the
// host's own keys (see HOST_KEYS), the stop signals, Ctrl-Z, and the pacing
// by the host clock. Finished with the run: the terminal given back; the
// window and the keys stay with the live devices.
//
// Keys for the program are typed when the machine starts to idle, and the
// machine takes them before its time moves on; each is logged with that
// moment, so that a fresh machine given the log (a jump back) follows the
// same course.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/native/live_devices.h"
#include "host/native/terminal.h"
#include "host/run/heard_moments.h"
#include "host/run/host_keys.h"
#include "host/run/key_replay.h"
#include "host/run/options.h"
#include "host/run/pacer.h"
#include "host/run/play_window.h"
#include "host/run/run_output.h"
#include "host/run/song_clock.h"
#include "host/screen/screen_image.h"
#include "host/screen/screen_watch.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host {

class Console : public RunOutput, public Pacing {
 public:
  // `keyboard` receives the typed keys; null in a machine without one.
  // `replay`: the keys of the runs before a jump back, typed again.
  Console(platform::Machine& machine, const HostOptions& options, platform::KeyboardController* keyboard,
          LiveDevices& live, PlayWindow& play, SongStatus status, KeyReplay replay);

  bool realTime() const { return live_.pacer.realTime(); }
  // Says whether a file the run writes has failed so far; a failure shows
  // in the status line at once.
  void WatchWrites(std::function<bool()> failed) { writeFailed_ = std::move(failed); }

  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void VideoModeChanged(std::uint8_t mode) override;
  void Finish(const RunEnd& end) override;
  platform::Tick Idle(platform::Tick now, platform::Tick target) override;

 private:
  void OpenWindow();
  void ShowScreen(platform::Tick now, bool statusNow = false);
  void ShowStatus(const Moment& shown, bool now);
  std::chrono::steady_clock::time_point NextShow(bool shown, platform::Tick heard) const;
  std::string StatusText(const Moment& shown);
  std::string TimeText(const Moment& shown) const;
  void KeepMoment(platform::Tick now);
  platform::Tick Heard(platform::Tick now) const;
  void Forget();
  void ShowUntilHeard(platform::Tick now);
  void PollHostKeys();
  void TakeKey(const std::string& key);
  void TakeHostAction(KeyAction action);
  [[noreturn]] void EndRun(LiveDevices::After after);
  bool TypePending(platform::Tick now);
  void PauseWait() const;
  void WaitWhilePaused(platform::Tick now);
  platform::Tick RunSilently(platform::Tick now, platform::Tick target);
  void SuspendUntilContinued(platform::Tick now);
  void TakeTerminalBack();
  void FollowSong();

  platform::Machine& machine_;
  platform::KeyboardController* keyboard_;
  bool windowWanted_;
  LiveDevices& live_;
  PlayWindow& play_;
  SongStatus status_;
  KeyReplay replay_;
  SongClock clock_;
  Terminal terminal_;
  TextScreenAtExit atExit_;
  std::deque<std::string> pending_;  // keys for the program, waiting for the next idle (or the end of a pause)
  bool paused_ = false;
  bool silent_ = false;  // the machine runs ahead at full speed, unheard
  std::function<bool()> writeFailed_;
  std::string notice_;  // a word for the status line after a key that cannot act
  std::chrono::steady_clock::time_point noticeUntil_{};
  ScreenWatch terminalWatch_, windowWatch_;
  HeardMoments moments_;  // in real time, what the terminal and the title show
  std::optional<std::pair<bool, TextScreen>> drawn_;  // the screen the terminal last drew: text mode, text
  ScreenImage frame_;  // the window's picture, captured anew into the same storage
  platform::Vga::Shown frameMadeFrom_;  // and what it was made from
  std::string shownTitle_;
  std::chrono::steady_clock::time_point statusShown_{};
  std::chrono::steady_clock::time_point showDue_{};  // when what the terminal shows changes next
};

}  // namespace host
