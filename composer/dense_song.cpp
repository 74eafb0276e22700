/*
 * Fills a ModuleSpec with four synthetic tones and four patterns, then lets ComposeModule turn it
 * into file bytes. Cell contents follow from one running index, so equal arguments give identical
 * bytes. The endless variant appends a pattern and plays it last.
 */
#include "composer/dense_song.h"

#include <cmath>
#include <numbers>

#include "composer/mod_composer.h"

namespace composer {

namespace {
// A looping tone of `period` bytes per cycle, `cycles` cycles long.
std::vector<std::int8_t> Tone(int period, int cycles, int shape) {
  std::vector<std::int8_t> data;
  for (int i = 0; i < period * cycles; ++i) {
    const double phase = static_cast<double>(i % period) / period;
    const double v = shape == 0 ? std::sin(2 * std::numbers::pi * phase) : 2 * phase - 1;
    data.push_back(static_cast<std::int8_t>(std::lround(100 * v)));
  }
  return data;
}

}  // namespace

std::vector<std::uint8_t> DenseModule(bool endless) {
  ModuleSpec song;
  song.title = "dense";
  for (int s = 0; s < 4; ++s) {
    ComposerSample sample;
    sample.data = Tone(32 + 16 * s, 120 - 20 * s, s & 1);
    sample.volume = static_cast<std::uint8_t>(64 - 8 * s);
    // The loop is the second half: 3840 bytes for s = 0 give start and length 960 words, or 60
    // whole cycles of 32 bytes, so it repeats without a jump.
    sample.repeatStartWords = static_cast<std::uint16_t>(sample.data.size() / 4);
    sample.repeatLengthWords = static_cast<std::uint16_t>(sample.data.size() / 4);
    song.samples.push_back(sample);
  }
  const char* notes[] = {"C-1", "E-1", "G-1", "C-2", "D#2", "G-2", "A#2", "C-3", "F-3", "B-3"};
  const std::uint8_t effects[][2] = {{0x0, 0x37}, {0x1, 0x02}, {0x2, 0x03}, {0xA, 0x01}, {0xA, 0x20}, {0xC, 0x30}};
  song.patterns.resize(4);
  for (int p = 0; p < 4; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 4; ++c) {
        const int k = p * 256 + r * 4 + c;
        auto& cell = song.patterns[p].rows[r][c];
        // k % 4 equals c, so a channel keeps one sample throughout a pattern.
        cell.sample = static_cast<std::uint8_t>(1 + (k + p) % 4);
        cell.period = NotePeriod(notes[(k * 7) % 10]);
        cell.effect = effects[k % 6][0];
        cell.param = effects[k % 6][1];
      }
    }
  }
  song.songLength = 16;
  for (int i = 0; i < 16; ++i) song.orders[i] = static_cast<std::uint8_t>(i % 4);
  if (endless) {
    // Pattern 3 also plays at positions 3, 7 and 11, so the jump goes into a copy; in pattern 3
    // itself it would cut the song short at position 3.
    song.patterns.push_back(song.patterns[3]);
    song.patterns[4].rows[63][3] = {0, 0, 0xB, 0};
    song.orders[15] = 4;
  }
  return ComposeModule(song);
}

}  // namespace composer
