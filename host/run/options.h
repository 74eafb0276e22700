// The host command line: GNU-style machine options first, then the DOS
// command tail (everything from the first argument that is not one).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_setup.h"

namespace host {

// Exit status of a run that the machine ended rather than the program: the
// time limit was reached, or nothing was left that could ever happen.
constexpr int EXIT_MACHINE_STOPPED = 124;
// Exit status for a command line the host cannot understand.
constexpr int EXIT_USAGE = 2;
// Exit status when an output file asked for cannot be created.
constexpr int EXIT_CANNOT_WRITE = 1;

// Thrown when a free-running machine idles with no device that will ever act.
struct NothingLeftToHappen {};

struct HostOptions {
  platform::PcConfig pc;
  std::string textDump;
  std::string wav;
  std::string flac;
  std::string video;
  std::string videoFormat = "mkv";  // the extension of a list's films
  int videoFps = 60;
  int videoWidth = 640;  // the film's frame (--video-size)
  int videoHeight = 480;
  bool audio = true;
  bool window = true;
  std::string screenshot;  // the screen at exit
  std::vector<std::pair<double, std::string>> screenshotsAt;  // seconds, file
  std::string report;
  std::optional<double> timeLimit;
  bool realTime = false;  // pace with the host clock even when writing files
  std::optional<unsigned> loops;  // passes of a song that repeats
  double start = 0;               // seconds of the song run through silently first
  bool shuffle = false;
  bool course = false;  // tell the song's course instead of playing it
  std::optional<std::uint32_t> seed;  // of the shuffled order
  std::optional<unsigned> jobs;       // modules of a list rendered at once; default one per processor
  bool help = false;
  bool version = false;
  std::vector<std::string> tail;
  // Not from the command line: the program's installed output rate, set by
  // the host's entry; a WAV of a run in which the card played nothing says it.
  std::uint32_t installedRate = 0;

  // True when the run writes files; FilesOnly when, beside that, nothing
  // asks for it to keep pace with the host clock.
  bool WritesFiles() const;
  bool FilesOnly() const { return !realTime && WritesFiles(); }
};

struct ParsedOptions {
  HostOptions options;
  std::string error;  // empty when the line was understood
};

// One machine option, said once: its name after "--", the argument it takes
// (empty for a switch), its lines of help text, and how it stores its value.
struct MachineOption {
  std::string_view name;
  std::string_view argument;
  std::string_view help;  // lines joined by '\n'
  // Stores the value (empty for a switch); false when the value is no good.
  // Null for the "--" that ends the machine options.
  bool (*store)(HostOptions& options, const std::string& value);
  // What a good value looks like, said after a refused one; null for nothing.
  std::string (*goodValues)() = nullptr;
};

// The base ports the card answers at, the default first.
inline constexpr std::uint16_t CARD_BASE_PORTS[] = {0x388, 0x384, 0x38C, 0x288};

// Every machine option, in the order --help lists them.
std::span<const MachineOption> MachineOptions();

ParsedOptions ParseHostOptions(const std::vector<std::string>& args);
// A time in seconds as the options take it: a plain number from 0 to some
// 31 years ("inf" and "nan" are no times).
bool ParseSeconds(const std::string& text, double& out);
std::string UsageText(const std::string& program);
// The characters of the DOS command tail: a separator, then the arguments
// joined by blanks; nothing at all when there are none.
std::string CommandTailCharacters(const std::vector<std::string>& tail);

}  // namespace host
