// Writes a handful of small modules that reach the player's corners (both
// layouts, loops, every effect, jumps and breaks, odd headers) as seeds for
// the fuzzer: make_fuzz_seeds DIRECTORY
#include <cstdio>
#include <string>

#include "composer/mod_composer.h"

using composer::Cell;
using composer::ComposerSample;
using composer::ModuleSpec;

namespace {

ComposerSample Wave(int length, int loopWords, std::uint8_t volume) {
  ComposerSample s;
  s.name = "wave";
  s.volume = volume;
  // Climbs by 37 and wraps into the signed byte range, a rough sawtooth: -128, -91, up to 94 at i
  // = 6, then -125. Length 0 leaves the data empty.
  for (int i = 0; i < length; ++i) s.data.push_back(static_cast<std::int8_t>((i * 37) % 256 - 128));
  s.repeatLengthWords = static_cast<std::uint16_t>(loopWords);
  return s;
}

ModuleSpec EffectsSong(bool thirtyOne) {
  ModuleSpec song;
  song.title = "seed";
  song.thirtyOneSamples = thirtyOne;
  song.samples = {Wave(64, 16, 64), Wave(40, 1, 50), Wave(8, 2, 64), Wave(0, 1, 64)};
  song.songLength = 3;
  song.orders[0] = 0;
  song.orders[1] = 1;
  song.orders[2] = 0;
  song.patterns.resize(2);
  const std::uint8_t effects[] = {0x0, 0x1, 0x2, 0xA, 0xB, 0xC, 0xD, 0xF, 0x3, 0xE};
  for (int row = 0; row < 64; ++row) {
    for (int ch = 0; ch < 4; ++ch) {
      Cell& c = song.patterns[0].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)];
      // Runs 0 to 4. The effect index uses the same sum modulo 10, so each effect keeps one sample
      // number: 0xB, at index 4, comes with 4, the empty wave.
      c.sample = static_cast<std::uint8_t>((row + ch) % 5);
      // Every third row carries a period, kept within 113 to 856; the rest hold 0.
      c.period = static_cast<std::uint16_t>(row % 3 == 0 ? 113 + (row * 29 + ch * 7) % 744 : 0);
      c.effect = effects[(row + ch) % 10];
      // Wraps past 255: row 24, channel 0 gives 264, stored as 8.
      c.param = static_cast<std::uint8_t>(row * 11 + ch);
    }
  }
  // A position jump and a pattern break share row 10, in channels 2 and 0.
  song.patterns[1].rows[10][2] = Cell{1, 428, 0xB, 0};
  song.patterns[1].rows[10][0] = Cell{2, 214, 0xD, 0};
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  composer::WriteModuleFile(dir + "/effects31.mod", composer::ComposeModule(EffectsSong(true)));
  composer::WriteModuleFile(dir + "/effects15.mod", composer::ComposeModule(EffectsSong(false)));
  ModuleSpec odd = EffectsSong(true);
  odd.samples[0].repeatLengthWords = 200;  // a loop longer than the sample
  // 36864 words, against 40 bytes of data.
  odd.samples[1].lengthWordsOverride = 0x9000;
  odd.tempoByte = 3;
  // Sample 31 lies past the four filled ones, and period 50 is below the 113 minimum used above.
  odd.patterns[0].rows[0][0] = Cell{31, 50, 0xF, 0x20};
  composer::WriteModuleFile(dir + "/odd.mod", composer::ComposeModule(odd));
  ModuleSpec empty;
  empty.songLength = 0;
  composer::WriteModuleFile(dir + "/empty.mod", composer::ComposeModule(empty));
  return 0;
}
