#include "host/outputs/file_outputs.h"

#include "host/outputs/film_settings.h"
#include "host/outputs/run_report.h"
#include "host/outputs/screenshots.h"
#include "host/outputs/text_dump.h"
#include "host/outputs/video_recording.h"
#include "host/outputs/wav_recording.h"

namespace host {

void AddScreenFiles(Session& session, platform::Machine& machine, const HostOptions& options) {
  if (!options.textDump.empty()) session.Add<TextDump>(machine, options.textDump);
  if (!options.screenshot.empty()) session.Add<ExitScreenshot>(machine, options.screenshot);
  if (!options.screenshotsAt.empty()) session.Add<TimedScreenshots>(machine, options.screenshotsAt);
}

void AddRecordings(Session& session, platform::Machine& machine, const HostOptions& options,
                   const VideoLibrary* videos) {
  if (!options.wav.empty()) session.Add<WavRecording>(options.wav, machine, options.installedRate);
  if (!options.video.empty())
    session.Add<VideoRecording>(machine, videos, options.video, FilmFor(options));
}

void AddReport(Session& session, const platform::Machine& machine, const HostOptions& options) {
  if (!options.report.empty()) session.Add<RunReport>(machine, options.report);
}

}  // namespace host
