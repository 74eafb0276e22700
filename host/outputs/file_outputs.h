// The files a run writes, made from the machine options in the same way for
// every host. A host adds them around its own live devices, in this order:
// the screen files first (they take the screen as the program left it), then
// its live display, then the recordings (so that what they have to say shows
// after the display is gone), then its sound, and the report last (it
// counts everything the run did).
#pragma once
#include "host/run/options.h"
#include "host/run/session.h"
#include "host/outputs/video_sink.h"

namespace host {

void AddScreenFiles(Session& session, platform::Machine& machine, const HostOptions& options);
// A video is written through `videos`; without it --video is refused.
void AddRecordings(Session& session, platform::Machine& machine, const HostOptions& options,
                   const VideoLibrary* videos);
void AddReport(Session& session, const platform::Machine& machine, const HostOptions& options);

}  // namespace host
