// The whole program playing modules into WAV files, with scripted keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "composer/mod_composer.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"

namespace {

using composer::Cell;
using composer::ComposerSample;
using composer::ModuleSpec;
using testing_support::ReportValue;
using testing_support::RECORD_REPORT;
using testing_support::RECORD_WAV;
using testing_support::RecordedRun;
using testing_support::RunRecorded;

// Composes small looping songs, plays them through the real program into a WAV and a report, and
// checks length, content and counters of the result. LoopingSong builds the module, Play writes it
// and runs it with the options of the case, and FirstDifference compares two recordings byte by
// byte. Such comparisons rely on the program giving the same bytes for the same song and keys on
// every run. Limits on length leave room for a few blocks, because the card stops at a half of its
// ring and not at an exact frame.
constexpr bool SMALL = TONVALA_SMALL;
// Bytes in a half of the ring: stereo with 8 bits takes 2 bytes a frame, so 2048 frames are 4096
// bytes and 1536 frames are 3072.
constexpr std::size_t HALF = SMALL ? 2 * 1536 : 2 * 2048;

// Four channels holding looping notes, one pattern per order position.
ModuleSpec LoopingSong(int positions, std::uint8_t speed = 6) {
  ModuleSpec song;
  song.title = "looping";
  for (int s = 0; s < 4; ++s) {
    ComposerSample sample;
    sample.name = "wave" + std::to_string(s);
    // Sawtooths between -64 and 62, each rising s + 1 times as steeply as the first, so the four
    // channels do not sound alike.
    for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<std::int8_t>(((i * (s + 1)) % 64) * 2 - 64));
    // 16 words are a loop of 32 bytes; it keeps a note sounding through the 64 rows after its
    // start.
    sample.repeatLengthWords = 16;
    sample.volume = 48;
    song.samples.push_back(sample);
  }
  song.songLength = static_cast<std::uint8_t>(positions);
  song.patterns.resize(static_cast<std::size_t>(positions));
  for (int p = 0; p < positions; ++p) {
    song.orders[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(p);
    for (int c = 0; c < 4; ++c) {
      // Each position and channel gets a period of its own: position 1, channel 2 has 214 + 20 +
      // 14 = 248. With the 8 positions used at most here the highest is 375.
      song.patterns[static_cast<std::size_t>(p)].rows[0][static_cast<std::size_t>(c)] =
          Cell{static_cast<std::uint8_t>(c + 1), static_cast<std::uint16_t>(214 + 20 * p + 7 * c), 0, 0};
    }
  }
  // Effect F sets the speed. It shares the cell with the first note, so it holds from the first
  // row on; positions must be at least 1 for this pattern to exist.
  song.patterns[0].rows[0][0].effect = 0x0F;
  song.patterns[0].rows[0][0].param = speed;
  return song;
}

// Where two recordings part, or -1 when they are the same.
long FirstDifference(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  // When one recording is the beginning of the other they part where the shorter ends: "ab" and
  // "abc" give 2.
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// The options are taken by value because the switches and the module name have to be added behind
// them. "SONG" is short enough to get its ".MOD" from the program.
RecordedRun Play(const ModuleSpec& song, std::vector<std::string> options, const std::string& tag) {
  const std::string dir = testing_support::MakeTempDir(tag);
  composer::WriteModuleFile(dir + "/SONG.MOD", composer::ComposeModule(song));
  options.push_back("00000000");
  options.push_back("SONG");
  RecordedRun p = RunRecorded(TONVALA_EXE, RECORD_WAV | RECORD_REPORT, options, {.workDir = dir});
  // Only EXPECT can be used here, since a fatal assertion needs a function that returns nothing.
  // The check also covers runs that were cut short or stayed silent.
  EXPECT_TRUE(p.wav.valid);
  EXPECT_EQ(p.wav.data.size(), p.wav.dataSize);
  return p;
}

TEST(Playback, ASongPlaysToItsEndIntoAWav) {
  const RecordedRun p = Play(LoopingSong(2), {}, "end");
  EXPECT_EQ(p.run.exitCode, 0) << p.run.err;
  EXPECT_EQ(p.wav.channels, 2);
  EXPECT_EQ(p.wav.bits, 8);
  EXPECT_EQ(p.wav.rate, SMALL ? 33144u : 42614u);  // 1193180 / divisor / 2, rounded
  // Two patterns of 64 rows at speed 6: 128 x 5 sub-ticks.
  const std::size_t rowFrames = 5 * (SMALL ? 794 : 1022);
  // 128 * 5 * 1022 = 654080 frames, about 15.3 seconds; the small build has fewer frames at a
  // lower rate and comes to nearly the same time.
  const std::size_t songFrames = 128 * rowFrames;
  // The card stops as soon as the song's end is found, before it has
  // played the last block or two that were written into the ring.
  EXPECT_GE(p.wav.data.size() / 2, songFrames - HALF);
  // HALF counts bytes but is set against frames here, so it stands for two blocks and 2 * HALF for
  // four.
  EXPECT_LT(p.wav.data.size() / 2, songFrames + 2 * HALF);
  EXPECT_EQ(p.wav.data.size() % HALF, 0u) << "the card stops at a half of the ring";
  // In an unsigned 8-bit WAV 0x80 is silence, so the first block must already hold sound.
  EXPECT_NE(p.wav.data.substr(0, HALF), std::string(HALF, '\x80'));
}

TEST(Playback, KeysStopTheProgram) {
  struct Case {
    const char* keys;
    int exitCode;
  };
  // Eight positions last about 61 seconds, so a run that ends near second 1 was ended by its key.
  // The last case shows that Esc still works after a skip.
  const Case cases[] = {{"esc@1", 128}, {"enter@1", 0}, {"kp+@0.5,esc@1", 128}};
  for (const Case& c : cases) {
    const RecordedRun p = Play(LoopingSong(8), {std::string("--keys=") + c.keys}, "keys");
    EXPECT_EQ(p.run.exitCode, c.exitCode) << c.keys;
    const double seconds = p.wav.Seconds();
    EXPECT_GT(seconds, 0.95) << c.keys;
    // A block lasts about 0.05 seconds, so the limits allow for the few blocks between the key and
    // the stop.
    EXPECT_LT(seconds, 1.25) << c.keys;
  }
}

TEST(Playback, ALetterChangesNothing) {
  const RecordedRun plain = Play(LoopingSong(2), {}, "plain");
  const RecordedRun letter = Play(LoopingSong(2), {"--keys=q@1.3,x@2"}, "letter");
  EXPECT_EQ(letter.run.exitCode, 0);
  EXPECT_EQ(FirstDifference(letter.wav.data, plain.wav.data), -1);
  // Shows that both keys did arrive; otherwise the equal recordings would prove nothing.
  EXPECT_EQ(ReportValue(letter.report, "bios_keys_stored"), "2");
}

TEST(Playback, PlusOnTheLastPositionEndsTheSong) {
  const RecordedRun full = Play(LoopingSong(2), {}, "full");
  // Position 1 starts after 64 rows (about 7.7 s); "+" during it ends the song.
  const RecordedRun skipped = Play(LoopingSong(2), {"--keys=+@10"}, "plus");
  EXPECT_EQ(skipped.run.exitCode, 0);
  const double seconds = skipped.wav.Seconds();
  EXPECT_GT(seconds, 9.9);
  // The full song takes about 15.3 seconds, so an end shortly after 10 can only come from the key.
  EXPECT_LT(seconds, 10.3);
  EXPECT_LT(skipped.wav.data.size(), full.wav.data.size());
}

TEST(Playback, MinusAtTheFirstPositionRestartsItsPattern) {
  const RecordedRun p = Play(LoopingSong(1), {"--keys=-@2.02"}, "minus");
  EXPECT_EQ(p.run.exitCode, 0);
  // Every channel starts its note at row 0: after the restart a half of the
  // ring holds the song's first block again.
  const std::string first = p.wav.data.substr(0, HALF);
  bool again = false;
  // Steps by whole blocks from the second one on, because a restart fills a block from its
  // beginning just as the start did.
  for (std::size_t at = HALF; at + HALF <= p.wav.data.size(); at += HALF) {
    if (p.wav.data.compare(at, HALF, first) == 0) {
      again = true;
      // Dividing by 2 turns bytes into frames. The lower limit also catches a block that matches
      // before the key was pressed, from the loops alone.
      EXPECT_GT(static_cast<double>(at) / 2 / p.wav.rate, 2.0);
      EXPECT_LT(static_cast<double>(at) / 2 / p.wav.rate, 2.2);
      break;
    }
  }
  // Without this a recording that never repeats its first block would pass, as the checks in the
  // loop would not run.
  EXPECT_TRUE(again);
}

TEST(Playback, SongLengthZeroEndsWithoutASound) {
  ModuleSpec song = LoopingSong(1);
  // Samples and pattern stay in the module; only the number of positions to play is taken away.
  song.songLength = 0;
  const RecordedRun p = Play(song, {}, "zero");
  EXPECT_EQ(p.run.exitCode, 0);
  EXPECT_TRUE(p.wav.data.empty());
  // No interrupt at all means the card was never set going, not that it played silence.
  EXPECT_EQ(ReportValue(p.report, "pcm_card_irqs"), "0");
}

TEST(Playback, WithoutCardOrDriverTheProgramStillEndsByKey) {
  for (const char* machine : {"--no-card", "--no-driver"}) {
    const RecordedRun p = Play(LoopingSong(2), {machine, "--keys=esc@1.5"}, "nocard");
    EXPECT_EQ(p.run.exitCode, 128) << machine;
  }
  // Without a card and without keys nothing can ever end the wait.
  const RecordedRun stuck = Play(LoopingSong(2), {"--no-card"}, "stuck");
  EXPECT_EQ(stuck.run.exitCode, 124);
}

TEST(Playback, UnderDesqviewTheWaitGivesUpTimeSlices) {
  const RecordedRun dv = Play(LoopingSong(1), {"--desqview"}, "dv");
  EXPECT_EQ(dv.run.exitCode, 0);
  // How many slices are given up depends on the waiting, so only their presence is checked.
  EXPECT_GT(std::stoll(ReportValue(dv.report, "desqview_time_slices")), 0);
  EXPECT_EQ(ReportValue(dv.report, "desqview_critical_begins"), "1");
  // One begin and one end: the critical section must be closed again before the program leaves.
  EXPECT_EQ(ReportValue(dv.report, "desqview_critical_ends"), "1");
  const RecordedRun plain = Play(LoopingSong(1), {}, "nodv");
  EXPECT_EQ(ReportValue(plain.report, "desqview_time_slices"), "0");
  // Giving up time while waiting must not change a single byte of the sound.
  EXPECT_EQ(FirstDifference(dv.wav.data, plain.wav.data), -1);
}

TEST(Playback, CardsElsewhereStillPlay) {
  const RecordedRun reference = Play(LoopingSong(1), {}, "ref");
  // The second set uses DMA 5, a 16-bit channel that moves words instead of bytes.
  for (std::vector<std::string> options : {std::vector<std::string>{"--card-base=0x288", "--card-irq=2"},
                                          std::vector<std::string>{"--card-base=0x384", "--card-irq=10", "--card-dma=5"},
                                          // No model matches: the defaults (base 388h, DMA 1, IRQ 7) still reach it.
                                          std::vector<std::string>{"--card-features=0,0,0,0,0"}}) {
    const RecordedRun p = Play(LoopingSong(1), options, "elsewhere");
    EXPECT_EQ(p.run.exitCode, 0) << options[0];
    // The same frames; a word channel may stop one transfer sooner.
    const std::size_t n = std::min(p.wav.data.size(), reference.wav.data.size());
    EXPECT_EQ(FirstDifference(p.wav.data.substr(0, n), reference.wav.data.substr(0, n)), -1) << options[0];
    // The comparison above looks only at the shared length, which a nearly empty recording would
    // pass too; so less than a half of the ring may be missing.
    EXPECT_GT(n + HALF, reference.wav.data.size()) << options[0];
  }
}

}  // namespace
