/*
 * Turns the program's command line into settings for the host and the simulated machine, and keeps
 * the rest for the simulated program. Arguments are read from left to right; each machine option
 * is split at its first '=' and its value checked by the small parsers below, which report failure
 * by returning false. The first bad option ends the parse with a message in the result's error, so
 * callers must look at that before using the options. What follows the machine options goes into
 * the tail, which another function joins into one DOS-style string. The help text repeats names,
 * ranges and defaults by hand and must be changed along with the parser.
 */
#include "host/options.h"

#include <cstdlib>

namespace host {

namespace {

// Accepts text only if strtod consumes all of it, so "3.5" passes and "3.5s" does not. The final
// comparison refuses negative values and also NaN, which compares false with everything. The
// output may be overwritten even when the result is false.
bool ParseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && out >= 0;
}

// "+@3.5,-@7,esc@20": keys typed at virtual times in seconds.
bool ParseKeys(const std::string& text, std::vector<platform::ScriptedKey>& out) {
  // An empty list or a trailing comma yields an empty item, which has no '@' and fails the whole
  // list. Entries before a bad item have already been appended by then.
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // The last '@' separates key from time, so the '@' character can itself be written as a key:
    // "@@3" splits into "@" and 3. An '@' at position 0 would leave the key without a name.
    const std::size_t at = item.rfind('@');
    double seconds = 0;
    if (at == std::string::npos || at == 0 || !ParseNumber(item.substr(at + 1), seconds)) return false;
    const std::string name = item.substr(0, at);
    // Unknown key names are refused here, while the option can still be reported, and not when
    // their time comes.
    if (!platform::KeyStrokeFor(name)) return false;
    out.push_back({platform::SecondsToTicks(seconds), name});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Base 0 lets strtoul choose by prefix: "0x388" is hexadecimal, "904" the same number in decimal,
// and a leading 0 means octal, so "010" is 8. The upper limit makes the narrowing cast lossless
// and also catches overflow, which strtoul returns as ULONG_MAX. On failure the output keeps its
// old value.
bool ParseUnsigned(const std::string& text, unsigned& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (!end || *end != '\0' || v > 0xFFFFFFu) return false;
  out = static_cast<unsigned>(v);
  return true;
}

}  // namespace

// Options that take no value match only when no '=' was given, so "--help=1" ends up as unknown.
// Repeating an option that holds a single value replaces the earlier one, while --keys and
// --screenshot-at add to their lists. --help does not stop the parse: a bad option after it still
// gives an error.
ParsedOptions ParseHostOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  HostOptions& o = parsed.options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A bare "--" is skipped itself, so that later arguments reach the tail even if they begin
    // with two dashes.
    if (a == "--") {
      ++i;
      break;
    }
    if (a.rfind("--", 0) != 0) break;
    const auto eq = a.find('=');
    // For "--keys=+@3.5" the '=' is at 6, so the name is the 4 characters from position 2. Any
    // further '=' stays in the value.
    const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const bool hasValue = eq != std::string::npos;
    const std::string value = hasValue ? a.substr(eq + 1) : std::string{};
    // Records a failed check but does not leave the branch, so the assignments after it still run;
    // the test at the end of the loop body then returns.
    auto need = [&](bool ok) {
      if (!ok && parsed.error.empty()) parsed.error = "invalid value in '" + a + "'";
    };
    if (name == "help" && !hasValue) {
      o.help = true;
    } else if (name == "version" && !hasValue) {
      o.version = true;
    } else if (name == "text-dump") {
      need(hasValue && !value.empty());
      o.textDump = value;
    } else if (name == "report") {
      need(hasValue && !value.empty());
      o.report = value;
    } else if (name == "time-limit") {
      double s = 0;
      need(hasValue && ParseNumber(value, s));
      o.timeLimit = s;
    } else if (name == "desqview" && !hasValue) {
      o.pc.machine.desqview = true;
    } else if (name == "free-memory") {
      unsigned kb = 0;
      need(hasValue && ParseUnsigned(value, kb) && kb >= platform::Machine::MIN_FREE_KB &&
           kb <= platform::Machine::MAX_FREE_KB);
      o.pc.machine.freeMemoryKb = kb;
    } else if (name == "wav") {
      need(hasValue && !value.empty());
      o.wav = value;
    } else if (name == "video") {
      need(hasValue && !value.empty());
      o.video = value;
    } else if (name == "video-fps") {
      unsigned fps = 0;
      need(hasValue && ParseUnsigned(value, fps) && fps >= 1 && fps <= 240);
      o.videoFps = static_cast<int>(fps);
    } else if (name == "keys") {
      need(hasValue && ParseKeys(value, o.pc.keyboard.script));
    } else if (name == "no-window" && !hasValue) {
      o.window = false;
    } else if (name == "screenshot") {
      need(hasValue && !value.empty());
      o.screenshot = value;
    } else if (name == "screenshot-at") {
      const auto colon = value.find(':');
      double seconds = 0;
      // The first colon splits time from file name, so "2.5:a:b.png" means 2.5 seconds and
      // "a:b.png". The order of the tests matters: without a colon the later ones are not
      // evaluated.
      need(hasValue && colon != std::string::npos && colon + 1 < value.size() &&
           ParseNumber(value.substr(0, colon), seconds));
      // Adds to a list, so a failed check must be kept from leaving a meaningless entry.
      if (parsed.error.empty()) o.screenshotsAt.emplace_back(seconds, value.substr(colon + 1));
    } else if (name == "no-audio" && !hasValue) {
      o.audio = false;
    } else if (name == "no-card" && !hasValue) {
      o.pc.card.present = false;
    } else if (name == "no-driver" && !hasValue) {
      o.pc.card.driverPresent = false;
    } else if (name == "card-base") {
      unsigned base = 0;
      need(hasValue && ParseUnsigned(value, base) && (base == 0x388 || base == 0x384 || base == 0x38C || base == 0x288));
      o.pc.card.base = static_cast<std::uint16_t>(base);
    } else if (name == "card-irq") {
      unsigned irq = 0;
      need(hasValue && ParseUnsigned(value, irq) && irq <= 15);
      o.pc.card.irq = static_cast<int>(irq);
    } else if (name == "card-dma") {
      unsigned dma = 0;
      // Channel 4 is refused because on a PC it links the two DMA controllers and serves no card.
      need(hasValue && ParseUnsigned(value, dma) && dma <= 7 && dma != 4);
      o.pc.card.dma = static_cast<int>(dma);
    } else if (name == "card-features") {
      // What the feature ports 7F89h, FF8Bh, FF88h, EF8Bh and F788h read.
      std::uint8_t* ports[5] = {&o.pc.card.port7F89, &o.pc.card.portFF8B, &o.pc.card.portFF88, &o.pc.card.portEF8B,
                                &o.pc.card.portF788};
      std::size_t start = 0;
      int n = 0;
      bool good = hasValue;
      while (good && n < 5) {
        const std::size_t comma = value.find(',', start);
        unsigned v = 0;
        // Values are stored in port order as they are read. With "1,2" the loop ends at n = 2 and
        // the count check below fails; an empty field fails in ParseUnsigned.
        good = ParseUnsigned(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v) &&
               v <= 0xFF;
        if (good) *ports[n++] = static_cast<std::uint8_t>(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      need(good && n == 5);
    } else if (name == "card-version") {
      unsigned version = 0;
      need(hasValue && ParseUnsigned(value, version) && version <= 7);
      o.pc.card.version = static_cast<std::uint8_t>(version);
    } else if (name == "real-time" && !hasValue) {
      o.realTime = true;
    } else {
      parsed.error = "unknown machine option '" + a + "'";
    }
    if (!parsed.error.empty()) return parsed;
  }
  // Here i is at the first argument not taken as an option, or at the end, which gives an empty
  // tail. For "--no-audio 01111000 SONG.MOD" it is 1, and two strings are kept.
  o.tail.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return parsed;
}

// Puts a space before each argument, the first included, as DOS does in the command tail it hands
// a program: " 01111000 SONG.MOD". No arguments give an empty string.
std::string CommandTailCharacters(const std::vector<std::string>& tail) {
  std::string s;
  for (const std::string& a : tail) s += " " + a;
  return s;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [MACHINE OPTIONS] OPTIONS MODULE\n"
         "Plays a four-channel MOD module on a simulated DOS PC with an 8-bit stereo sound card.\n"
         "\n"
         "OPTIONS is eight characters, each '1' (on) or anything else (off):\n"
         "  position 2 channel oscilloscopes, 3 output scope and level meters,\n"
         "  4 octave analyser, 5 graphic screen; 1 and 6-8 are reserved.\n"
         "Example: " + program + " 01111000 SONG.MOD\n"
         "\n"
         "Machine options:\n"
         "  --help                 show this text\n"
         "  --version              show the version\n"
         "  --text-dump=FILE       write the text screen (25 lines of 80 characters, UTF-8) at exit\n"
         "  --report=FILE          write what the machine counted during the run, one key=value a line\n"
         "  --time-limit=SECONDS   end the run after this much virtual time (exit status 124)\n"
         "  --real-time            pace the machine with the host clock even when only files are written\n"
         "  --free-memory=KB       free conventional memory at start (64-630, default 600)\n"
         "  --desqview             run under DESQview\n"
         "  --wav=FILE             record what the sound card plays as a WAV file\n"
         "  --video=FILE           film the screen and its sound: FILE.mkv lossless (FFV1, FLAC),\n"
         "                         FILE.mp4 (H.264, AAC) or FILE.webm (VP9, Opus)\n"
         "  --video-fps=N          frames per second of virtual time in the video (1-240, default 60)\n"
         "  --keys=KEY@S,...       type keys at virtual times in seconds: esc, enter, +, -, a letter\n"
         "  --no-audio             play silently (the clock follows the wall clock)\n"
         "  --no-window            no window for the graphic screen\n"
         "  --screenshot=FILE      write the screen as a PNG picture as it stood before the program\n"
         "                         restored the video mode at exit\n"
         "  --screenshot-at=S:FILE write the screen as a PNG picture at S seconds of virtual time\n"
         "                         (may be given more than once)\n"
         "  --no-card              no sound card in the machine\n"
         "  --no-driver            the card's resident driver is not loaded\n"
         "  --card-base=PORT       the card's base port: 0x388 (default), 0x384, 0x38C or 0x288\n"
         "  --card-irq=N           the card's IRQ line (default 7)\n"
         "  --card-dma=N           the card's DMA channel (default 1)\n"
         "  --card-version=N       the card's hardware version 0-7 (default 1)\n"
         "  --card-features=A,B,C,D,E  what the card's feature ports 7F89h, FF8Bh, FF88h, EF8Bh and\n"
         "                         F788h read (default 0,0,0,0x04,0)\n"
         "  --                     end of machine options\n"
         "\n"
         "When only files are written the machine runs as fast as it can; a run that\n"
         "can never end on its own stops with exit status 124.\n";
}

}  // namespace host
