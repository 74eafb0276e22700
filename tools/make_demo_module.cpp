// Writes the bundled demo song: `make_demo_module OUTPUT.mod`.
//
// Everything in the file is made here: the eight instruments are synthesized
// from fixed formulas and a fixed-seed noise generator, and the song is written
// out in a small tracker-like notation, so the output is the same byte for byte
// on every run.
//
// The player swings a looping sample back and forth over its last bytes once it
// has reached the end, instead of jumping back to the repeat start. Every looping
// instrument therefore ends in a loop region that holds whole cycles of a
// waveform that is symmetric in time (a sum of cosines around the region's
// start), so that it sounds the same played backwards as forwards.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "composer/mod_composer.h"

namespace {

using composer::Cell;
using composer::ComposerPattern;
using composer::ComposerSample;
using composer::ModuleSpec;
using composer::NotePeriod;

constexpr double PI = std::numbers::pi;
constexpr double AMIGA_CLOCK = 3579545.0;
// Drums are synthesized for playback at C-3, the rate of which follows here.
const std::string DRUM_NOTE = "C-3";
const double DRUM_RATE = AMIGA_CLOCK / NotePeriod(DRUM_NOTE);

// Sample numbers in the module.
enum Instrument : std::uint8_t { KICK = 1, SNARE, HIHAT, CRASH, BASS, LEAD, CHORD, PAD };

// ---------------------------------------------------------------- synthesis

// Deterministic white noise (xorshift32 with a fixed seed).
class Noise {
 public:
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;  // -1 .. 1
  }

 private:
  std::uint32_t state_ = 0x7A1E5EEDu;
};

// Scales `signal` so that its largest magnitude becomes `peak` and rounds it to
// signed bytes.
std::vector<std::int8_t> ToBytes(const std::vector<double>& signal, double peak) {
  double largest = 1e-9;
  for (const double v : signal) largest = std::max(largest, std::abs(v));
  std::vector<std::int8_t> bytes;
  bytes.reserve(signal.size());
  for (const double v : signal) bytes.push_back(static_cast<std::int8_t>(std::lround(v / largest * peak)));
  return bytes;
}

// A one-shot sample must end at the zero line: the channel holds its last byte.
void FadeTail(std::vector<double>& signal, std::size_t tail) {
  tail = std::min(tail, signal.size());
  for (std::size_t i = 0; i < tail; ++i) signal[signal.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(tail);
}

std::vector<double> KickSignal(double seconds) {
  const auto count = static_cast<std::size_t>(seconds * DRUM_RATE);
  std::vector<double> out(count);
  Noise click;
  double phase = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / DRUM_RATE;
    const double frequency = 45.0 + 120.0 * std::exp(-t / 0.035);  // pitch falls quickly to the body
    phase += 2 * PI * frequency / DRUM_RATE;
    out[i] = std::sin(phase) * std::exp(-t / 0.13) + click.Next() * 0.3 * std::exp(-t / 0.002);
  }
  return out;
}

std::vector<std::int8_t> Kick() {
  std::vector<double> s = KickSignal(0.32);
  FadeTail(s, 400);
  return ToBytes(s, 118);
}

std::vector<std::int8_t> Snare() {
  const auto count = static_cast<std::size_t>(0.22 * DRUM_RATE);
  std::vector<double> s(count);
  Noise noise;
  double smooth = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / DRUM_RATE;
    smooth += 0.6 * (noise.Next() - smooth);  // take the harshest top off the rattle
    const double body = std::sin(2 * PI * 185 * t) + 0.5 * std::sin(2 * PI * 330 * t);
    s[i] = 0.7 * body * std::exp(-t / 0.045) + smooth * std::exp(-t / 0.07);
  }
  FadeTail(s, 300);
  return ToBytes(s, 110);
}

// High-passed noise: the difference of neighbouring noise values.
std::vector<double> Hiss(std::size_t count, double decaySeconds, Noise& noise) {
  std::vector<double> s(count);
  double previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double n = noise.Next();
    s[i] = (n - previous) * std::exp(-static_cast<double>(i) / DRUM_RATE / decaySeconds);
    previous = n;
  }
  return s;
}

std::vector<std::int8_t> Hihat() {
  Noise noise;
  std::vector<double> s = Hiss(static_cast<std::size_t>(0.06 * DRUM_RATE), 0.016, noise);
  FadeTail(s, 200);
  return ToBytes(s, 100);
}

// A cymbal on top of a kick, for the first beat of a section.
std::vector<std::int8_t> Crash() {
  Noise noise;
  for (int i = 0; i < 1000; ++i) noise.Next();  // a noise stretch of its own, not the hi-hat's
  std::vector<double> s = Hiss(static_cast<std::size_t>(0.8 * DRUM_RATE), 0.22, noise);
  const std::vector<double> kick = KickSignal(0.32);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.55 * s[i] + (i < kick.size() ? 0.8 * kick[i] : 0.0);
  FadeTail(s, 2000);
  return ToBytes(s, 118);
}

// A looping instrument: `attackCycles` cycles that play once, then
// `loopCycles` cycles at the end that the player swings over. `wave` gives the
// value at `x` cycles from the loop start (it must be even in x and periodic over
// the loop) for an attack position `a` that runs from 0 at the first byte to 1
// at the loop start and stays 1 in the loop.
struct LoopedSound {
  std::vector<std::int8_t> data;
  std::uint16_t repeatStartWords = 0;
  std::uint16_t repeatLengthWords = 1;
};

constexpr double ONSET_BYTES = 12;

LoopedSound Looped(int cycleBytes, int attackCycles, int loopCycles, double peak,
                   const std::function<double(double x, double a)>& wave) {
  const int attackBytes = cycleBytes * attackCycles;
  const int loopBytes = cycleBytes * loopCycles;
  std::vector<double> s(static_cast<std::size_t>(attackBytes + loopBytes));
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Byte i stands for the middle of its step, so the loop region mirrors exactly.
    const double x = (static_cast<double>(i) + 0.5 - attackBytes) / cycleBytes;
    const double a = std::min(1.0, static_cast<double>(i) / attackBytes);
    // A few bytes of ramp take the click off the note start.
    s[i] = wave(x, a) * std::min(1.0, static_cast<double>(i + 1) / ONSET_BYTES);
  }
  LoopedSound sound;
  sound.data = ToBytes(s, peak);
  // The player swings over the last (repeat length - 2) bytes: exactly the loop
  // region. The repeat start makes start + length the sample's end, as players
  // that loop forward from the start expect.
  sound.repeatLengthWords = static_cast<std::uint16_t>((loopBytes + 2) / 2);
  sound.repeatStartWords = static_cast<std::uint16_t>((attackBytes - 2) / 2);
  return sound;
}

// A centred pulse of duty `duty` (1 = always high), band-limited to `harmonics`
// with a soft roll-off above `brightness`; even in x.
double Pulse(double x, double duty, int harmonics, double brightness) {
  double v = 0;
  for (int k = 1; k <= harmonics; ++k) {
    const double rolloff = std::exp(-std::pow(k / brightness, 2));
    v += 2 / (k * PI) * std::sin(PI * k * duty) * std::cos(2 * PI * k * x) * rolloff;
  }
  return v;
}

double Mix(double from, double to, double a) { return from + (to - from) * a; }

// Bass: a pulse whose brightness falls over the attack, like a closing filter.
LoopedSound Bass() {
  return Looped(64, 12, 4, 100, [](double x, double a) {
    return Mix(1.0, 0.8, a) * Pulse(x, Mix(0.5, 0.38, a), 31, Mix(12, 4, a));
  });
}

// Lead: a quick swell into a narrow pulse that settles a little softer.
LoopedSound Lead() {
  return Looped(32, 24, 4, 100, [](double x, double a) {
    const double level = a < 0.1 ? Mix(0.3, 1.0, a / 0.1) : Mix(1.0, 0.72, (a - 0.1) / 0.9);
    return level * Pulse(x, Mix(0.18, 0.27, a), 15, Mix(9, 6, a));
  });
}

// Chords: a soft square pluck; the arpeggio effect turns it into chords.
LoopedSound Chord() {
  return Looped(32, 40, 4, 100, [](double x, double a) {
    return Mix(1.0, 0.6, std::sqrt(a)) * Pulse(x, 0.5, 15, Mix(5, 3, a));
  });
}

// Pad: root, fifth and octave with slightly detuned doubles that beat slowly.
// The loop holds 128 root cycles; every partial has a whole number of cycles
// in it, so the loop stays symmetric.
LoopedSound Pad() {
  constexpr int LOOP_CYCLES = 128;
  return Looped(64, 32, LOOP_CYCLES, 100, [](double x, double a) {
    const auto partial = [x](double cyclesPerLoop) { return std::cos(2 * PI * x * cyclesPerLoop / LOOP_CYCLES); };
    const double tone = partial(128) + 0.8 * partial(129) - 0.45 * partial(192) + 0.3 * partial(256) -
                        0.25 * partial(258) + 0.12 * partial(384);
    return std::pow(std::sin(PI / 2 * a), 2) * tone;  // fades in over the attack
  });
}

ComposerSample OneShot(const std::string& name, std::vector<std::int8_t> data, std::uint8_t volume) {
  ComposerSample sample;
  sample.name = name;
  sample.data = std::move(data);
  sample.volume = volume;
  return sample;
}

ComposerSample Looping(const std::string& name, const LoopedSound& sound, std::uint8_t volume) {
  ComposerSample sample = OneShot(name, sound.data, volume);
  sample.repeatStartWords = sound.repeatStartWords;
  sample.repeatLengthWords = sound.repeatLengthWords;
  return sample;
}

std::vector<ComposerSample> Instruments() {
  return {OneShot("kick", Kick(), 64),
          OneShot("snare", Snare(), 60),
          OneShot("hihat", Hihat(), 64),
          OneShot("crash", Crash(), 60),
          Looping("bass", Bass(), 34),
          Looping("lead", Lead(), 48),
          Looping("chords", Chord(), 38),
          Looping("pad", Pad(), 40),
          OneShot("", {}, 0),
          OneShot("tonvala demo song", {}, 0),
          OneShot("by make_demo_module", {}, 0),
          OneShot("licence: MIT", {}, 0)};
}

// ---------------------------------------------------------------- notation

// Writes tracks into a pattern. A track is a list of tokens separated by
// blanks, each token lasting one or more rows:
//   NOTE[:SAMPLE][/ROWS][!EXX][~EXX]
// NOTE is a note name ("A-2", "C#3"), "..." to let the note go on, or "off" to
// silence the channel (volume 0). ROWS defaults to 1. "!EXX" puts effect E with
// parameter XX (hex) on the token's first row, "~EXX" on each of its other rows
// (and on the first row too when there is no "!").
class PatternWriter {
 public:
  explicit PatternWriter(ComposerPattern& pattern) : pattern_(pattern) {}

  void Track(int channel, std::uint8_t sample, std::string_view tokens) {
    int row = 0;
    std::size_t at = 0;
    while (at < tokens.size()) {
      if (tokens[at] == ' ') {
        ++at;
        continue;
      }
      const std::size_t end = std::min(tokens.find(' ', at), tokens.size());
      row = WriteToken(channel, sample, tokens.substr(at, end - at), row);
      at = end;
    }
  }

  // One character per row: K kick, X kick with cymbal, S snare, s soft snare,
  // H hi-hat, h soft hi-hat, . nothing; blanks are ignored.
  void Drums(int channel, std::string_view hits) {
    int row = 0;
    for (const char hit : hits) {
      if (hit == ' ') continue;
      Cell& cell = At(row++, channel);
      const auto hitWith = [&cell](std::uint8_t sample, int volume) {
        cell.sample = sample;
        cell.period = NotePeriod(DRUM_NOTE);
        if (volume >= 0) {
          cell.effect = 0xC;
          cell.param = static_cast<std::uint8_t>(volume);
        }
      };
      switch (hit) {
        case 'K': hitWith(KICK, -1); break;
        case 'X': hitWith(CRASH, -1); break;
        case 'S': hitWith(SNARE, -1); break;
        case 's': hitWith(SNARE, 0x1C); break;
        case 'H': hitWith(HIHAT, 0x2C); break;
        case 'h': hitWith(HIHAT, 0x18); break;
        case '.': break;
        default: throw std::invalid_argument(std::string("unknown drum hit ") + hit);
      }
    }
  }

  // Puts a song-level effect (speed, break, jump) into a cell that has none.
  void Effect(int row, int channel, std::uint8_t effect, std::uint8_t param) {
    Cell& cell = At(row, channel);
    if (cell.effect != 0 || cell.param != 0) throw std::logic_error("effect slot already used");
    cell.effect = effect;
    cell.param = param;
  }

 private:
  Cell& At(int row, int channel) {
    if (row < 0 || row >= 64 || channel < 0 || channel >= 4) throw std::out_of_range("track runs past the pattern");
    return pattern_.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)];
  }

  struct EffectCode {
    bool present = false;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
  };

  static EffectCode ParseEffect(std::string_view text) {
    if (text.size() != 3) throw std::invalid_argument("effect needs three hex digits: " + std::string(text));
    const unsigned value = std::stoul(std::string(text), nullptr, 16);
    return {true, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
  }

  int WriteToken(int channel, std::uint8_t sample, std::string_view token, int row) {
    const std::size_t headEnd = std::min(token.find_first_of("/!~"), token.size());
    std::string_view head = token.substr(0, headEnd);
    std::string_view rest = token.substr(headEnd);
    int rows = 1;
    if (!rest.empty() && rest[0] == '/') {
      const std::size_t digitsEnd = std::min(rest.find_first_of("!~"), rest.size());
      rows = std::stoi(std::string(rest.substr(1, digitsEnd - 1)));
      rest = rest.substr(digitsEnd);
    }
    EffectCode first, every;
    while (!rest.empty()) {
      if (rest.size() < 4 || (rest[0] != '!' && rest[0] != '~')) throw std::invalid_argument("bad token " + std::string(token));
      (rest[0] == '!' ? first : every) = ParseEffect(rest.substr(1, 3));
      rest = rest.substr(4);
    }
    if (const std::size_t colon = head.find(':'); colon != std::string_view::npos) {
      sample = static_cast<std::uint8_t>(std::stoi(std::string(head.substr(colon + 1))));
      head = head.substr(0, colon);
    }
    const bool off = head == "off";
    if (off) first = {true, 0xC, 0x00};
    for (int r = 0; r < rows; ++r) {
      Cell& cell = At(row + r, channel);
      if (r == 0 && head != "..." && !off) {
        cell.sample = sample;
        cell.period = NotePeriod(std::string(head));
      }
      const EffectCode& fx = (r == 0 && first.present) ? first : every;
      if (fx.present) {
        cell.effect = fx.effect;
        cell.param = fx.param;
      }
    }
    return row + rows;
  }

  ComposerPattern& pattern_;
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text + " ";
  return out;
}

// Replaces every "R" in `shape` by `root` and every "O" by `octave`.
std::string Fill(std::string_view shape, const std::string& root, const std::string& octave = "") {
  std::string out;
  for (const char c : shape) {
    if (c == 'R') {
      out += root;
    } else if (c == 'O') {
      out += octave;
    } else {
      out += c;
    }
  }
  return out;
}

// One bar (16 rows) of each accompaniment figure.
std::string BassPulse(const std::string& root, const std::string& octave) {
  return Fill("R/2 R/1 off/1 O/1 off/1 R/2 R/2 O/1 off/1 R/1 off/1 O/2 ", root, octave);
}
std::string BassEighths(const std::string& root, const std::string& octave) {
  return Fill("R/2 R/2 O/2 R/2 R/2 O/2 R/2 O/2 ", root, octave);
}
// Chord stabs on rows 0, 6 and 12 of the bar; every row carries the arpeggio.
std::string ChordStabs(const std::string& root, const char* arpeggio) {
  const std::string note = root + "/";
  const std::string fx = std::string("~0") + arpeggio;
  return note + "5" + fx + " off/1 " + note + "5" + fx + " off/1 " + note + "3" + fx + " off/1 ";
}
std::string ChordHold(const std::string& root, const char* arpeggio) { return root + "/16~0" + arpeggio + " "; }
// A pad note that swells from volume 16 by 5 steps every second row.
std::string PadSwell(const std::string& root) { return root + "/1!C10 " + Repeat(".../1~A10 .../1", 5) + ".../5 "; }

// Drum bars.
constexpr const char* GROOVE = "K.h.S.h.K.hKS.h.";
constexpr const char* GROOVE_CRASH = "X.h.S.h.K.hKS.h.";
constexpr const char* GROOVE_B = "K.hhS.h.K.hhS.hK";
constexpr const char* FILL_SHORT = "K.h.S.h.K.hKSsSS";
constexpr const char* FILL_LONG = "K.h.S.hsK.sSsSSS";

// ---------------------------------------------------------------- the song

// Channels: 1 drums, 2 bass, 3 chords or pad, 4 lead (chords in the first two
// patterns). The mixer sums channels 2+3 into one side and 1+4 into the other,
// so bass and harmony share one side, drums and melody the other.
constexpr int DRUMS = 0, LOW = 1, HARMONY = 2, MELODY = 3;

const char* THEME_A1 =
    "E-3/4 A-2/2 C-3/2 E-3/4 D-3/2 C-3/2 "
    "C-3/4 A-2/2 C-3/2 F-3/6 E-3/2 "
    "E-3/4 G-3/2 E-3/2 D-3/4 C-3/4 "
    "D-3/6 B-2/2 G-2/6 off/2";
const char* THEME_A2 =
    "E-3/4 A-2/2 C-3/2 E-3/4 A-3/4 "
    "G-3/2 F-3/2 E-3/2 F-3/2 A-3/6 G-3/2 "
    "E-3/6 D-3/2 C-3/4 E-3/4 "
    "D-3/8 .../8~A01";
const char* THEME_A3 =
    "A-2/4~0C0 C-3/2 E-3/2 A-3/4 G-3/2 E-3/2 "
    "F-3/4 E-3/2 C-3/2 A-3/6 G-3/2 "
    "G-3/4 E-3/2 G-3/2 A-3/4 G-3/4 "
    "D-3/4 E-3/2 D-3/2 B-2/4 G-2/4";
const char* THEME_B1 =
    "A-2/4 C-3/4 F-3/6 E-3/2 "
    "D-3/4 B-2/4 G-2/6 A-2/2 "
    "C-3/4 E-3/4 A-3/8 "
    "G-3/2 A-3/2 G-3/2 E-3/2 C-3/4 D-3/4";
const char* THEME_B2 =
    "F-3/4 E-3/2 D-3/2 A-2/8 "
    "G-3/4 E-3/2 B-2/2 E-3/8 "
    "A-3/4 G-3/2 F-3/2 C-3/4 A-2/4 "
    "B-2/4 D-3/4 G-3/4 .../4~102";  // bends up into the reprise
const char* ECHOES =
    "E-3/3 E-3/3!C18 E-3/2!C0A A-2/3 A-2/3!C18 A-2/2!C0A "
    "C-3/3 C-3/3!C18 C-3/2!C0A F-3/3 F-3/3!C18 F-3/2!C0A "
    "G-3/3 G-3/3!C18 G-3/2!C0A E-3/3 E-3/3!C18 E-3/2!C0A "
    "D-3/3 D-3/3!C18 D-3/2!C0A B-2/8~A01";

std::string StabsAmFCG() {
  return ChordStabs("A-1", "37") + ChordStabs("F-1", "47") + ChordStabs("C-2", "47") + ChordStabs("G-1", "47");
}
std::string BassAmFCG() {
  return BassPulse("A-1", "A-2") + BassPulse("F-1", "F-2") + BassPulse("C-1", "C-2") + BassPulse("G-1", "G-2");
}

ComposerPattern Intro() {
  ComposerPattern p;
  PatternWriter w(p);
  w.Track(HARMONY, PAD, "A-1/1!C00 " + Repeat(".../1~A10 .../1", 7) + ".../1~A10 F-1/16 C-2/16 G-1/16");
  w.Track(MELODY, CHORD, ".../16 " + ChordHold("F-1", "47") + ChordStabs("C-2", "47") + ChordStabs("G-1", "47"));
  w.Drums(DRUMS, std::string(32, '.') + "h.h.h.h.h.h.h.h." + "K.h.h.h.K.h.S.SS");
  w.Track(LOW, BASS, ".../48 G-1/12 .../4~203");  // drops into the groove
  w.Effect(0, LOW, 0xF, 0x06);
  return p;
}

ComposerPattern Groove() {
  ComposerPattern p;
  PatternWriter w(p);
  w.Drums(DRUMS, std::string(GROOVE_CRASH) + GROOVE + GROOVE + FILL_SHORT);
  w.Track(LOW, BASS, BassAmFCG());
  w.Track(MELODY, CHORD, StabsAmFCG());
  w.Track(HARMONY, PAD, "A-1/16!C14 F-1/16!C14 C-2/16!C14 G-1/16!C14");
  return p;
}

ComposerPattern ThemeA(const char* melody, const char* lastBar, const char* secondBar) {
  ComposerPattern p;
  PatternWriter w(p);
  w.Drums(DRUMS, std::string(GROOVE_CRASH) + secondBar + GROOVE + lastBar);
  w.Track(LOW, BASS, BassAmFCG());
  w.Track(MELODY, LEAD, melody);
  w.Track(HARMONY, CHORD, StabsAmFCG());
  return p;
}

ComposerPattern Breakdown() {
  ComposerPattern p;
  PatternWriter w(p);
  w.Drums(DRUMS, std::string("X...............") + "....h.......h..." + "....h.......h.h." + "h.h.h.h.h.hhHhHH");
  w.Track(LOW, BASS, "A-1/16 F-1/16 C-1/16 G-1/12 .../4~204");
  w.Track(MELODY, LEAD, ECHOES);
  w.Track(HARMONY, PAD, PadSwell("A-1") + PadSwell("F-1") + PadSwell("C-2") + PadSwell("G-1"));
  return p;
}

// 32 rows of snare roll and a rising pad; the last row jumps over the next
// order position.
ComposerPattern Riser(int jumpTarget) {
  ComposerPattern p;
  PatternWriter w(p);
  w.Drums(DRUMS, "K...S...K...S.S.");
  w.Track(DRUMS, SNARE,
          ".../16 C-3/2!C10 C-3/2!C18 C-3/2!C20 C-3/2!C28 "
          "C-3!C28 C-3!C2C C-3!C30 C-3!C34 C-3!C38 C-3!C3C C-3!C40 C-3!C40");
  w.Track(LOW, BASS, BassEighths("A-1", "A-2") + BassEighths("A-1", "A-2"));
  w.Track(MELODY, CHORD, ChordStabs("A-1", "37") + "A-1/5~037 off/1 A-1/5~037 off/1 A-1/3~037 ...");
  w.Track(HARMONY, PAD, "A-1/32~101");
  w.Effect(31, MELODY, 0xB, static_cast<std::uint8_t>(jumpTarget));
  return p;
}

ComposerPattern ThemeB(const char* melody, const std::string& bass, const std::string& chords, const char* lastBar) {
  ComposerPattern p;
  PatternWriter w(p);
  w.Drums(DRUMS, std::string(GROOVE_B) + GROOVE_B + GROOVE_B + lastBar);
  w.Track(LOW, BASS, bass);
  w.Track(MELODY, LEAD, melody);
  w.Track(HARMONY, CHORD, chords);
  return p;
}

// F and G, then the last A minor chord fading out while the song slows down;
// a pattern break after row 47 ends the song.
ComposerPattern Outro() {
  ComposerPattern p;
  PatternWriter w(p);
  w.Drums(DRUMS, std::string(GROOVE_CRASH) + "K.h.S.h.K.h.S.SS" + "X...............");
  w.Track(LOW, BASS, BassPulse("F-1", "F-2") + BassPulse("G-1", "G-2") + "A-1/4 .../10~A01 off/2");
  w.Track(MELODY, LEAD, "A-2/4 C-3/4 F-3/4 E-3/4 D-3/4 B-2/4 D-3/4 E-3/4 A-2/4~0C0 .../10~A01 off/2");
  w.Track(HARMONY, CHORD, ChordStabs("F-1", "47") + ChordStabs("G-1", "47") + "A-1:" + std::to_string(PAD) + "/1!C40 .../13~A01 off/2");
  w.Effect(16, DRUMS, 0xF, 0x07);
  w.Effect(24, DRUMS, 0xF, 0x08);
  w.Effect(32, DRUMS, 0xF, 0x0A);
  w.Effect(40, DRUMS, 0xF, 0x0C);
  w.Effect(47, DRUMS, 0xD, 0x00);
  return p;
}

ModuleSpec DemoSong() {
  ModuleSpec song;
  song.title = "tonvala demo";
  song.samples = Instruments();
  song.tempoByte = 125;  // speed 6 from the first row on
  const std::string bassB1 = BassEighths("F-1", "F-2") + BassEighths("G-1", "G-2") + BassEighths("A-1", "A-2") +
                             BassEighths("A-1", "A-2");
  const std::string bassB2 = BassEighths("D-1", "D-2") + BassEighths("E-1", "E-2") + BassEighths("F-1", "F-2") +
                             BassEighths("G-1", "G-2");
  const std::string chordsB1 = ChordHold("F-1", "47") + ChordHold("G-1", "47") + ChordHold("A-1", "37") + ChordStabs("A-1", "37");
  const std::string chordsB2 = ChordHold("D-1", "37") + ChordHold("E-1", "37") + ChordHold("F-1", "47") + ChordStabs("G-1", "47");
  song.patterns = {
      Intro(),                                              // 0
      Groove(),                                             // 1
      ThemeA(THEME_A1, FILL_SHORT, GROOVE),                 // 2
      ThemeA(THEME_A2, FILL_LONG, "K.h.S.hKK.h.S.hh"),     // 3
      Breakdown(),                                          // 4
      Riser(7),                                             // 5: jumps from order 5 to order 7
      ThemeB(THEME_B1, bassB1, chordsB1, GROOVE_B),         // 6
      ThemeB(THEME_B2, bassB2, chordsB2, FILL_LONG),        // 7
      ThemeA(THEME_A3, FILL_SHORT, "K.h.S.hKK.h.S.hh"),    // 8
      Outro(),                                              // 9
  };
  // Order 6 repeats the groove but is never reached: the riser jumps over it.
  const std::vector<std::uint8_t> orders = {0, 1, 2, 3, 4, 5, 1, 6, 7, 2, 8, 9};
  std::copy(orders.begin(), orders.end(), song.orders.begin());
  song.songLength = static_cast<std::uint8_t>(orders.size());
  return song;
}

// ---------------------------------------------------------------- summary

// Walks the song as the player does (B, D and F; five sub-ticks per row, a row
// of speed s lasting s/50 s) and tells how long one pass takes.
void PrintLength(const ModuleSpec& song) {
  int speed = song.tempoByte < 20 ? 6 : song.tempoByte / 20;
  int rows = 0;
  double seconds = 0;
  int order = 0;
  while (order < song.songLength) {
    const ComposerPattern& pattern = song.patterns[song.orders[static_cast<std::size_t>(order)]];
    int next = order + 1;
    for (int row = 0; row < 64; ++row) {
      bool endPattern = false;
      for (const Cell& cell : pattern.rows[static_cast<std::size_t>(row)]) {
        if (cell.effect == 0xF && cell.param != 0) speed = cell.param & 0x1F;
        if (cell.effect == 0xD) endPattern = true;
        if (cell.effect == 0xB) {
          endPattern = cell.param < song.songLength;
          if (endPattern) next = cell.param;
        }
      }
      ++rows;
      seconds += speed / 50.0;
      if (endPattern) break;
    }
    order = next;
  }
  std::printf("%d rows, %.1f seconds\n", rows, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.mod\n", argv[0]);
    return 2;
  }
  try {
    const ModuleSpec song = DemoSong();
    composer::WriteModuleFile(argv[1], composer::ComposeModule(song));
    std::printf("%s: ", argv[1]);
    PrintLength(song);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_module: %s\n", e.what());
    return 1;
  }
  return 0;
}
