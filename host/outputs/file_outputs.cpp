#include "host/outputs/file_outputs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/outputs/flac_recording.h"
#include "host/outputs/run_report.h"
#include "host/outputs/screenshots.h"
#include "host/outputs/text_dump.h"
#include "host/outputs/video_formats.h"
#include "host/outputs/video_recording.h"
#include "host/outputs/wav_recording.h"

namespace host {

namespace {

// Short names keep each row of the table on few lines.
using O = HostOptions;
using V = const std::string&;
using Lib = const OutputLibraries&;
using M = platform::Machine;

// A file name; it must not be empty.
bool StoreFile(std::string& field, const std::string& value) {
  field = value;
  return !value.empty();
}

std::vector<std::string_view> Extensions(std::string_view extension) { return {extension}; }

std::vector<std::string_view> VideoExtensions() {
  std::vector<std::string_view> extensions;
  for (const VideoFormat& format : VIDEO_FORMATS) extensions.push_back(format.extension);
  return extensions;
}

std::string AnyName(const std::string&) { return {}; }

std::string KnownVideoExtensions() {
  std::string known;
  const std::vector<std::string_view> extensions = VideoExtensions();
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    known += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + std::string(extensions[i]);
  }
  return known;
}

std::string VideoGoodValues() {
  return "a film's name ends in " + KnownVideoExtensions() + "; a list's films go into a folder";
}

// A film's name, or a folder for a list's films: a name whose extension
// names no format is a mistake seen at once.
bool VideoNameFits(const std::string& value) {
  if (VideoFormatFor(value)) return true;
  const std::string last = std::filesystem::path(value).filename().string();
  std::error_code error;
  return (!last.empty() && last.find('.') == std::string::npos) || value.ends_with('/') ||
         std::filesystem::is_directory(value, error);
}

// One module's film takes its format from its extension; a folder is told
// as for every output.
std::string VideoNameProblem(const std::string& file) {
  std::error_code error;
  if (VideoFormatFor(file) || std::filesystem::is_directory(file, error)) return {};
  return "cannot write " + file + " as a video: its name ends in none of " + KnownVideoExtensions();
}

// "S:FILE": a picture of the screen at S seconds of virtual time.
bool StoreScreenshotAt(O& o, V value) {
  const auto colon = value.find(':');
  if (colon == 0 || colon == std::string::npos || colon + 1 >= value.size()) return false;
  const std::string at = value.substr(0, colon);
  char* end = nullptr;
  const double seconds = std::strtod(at.c_str(), &end);
  if (*end != '\0' || seconds < 0) return false;
  o.screenshotsAt.emplace_back(seconds, value.substr(colon + 1));
  return true;
}

std::vector<OutputSlot> ScreenshotAtSlots(O& o) {
  std::vector<OutputSlot> slots;
  for (auto& [seconds, file] : o.screenshotsAt) {
    char at[32];
    std::snprintf(at, sizeof at, "-%gs.png", seconds);
    slots.push_back({&file, at});
  }
  return slots;
}

const FileOutput FILE_OUTPUTS[] = {
    {{"text-dump", "FILE", "write the text screen (25 lines of 80 characters, UTF-8) at exit",
      [](O& o, V v) { return StoreFile(o.textDump, v); }},
     [] { return Extensions(".txt"); }, [](O& o) { return std::vector<OutputSlot>{{&o.textDump, ".txt"}}; }, AnyName,
     false, OutputStage::SCREEN_FILES,
     [](Session& s, M& m, const O& o, Lib) { s.Add<TextDump>(m, o.textDump); }},
    {{"report", "FILE", "write what the machine counted during the run, one key=value a line",
      [](O& o, V v) { return StoreFile(o.report, v); }},
     [] { return Extensions(".report"); }, [](O& o) { return std::vector<OutputSlot>{{&o.report, ".report"}}; },
     AnyName, false, OutputStage::REPORT, [](Session& s, M& m, const O& o, Lib) { s.Add<RunReport>(m, o.report); }},
    {{"wav", "FILE", "record what the sound card plays as a WAV file (- streams it to standard\noutput)",
      [](O& o, V v) { return StoreFile(o.wav, v); }},
     [] { return Extensions(".wav"); }, [](O& o) { return std::vector<OutputSlot>{{&o.wav, ".wav"}}; }, AnyName, true,
     OutputStage::RECORDINGS,
     [](Session& s, M& m, const O& o, Lib) { s.Add<WavRecording>(o.wav, m, o.installedRate); }},
    {{"flac", "FILE", "record what the sound card plays as a FLAC file, sample for sample as\nthe WAV (- streams it)",
      [](O& o, V v) { return StoreFile(o.flac, v); }},
     [] { return Extensions(".flac"); }, [](O& o) { return std::vector<OutputSlot>{{&o.flac, ".flac"}}; }, AnyName,
     true, OutputStage::RECORDINGS,
     [](Session& s, M& m, const O& o, Lib l) {
       s.Add<FlacRecording>(o.flac, m, o.installedRate, l.flac ? l.flac() : nullptr);
     }},
    {{"video", "FILE",
      "film the screen and its sound: FILE.mkv lossless (FFV1, FLAC),\nFILE.mp4 (H.264, AAC) or FILE.webm (VP9, Opus); "
      "with\nseveral modules a folder, one film per module in it\n(see --video-format)",
      [](O& o, V v) { return StoreFile(o.video, v) && VideoNameFits(v); }, VideoGoodValues},
     VideoExtensions, [](O& o) { return std::vector<OutputSlot>{{&o.video, "." + o.videoFormat}}; }, VideoNameProblem,
     false, OutputStage::RECORDINGS,
     [](Session& s, M& m, const O& o, Lib l) {
       s.Add<VideoRecording>(m, l.videos ? l.videos() : nullptr, o.video, o.videoFps, o.pc.card.present);
     }},
    {{"screenshot", "FILE",
      "write the screen as a PNG picture as it stood before the program\nrestored the video mode at exit",
      [](O& o, V v) { return StoreFile(o.screenshot, v); }},
     [] { return Extensions(".png"); }, [](O& o) { return std::vector<OutputSlot>{{&o.screenshot, ".png"}}; },
     AnyName, false, OutputStage::SCREEN_FILES,
     [](Session& s, M& m, const O& o, Lib) { s.Add<ExitScreenshot>(m, o.screenshot); }},
    {{"screenshot-at", "S:FILE",
      "write the screen as a PNG picture at S seconds of virtual time\n(may be given more than once)",
      StoreScreenshotAt},
     [] { return Extensions(".png"); }, ScreenshotAtSlots, AnyName, false, OutputStage::SCREEN_FILES,
     [](Session& s, M& m, const O& o, Lib) { s.Add<TimedScreenshots>(m, o.screenshotsAt); }},
};

}  // namespace

std::span<const FileOutput> FileOutputs() { return FILE_OUTPUTS; }

std::vector<OutputSlot> OutputSlots(HostOptions& options) {
  std::vector<OutputSlot> all;
  for (const FileOutput& output : FILE_OUTPUTS) {
    for (OutputSlot& slot : output.slots(options)) {
      if (!slot.file->empty()) all.push_back(std::move(slot));
    }
  }
  return all;
}

std::vector<NamedOutput> NamedOutputs(const HostOptions& options) {
  // The slots only point into the options; nothing is changed through them.
  HostOptions& readOnly = const_cast<HostOptions&>(options);
  std::vector<NamedOutput> named;
  for (const FileOutput& output : FILE_OUTPUTS) {
    for (const OutputSlot& slot : output.slots(readOnly)) {
      if (!slot.file->empty()) named.push_back({&output, *slot.file, slot.listSuffix});
    }
  }
  return named;
}

bool AnyFileOutput(const HostOptions& options) { return !NamedOutputs(options).empty(); }

void AddFileOutputs(Session& session, platform::Machine& machine, const HostOptions& options, OutputStage stage,
                    const OutputLibraries& libraries) {
  HostOptions& readOnly = const_cast<HostOptions&>(options);
  for (const FileOutput& output : FILE_OUTPUTS) {
    if (output.stage != stage) continue;
    const std::vector<OutputSlot> slots = output.slots(readOnly);
    const bool asked = std::any_of(slots.begin(), slots.end(), [](const OutputSlot& s) { return !s.file->empty(); });
    if (asked) output.add(session, machine, options, libraries);
  }
}

}  // namespace host
