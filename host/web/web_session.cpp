/*
 * Puts one run's session together: the play window first, then the console that also paces it, one
 * audio output chosen by the limits, and last the two exit outputs, which hand the final text to
 * the result and the final image to the console.
 */
#include "host/web/web_session.h"

#include "host/screen/exit_screen.h"
#include "host/run/options.h"
#include "host/outputs/wav_recording.h"
#include "host/web/page_audio.h"
#include "host/web/page_console.h"

namespace host::web {

void SetUpWebSession(Session& session, platform::Machine& machine, const platform::PcDevices& devices,
                     const RunLimits& limits, PlayWindow& play, RunResult& result, PagePicture& picture) {
  if (limits.startSeconds > 0) play.StartAt(limits.startSeconds);
  if (limits.endFrame > 0) play.EndAt(limits.endFrame);
  session.SetPlayWindow(play);
  PageConsole& console = session.Add<PageConsole>(machine, devices.keyboard, limits.paced, play, picture);
  session.SetPacing(console);
  // The first match wins: a paced run ignores `wavPath` and `frameLimit` here.
  if (limits.paced) {
    PageSpeaker& speaker = session.Add<PageSpeaker>(play);
    console.BeforeWaiting([&speaker] { speaker.FlushSome(); });
  } else if (!limits.wavPath.empty()) {
    session.Add<WavRecording>(limits.wavPath, machine, HostOptions{}.installedRate);
  } else {
    session.Add<PageRecording>(result.audio, limits.frameLimit);
  }
  // The lambda writes through a reference, so `result` must stay in place until the session has
  // run.
  session.Add<ExitText>(machine, [&result](const TextScreen& text) { result.text = text.ToUtf8(); });
  session.Add<ExitPicture>(machine, [&console](const ScreenImage& image) { console.ShowLast(image); });
  if (limits.secondsLimit > 0) session.EndAt(platform::SecondsToTicks(limits.secondsLimit));
}

}  // namespace host::web
