/*
 * Turns the arguments into a HostOptions and writes the help text from the same table of options.
 * ParseHostOptions passes each leading "--" argument to TakeOption, which finds its row and calls
 * the row's store function; that function checks the text, sets the field and returns false to
 * refuse. The first refusal ends the parse, and what follows the options becomes the command tail.
 * The table is put together once, on first use, from the rows here and those of the file outputs.
 * Lookup and usage text both read it, so a new row is parsed and listed at once.
 */
#include "host/run/options.h"

#include <algorithm>
#include <cstdlib>

#include "host/outputs/file_outputs.h"
#include "host/outputs/video_formats.h"
#include "host/run/host_keys.h"
#include "host/run/option_characters.h"

namespace host {

namespace {

// The longest time a run can be told about, some 31 years: the machine
// counts its time in timer ticks of 64 bits, and every sum of such times
// stays far within them.
constexpr double MAX_SECONDS = 1e9;

// Base 0 lets the prefix choose the notation: "0x388" is hexadecimal, "904" the same number in
// decimal, and "010" is octal 8. Trailing text such as "12k" is refused because the end pointer
// must reach the terminator. A number too large for strtoul comes back as its maximum and so fails
// the 0xFFFFFF cap as well. `out` is written only on success.
bool ParseUnsigned(const std::string& text, unsigned& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (!end || *end != '\0' || v > 0xFFFFFFu) return false;
  out = static_cast<unsigned>(v);
  return true;
}

// The items of a comma-separated list, empty ones included.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  // The result has at least one item: "" gives one empty string and "a,,b" gives three items.
  // Callers refuse an empty item by failing to parse it.
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// "+@3.5,-@7,esc@20": keys typed at virtual times in seconds.
bool StoreKeys(HostOptions& o, const std::string& text) {
  for (const std::string& item : SplitAtCommas(text)) {
    // The last '@' parts name from time, so "+@3.5" gives "+" and 3.5. An empty item, as a
    // trailing comma leaves, has no '@' and is refused.
    const std::size_t at = item.rfind('@');
    double seconds = 0;
    if (at == std::string::npos || at == 0 || !ParseSeconds(item.substr(at + 1), seconds)) return false;
    const std::string name = item.substr(0, at);
    if (!platform::KeyStrokeFor(name)) return false;
    // Keys are appended in the order given, so a second --keys adds to the first, where other
    // options replace their earlier value.
    o.pc.keyboard.script.push_back({platform::SecondsToTicks(seconds), name});
  }
  return true;
}

// What the feature ports 7F89h, FF8Bh, FF88h, EF8Bh and F788h read; values
// after the fifth are not looked at.
bool StoreCardFeatures(HostOptions& o, const std::string& value) {
  // The order of these pointers is the order of the values on the command line, and the help text
  // of --card-features lists the ports in that order too.
  std::uint8_t* ports[] = {&o.pc.card.port7F89, &o.pc.card.portFF8B, &o.pc.card.portFF88, &o.pc.card.portEF8B,
                           &o.pc.card.portF788};
  const std::vector<std::string> items = SplitAtCommas(value);
  // The count must be checked first, since the loop reads one item for each port without looking
  // at the list's size.
  if (items.size() < std::size(ports)) return false;
  for (std::size_t n = 0; n < std::size(ports); ++n) {
    unsigned v = 0;
    if (!ParseUnsigned(items[n], v) || v > 0xFF) return false;
    *ports[n] = static_cast<std::uint8_t>(v);
  }
  return true;
}

// A number within [low, high].
template <typename T>
bool StoreInRange(T& field, const std::string& value, unsigned low, unsigned high) {
  // The value is tested as an unsigned before it is narrowed, so `high` must fit into T for the
  // cast to keep it. A refused value leaves the field as it was.
  unsigned v = 0;
  if (!ParseUnsigned(value, v) || v < low || v > high) return false;
  field = static_cast<T>(v);
  return true;
}

// The card answers at one of four base ports.
bool StoreCardBase(HostOptions& o, const std::string& value) {
  unsigned base = 0;
  // The full number is compared before the cast to 16 bits: 0x10388 is refused here, where a cast
  // made first would turn it into the valid 0x388.
  if (!ParseUnsigned(value, base) || std::find(std::begin(CARD_BASE_PORTS), std::end(CARD_BASE_PORTS), base) ==
                                           std::end(CARD_BASE_PORTS)) {
    return false;
  }
  o.pc.card.base = static_cast<std::uint16_t>(base);
  return true;
}

// Channel 4 cascades the first DMA controller into the second.
bool StoreCardDma(HostOptions& o, const std::string& value) {
  return StoreInRange(o.pc.card.dma, value, 0, 7) && o.pc.card.dma != 4;
}

// "720p", "1080p" or "WxH": a frame of even sides that holds the 640x480
// screen at least once, and no larger than 8K.
bool StoreVideoSize(HostOptions& o, const std::string& value) {
  unsigned width = 0, height = 0;
  if (value == "720p") {
    width = 1280, height = 720;
  } else if (value == "1080p") {
    width = 1920, height = 1080;
  } else {
    const auto x = value.find('x');
    // ParseUnsigned alone would accept hexadecimal and octal, and "0720" would come out as 464.
    // Plain digits without a leading zero are therefore required, at most five of them.
    const auto decimal = [](const std::string& digits, unsigned& out) {
      return !digits.empty() && digits.size() <= 5 &&
             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
             ParseUnsigned(digits, out) && digits[0] != '0';
    };
    // The split is at the first 'x'; in "1280x720x2" the height text is "720x2", which fails the
    // digit test.
    if (x == std::string::npos || !decimal(value.substr(0, x), width) || !decimal(value.substr(x + 1), height)) return false;
  }
  // The named sizes pass through the same bounds as typed ones. 640x480 and 7680x4320 are both
  // accepted, 641x480 is not.
  if (width < 640 || height < 480 || width > 7680 || height > 4320 || width % 2 || height % 2) return false;
  o.videoWidth = static_cast<int>(width);
  o.videoHeight = static_cast<int>(height);
  return true;
}

// The time limit is optional, so it is parsed into a local first: a limit of 0 is a set value and
// differs from no limit.
bool StoreTimeLimit(HostOptions& o, const std::string& value) {
  double seconds = 0;
  if (!ParseSeconds(value, seconds)) return false;
  o.timeLimit = seconds;
  return true;
}

// ParseSeconds writes its output only on success, so a refused value leaves the start unchanged.
bool StoreStart(HostOptions& o, const std::string& value) { return ParseSeconds(value, o.start); }

// A count within [low, high] that is otherwise left unset.
bool StoreCount(std::optional<unsigned>& field, const std::string& value, unsigned low, unsigned high) {
  // Parsed into a local so that a refused value leaves the optional unset, which is how "not
  // given" is told from a number.
  unsigned n = 0;
  if (!StoreInRange(n, value, low, high)) return false;
  field = n;
  return true;
}

// Any number up to 0xFFFFFF is a seed, 0 included; whether --shuffle came with it is checked once
// the options have been read.
bool StoreSeed(HostOptions& o, const std::string& value) {
  unsigned n = 0;
  if (!ParseUnsigned(value, n)) return false;
  o.seed = n;
  return true;
}

// The highest --jobs value taken. The row sets the lowest to 1, so 0 is refused and does not stand
// for the default.
constexpr unsigned MAX_JOBS = 1024;

// Short names keep each row of the table on few lines.
using O = HostOptions;
using V = const std::string&;

// The options that ask for no file; the file outputs' own come from their
// table (see AllOptions).
constexpr MachineOption OPTIONS[] = {
    {"help", "", "show this text", [](O& o, V) { o.help = true; return true; }},
    {"version", "", "show the version", [](O& o, V) { o.version = true; return true; }},
    {"time-limit", "SECONDS", "end the run after this much virtual time (exit status 124)", StoreTimeLimit},
    {"loops", "N", "play a song that repeats N times through (default: once when only\nfiles are written, for ever otherwise)",
     [](O& o, V v) { return StoreCount(o.loops, v, 1, 0xFFFF); }},
    {"start", "SECONDS", "begin this far into the song (run there silently at full speed)", StoreStart},
    {"course", "", "tell the song's course (length of one pass, where it repeats) and end",
     [](O& o, V) { o.course = true; return true; }},
    {"shuffle", "", "play several modules in random order (the seed is printed)",
     [](O& o, V) { o.shuffle = true; return true; }},
    {"seed", "N", "the seed of --shuffle, to repeat an order", StoreSeed},
    {"jobs", "N",
     "render N modules of a file-only list at once, on N worker\nprocesses (default: one per processor)",
     [](O& o, V v) { return StoreCount(o.jobs, v, 1, MAX_JOBS); }},
    {"real-time", "", "pace the machine with the host clock even when only files are written",
     [](O& o, V) { o.realTime = true; return true; }},
    {"free-memory", "KB", "free conventional memory at start (64-630, default 600)",
     [](O& o, V v) {
       // The bounds come from the machine's constants, while the range in the help text is written
       // out by hand; the two must be changed together.
       return StoreInRange(o.pc.machine.freeMemoryKb, v, platform::Machine::MIN_FREE_KB,
                           platform::Machine::MAX_FREE_KB);
     }},
    {"desqview", "", "run under DESQview", [](O& o, V) { o.pc.machine.desqview = true; return true; }},
    {"video-format", "EXT", "the format of a list's films: mkv (default), mp4 or webm",
     [](O& o, V v) { return VideoFormatFor("x." + v) && (o.videoFormat = v, true); }},
    {"video-size", "SIZE",
     "the video's frame: 720p, 1080p or WxH (even, default\n640x480); the screen scaled by a whole number, on black",
     StoreVideoSize},
    {"video-fps", "N", "frames per second of virtual time in the video (1-240, default 60)",
     [](O& o, V v) { return StoreInRange(o.videoFps, v, 1, 240); }},
    {"keys", "KEY@S,...", "type keys at virtual times in seconds: esc, enter, +, -, kp+, kp-, a letter or digit", StoreKeys},
    {"no-audio", "", "play silently (the clock follows the wall clock)", [](O& o, V) { o.audio = false; return true; }},
    {"no-window", "", "no window for the graphic screen", [](O& o, V) { o.window = false; return true; }},
    {"no-card", "", "no sound card in the machine", [](O& o, V) { o.pc.card.present = false; return true; }},
    {"no-driver", "", "the card's resident driver is not loaded",
     [](O& o, V) { o.pc.card.driverPresent = false; return true; }},
    {"card-base", "PORT", "the card's base port: 0x388 (default), 0x384, 0x38C or 0x288", StoreCardBase},
    {"card-irq", "N", "the card's IRQ line (default 7)", [](O& o, V v) { return StoreInRange(o.pc.card.irq, v, 0, 15); }},
    {"card-dma", "N", "the card's DMA channel (default 1)", StoreCardDma},
    {"card-version", "N", "the card's hardware version 0-7 (default 1)",
     [](O& o, V v) { return StoreInRange(o.pc.card.version, v, 0, 7); }},
    {"card-features", "A,B,C,D,E",
     "what the card's feature ports 7F89h, FF8Bh, FF88h, EF8Bh and\nF788h read (default 0,0,0,0x04,0)",
     StoreCardFeatures},
    {"", "", "end of machine options", nullptr},
};

// Every machine option in the order of --help: --help and --version, the
// file outputs, then the rest.
const std::vector<MachineOption>& AllOptions() {
  static const std::vector<MachineOption> all = [] {
    // Counts the rows at the head of OPTIONS, help and version, that stay before the file outputs.
    // Putting another row among them means changing this number.
    constexpr std::size_t FIRST_ROWS = 2;
    std::vector<MachineOption> options(std::begin(OPTIONS), std::begin(OPTIONS) + FIRST_ROWS);
    for (const FileOutput& output : FileOutputs()) options.push_back(output.option);
    options.insert(options.end(), std::begin(OPTIONS) + FIRST_ROWS, std::end(OPTIONS));
    return options;
  }();
  return all;
}

// The option a "--name" or "--name=value" names; a switch never takes a value.
const MachineOption* FindOption(const std::string& name, bool hasValue) {
  for (const MachineOption& option : AllOptions()) {
    // The closing "--" row has no store function and an empty name; skipping it keeps "--=x" from
    // matching it and calling a null pointer. A switch given a value, as in "--shuffle=1", finds
    // no row and is reported as unknown.
    if (option.store && option.name == name && (!hasValue || !option.argument.empty())) return &option;
  }
  return nullptr;
}

// Takes one machine option into `o`; returns what was wrong with it, or nothing.
std::string TakeOption(const std::string& arg, HostOptions& o) {
  // The first '=' ends the name, so a value may hold more of them. For "--free-memory=600" it
  // stands at 13, and the 11 characters from position 2 are the name.
  const auto eq = arg.find('=');
  const bool hasValue = eq != std::string::npos;
  const MachineOption* option = FindOption(arg.substr(2, hasValue ? eq - 2 : std::string::npos), hasValue);
  if (!option) return "unknown machine option '" + arg + "'";
  const bool missingValue = !option->argument.empty() && !hasValue;
  // A missing value is caught before the store function runs, but an empty one, as in
  // "--time-limit=", is passed on for that function to judge.
  if (missingValue || !option->store(o, hasValue ? arg.substr(eq + 1) : std::string{})) {
    return "invalid value in '" + arg + "'" + (option->goodValues ? ": " + option->goodValues() : std::string());
  }
  return {};
}

// Columns in a line of help, counting the indent but not the newline.
constexpr std::size_t HELP_WIDTH = 80;

// `text` filled word by word after `lead`, continued on lines indented by
// `indent` blanks, none longer than HELP_WIDTH.
std::string Filled(std::string lead, std::string_view text, std::size_t indent) {
  std::string out;
  std::string line = std::move(lead);
  // Without this flag a first word too long for its line would push the lead out on a line of its
  // own. It also keeps an overlong word from leaving blank lines.
  bool holdsWord = false;  // a word of `text` is on the line
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    // Blanks and newlines separate words alike, so line breaks in the table's help texts are not
    // kept; two separators in a row give an empty word.
    if (word.empty()) continue;
    // A line that is just the indent, or a lead ending in a blank, needs no blank before the next
    // word, and the width test counts none.
    const bool fresh = line.size() <= indent || line.back() == ' ';
    if (line.size() + (fresh ? 0 : 1) + word.size() > HELP_WIDTH && holdsWord) {
      out += line + "\n";
      line = std::string(indent, ' ');
    } else if (!fresh) {
      line += ' ';
    }
    line += word;
    holdsWord = true;
  }
  return out + line + "\n";
}

// The option's lines of --help: the option, then its text from column 25.
std::string HelpLines(const MachineOption& option) {
  constexpr std::size_t FLAG_WIDTH = 23;
  std::string flag = "--" + std::string(option.name);
  if (!option.argument.empty()) flag += "=" + std::string(option.argument);
  // "--seed=N" has 8 characters and gets 15 blanks, so with the two in front its text starts at
  // 25. "--card-features=A,B,C,D,E" has 25 and gets the minimum of two blanks; its text starts at
  // 29 and continues at 25.
  return Filled("  " + flag + std::string(flag.size() < FLAG_WIDTH ? FLAG_WIDTH - flag.size() : 2, ' '), option.help,
                2 + FLAG_WIDTH);
}

std::string KeyLines() {
  constexpr std::size_t KEY_WIDTH = 12;
  std::string out;
  for (const HostKey& key : HOST_KEYS) {
    // A label must not be longer than KEY_WIDTH: the subtraction is unsigned and would wrap to a
    // huge count of blanks.
    out += Filled("  " + std::string(key.label) + std::string(KEY_WIDTH - key.label.size(), ' '), key.help,
                  2 + KEY_WIDTH);
  }
  return out;
}

std::string OptionCharacterLines() {
  constexpr std::size_t POSITION_WIDTH = 8;
  std::string out;
  for (const OptionCharacter& option : OPTION_CHARACTERS) {
    // The same limit holds here for the positions text; the longest, "1, 6-8", takes 6 of the 8
    // columns.
    out += Filled("  " + std::string(option.positions) + std::string(POSITION_WIDTH - option.positions.size(), ' '),
                  option.effect, 2 + POSITION_WIDTH);
  }
  return out;
}

}  // namespace

bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The range test is written as a negation so that NaN, for which both comparisons are false, is
  // refused. Infinity fails the upper bound, and text left after the number, as in "5s", fails the
  // end test.
  if (!end || *end != '\0' || !(v >= 0 && v <= MAX_SECONDS)) return false;
  out = v;
  return true;
}

// The span views a static vector that is not changed once built, so callers may keep it.
std::span<const MachineOption> MachineOptions() { return AllOptions(); }

bool HostOptions::WritesFiles() const { return AnyFileOutput(*this); }

ParsedOptions ParseHostOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  std::size_t i = 0;
  // Stops at the first argument without a leading "--", so a machine option placed after it goes
  // into the tail unread.
  for (; i < args.size() && args[i].rfind("--", 0) == 0 && args[i] != "--"; ++i) {
    parsed.error = TakeOption(args[i], parsed.options);
    if (!parsed.error.empty()) return parsed;
  }
  // Tested after the loop so that --seed and --shuffle may come in either order. The seed is
  // optional, so --seed=0 counts as given.
  if (parsed.options.seed && !parsed.options.shuffle) {
    parsed.error = "--seed is the seed of --shuffle, which is not given";
    return parsed;
  }
  // One "--" is dropped, which lets the tail itself begin with an argument that starts with "--";
  // a second one stays in the tail.
  if (i < args.size() && args[i] == "--") ++i;
  parsed.options.tail.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return parsed;
}

std::string CommandTailCharacters(const std::vector<std::string>& tail) {
  std::string s;
  // The blank goes before each argument, so {"01111000", "SONG.MOD"} gives " 01111000 SONG.MOD"
  // with its leading separator.
  for (const std::string& a : tail) s += " " + a;
  return s;
}

std::string UsageText(const std::string& program) {
  std::string text = "Usage: " + program + " [MACHINE OPTIONS] OPTIONS MODULE\n"
                     "Plays a four-channel MOD module on a simulated DOS PC with an 8-bit stereo\n"
                     "sound card.\n"
                     "\n"
                     "OPTIONS is eight characters, '1' (on) or anything else (off), by position:\n" +
                     OptionCharacterLines() + "Example: " + program + " 01111000 SONG.MOD\n";
  text += "\n"
          "Keys while the song plays (in the terminal or the window):\n" +
          KeyLines() +
          "\n"
          "Machine options:\n";
  // The closing row is listed too: its empty name prints as a bare "--".
  for (const MachineOption& option : AllOptions()) text += HelpLines(option);
  return text + "\n"
                "When only files are written the machine runs as fast as it can; a run that\n"
                "can never end on its own stops with exit status 124.\n";
}

}  // namespace host
