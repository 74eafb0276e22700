/*
 * Answers questions about a run's output files by walking one table, so that naming and creating
 * them work from the same rows. Option parsing stores values in HostOptions; AskedSlots then turns
 * a row into the slots whose file name is not empty, and NamedOutputs, OutputSlots and
 * AddFileOutputs all go through it. Slots hold pointers into the caller's options, so the options
 * must outlive them and screenshotsAt must not grow meanwhile. A row's add function runs only when
 * its output was asked for, and a library's getter is called only from there.
 */
#include "host/outputs/file_outputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/outputs/film_settings.h"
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

// A file name kept in FIELD; it must not be empty.
template <std::string HostOptions::*FIELD>
bool StoreFileIn(O& o, V value) {
  // The value is stored before it is judged, so a refused empty value still overwrites an earlier
  // one.
  o.*FIELD = value;
  return !value.empty();
}

// The one file kept in FIELD, named in a list after the row's extension.
template <std::string HostOptions::*FIELD>
std::vector<OutputSlot> FileIn(O& o) {
  return {{&(o.*FIELD), {}}};
}

// ".mkv, .mp4 or .webm"
std::string KnownVideoExtensions() {
  std::string known;
  const std::size_t count = std::size(VIDEO_FORMATS);
  for (std::size_t i = 0; i < count; ++i) {
    // The test for the first index wins, so a single format gets no separator; with three, index 1
    // gets the comma and index 2, the last, gets " or ".
    known += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(VIDEO_FORMATS[i].extension);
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
  // A name ending in a slash has an empty last part and passes by the slash test. "films" passes
  // because it has no dot, while a dotted name that is no known format passes without a slash only
  // if that folder already exists. The error code keeps is_directory from throwing; a missing path
  // counts as no folder.
  return (!last.empty() && last.find('.') == std::string::npos) || value.ends_with('/') ||
         std::filesystem::is_directory(value, error);
}

// One module's film takes its format from its extension; a folder is told
// as for every output.
std::string VideoNameProblem(const std::string& file) {
  std::error_code error;
  // A folder gives no message here because OpenProblem, which runs later, reports it as EISDIR
  // with a hint about lists.
  if (VideoFormatFor(file) || std::filesystem::is_directory(file, error)) return {};
  return "cannot write " + file + " as a video: its name ends in none of " + KnownVideoExtensions();
}

// "S:FILE": a picture of the screen at S seconds of virtual time.
bool StoreScreenshotAt(O& o, V value) {
  const auto colon = value.find(':');
  // The first colon splits, so the file name may hold more of them: "2.5:a:b.png" gives 2.5 and
  // "a:b.png". The values ":f", "5" and "5:" are refused, and since the append comes last, a
  // refused value leaves the list as it was.
  if (colon == 0 || colon == std::string::npos || colon + 1 >= value.size()) return false;
  double seconds = 0;
  if (!ParseSeconds(value.substr(0, colon), seconds)) return false;
  o.screenshotsAt.emplace_back(seconds, value.substr(colon + 1));
  return true;
}

std::vector<OutputSlot> ScreenshotAtSlots(O& o) {
  std::vector<OutputSlot> slots;
  // Bound by reference, since each slot must point at the string inside the options and not at a
  // copy.
  for (auto& [seconds, file] : o.screenshotsAt) {
    char at[32];
    // One module may have several pictures in a list's folder, so the time goes into the suffix;
    // %g drops trailing zeros, so 5.0 gives "-5s.png" and 2.5 gives "-2.5s.png".
    std::snprintf(at, sizeof at, "-%gs.png", seconds);
    slots.push_back({&file, at});
  }
  return slots;
}

// Row order matters: NamedOutputs lists files in it, and AddFileOutputs adds the outputs of one
// stage in it. The lambdas capture nothing, which lets them become the plain function pointers of
// FileOutput.
const FileOutput FILE_OUTPUTS[] = {
    {{"text-dump", "FILE", "write the text screen (25 lines of 80 characters, UTF-8) at exit",
      StoreFileIn<&O::textDump>},
     ".txt", FileIn<&O::textDump>, false, OutputStage::SCREEN_FILES,
     [](Session& s, M& m, const O& o, Lib) { s.Add<TextDump>(m, o.textDump); }},
    {{"report", "FILE", "write what the machine counted during the run, one key=value a line",
      StoreFileIn<&O::report>},
     ".report", FileIn<&O::report>, false, OutputStage::REPORT,
     [](Session& s, M& m, const O& o, Lib) { s.Add<RunReport>(m, o.report); }},
    {{"wav", "FILE", "record what the sound card plays as a WAV file (- streams it to standard\noutput)",
      StoreFileIn<&O::wav>},
     ".wav", FileIn<&O::wav>, true, OutputStage::RECORDINGS,
     [](Session& s, M& m, const O& o, Lib) { s.Add<WavRecording>(o.wav, m, o.installedRate); }},
    {{"flac", "FILE", "record what the sound card plays as a FLAC file, sample for sample as\nthe WAV (- streams it)",
      StoreFileIn<&O::flac>},
     ".flac", FileIn<&O::flac>, true, OutputStage::RECORDINGS,
     [](Session& s, M& m, const O& o, Lib l) {
       // Without a getter null is passed on, and FlacRecording then says so and is never Ready().
       s.Add<FlacRecording>(o.flac, m, o.installedRate, l.flac ? l.flac() : nullptr);
     }},
    {{"video", "FILE",
      "film the screen and its sound: FILE.mkv lossless\n(ZMBV, FLAC), .mp4 (H.264, AAC), .webm (VP9, Opus);\n"
      "with several modules a folder, one film per module in it\n(see --video-format)",
      [](O& o, V v) { return StoreFileIn<&O::video>(o, v) && VideoNameFits(v); }, VideoGoodValues},
     "", [](O& o) { return std::vector<OutputSlot>{{&o.video, "." + o.videoFormat}}; }, false, OutputStage::RECORDINGS,
     [](Session& s, M& m, const O& o, Lib l) {
       // FilmFor reads the title from the module file, so the disk is read while the session is
       // still being built.
       s.Add<VideoRecording>(m, l.videos ? l.videos() : nullptr, o.video, FilmFor(o));
     },
     VideoNameProblem},
    {{"screenshot", "FILE",
      "write the screen as a PNG picture as it stood before the program\nrestored the video mode at exit",
      StoreFileIn<&O::screenshot>},
     ".png", FileIn<&O::screenshot>, false, OutputStage::SCREEN_FILES,
     [](Session& s, M& m, const O& o, Lib l) { s.Add<ExitScreenshot>(m, o.screenshot, l.png ? l.png() : nullptr); }},
    {{"screenshot-at", "S:FILE",
      "write the screen as a PNG picture at S seconds of virtual time\n(may be given more than once)",
      StoreScreenshotAt},
     ".png", ScreenshotAtSlots, false, OutputStage::SCREEN_FILES,
     [](Session& s, M& m, const O& o, Lib l) { s.Add<TimedScreenshots>(m, o.screenshotsAt, l.png ? l.png() : nullptr); }},
};

// The slots of `output` that name a file, each with its name in a list.
std::vector<OutputSlot> AskedSlots(const FileOutput& output, HostOptions& options) {
  std::vector<OutputSlot> asked;
  for (OutputSlot& slot : output.slots(options)) {
    if (slot.file->empty()) continue;
    // Video brings its own suffix, ".mkv" when the format is mkv, and screenshot-at one per time;
    // the other rows leave it empty and get their extension, such as ".wav".
    if (slot.listSuffix.empty()) slot.listSuffix = output.extension;
    asked.push_back(std::move(slot));
  }
  return asked;
}

}  // namespace

std::span<const FileOutput> FileOutputs() { return FILE_OUTPUTS; }

std::vector<OutputSlot> OutputSlots(HostOptions& options) {
  std::vector<OutputSlot> all;
  for (const FileOutput& output : FILE_OUTPUTS) {
    for (OutputSlot& slot : AskedSlots(output, options)) all.push_back(std::move(slot));
  }
  return all;
}

std::vector<NamedOutput> NamedOutputs(const HostOptions& options) {
  // The slots only point into the options; nothing is changed through them.
  HostOptions& readOnly = const_cast<HostOptions&>(options);
  std::vector<NamedOutput> named;
  for (const FileOutput& output : FILE_OUTPUTS) {
    // The name is copied, so the result stays good when the options change later; the row pointer
    // stays good because the table is static.
    for (const OutputSlot& slot : AskedSlots(output, readOnly)) named.push_back({&output, *slot.file, slot.listSuffix});
  }
  return named;
}

bool AnyFileOutput(const HostOptions& options) { return !NamedOutputs(options).empty(); }

void AddFileOutputs(Session& session, platform::Machine& machine, const HostOptions& options, OutputStage stage,
                    const OutputLibraries& libraries) {
  HostOptions& readOnly = const_cast<HostOptions&>(options);
  for (const FileOutput& output : FILE_OUTPUTS) {
    // A row is added once however many slots it has: three screenshot-at values make one
    // TimedScreenshots that is given the whole list. Rows of other stages are skipped, so a host
    // calls this once for each stage.
    if (output.stage == stage && !AskedSlots(output, readOnly).empty()) output.add(session, machine, options, libraries);
  }
}

}  // namespace host
