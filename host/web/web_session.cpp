#include "host/web/web_session.h"

#include "host/screen/exit_screen.h"
#include "host/web/page_audio.h"
#include "host/web/page_console.h"

namespace host::web {

void SetUpWebSession(Session& session, platform::Machine& machine, const platform::PcDevices& devices,
                     const RunLimits& limits, RunResult& result) {
  PageConsole& console = session.Add<PageConsole>(machine, devices.keyboard, limits.paced);
  session.SetPacing(console);
  if (limits.paced) {
    PageSpeaker& speaker = session.Add<PageSpeaker>();
    console.BeforeWaiting([&speaker] { speaker.Flush(); });
  } else {
    session.Add<PageRecording>(result.audio, limits.frameLimit);
  }
  session.Add<ExitText>(machine, [&result](const TextScreen& text) { result.text = text.ToUtf8(); });
  session.Add<ExitPicture>(machine, [&console](const ScreenImage& image) { console.ShowLast(image); });
  if (limits.secondsLimit > 0) session.EndAt(platform::SecondsToTicks(limits.secondsLimit));
}

}  // namespace host::web
