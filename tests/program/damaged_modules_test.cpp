// Damaged and hostile modules through the real program: each line of the
// damaged-module table in the README, and every fixture the fuzzer left.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "module/effects.h"
#include "composer/mod_composer.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/run_program.h"

namespace {

using composer::Cell;
using composer::ComposerSample;
using composer::ModuleSpec;
using testing_support::ReadFile;
using testing_support::RecordedRun;

// The bare name m.mod resolves in the fresh working directory. The program's own limit of 20
// seconds lies well below the harness timeout of 60, so an endless song ends with exit code 124
// and not by the timeout.
RecordedRun PlayDamaged(const std::vector<std::uint8_t>& module, const std::string& options = "00000000") {
  const std::string dir = testing_support::MakeTempDir("damaged");
  composer::WriteModuleFile(dir + "/m.mod", module);
  return testing_support::RunRecorded(TONVALA_EXE, testing_support::RECORD_WAV | testing_support::RECORD_TEXT_DUMP,
                                      {"--time-limit=20", "--free-memory=300", options, "m.mod"},
                                      {.workDir = dir, .timeoutSeconds = 60});
}

// The ramp runs from -64 to 56 in steps of 8 and repeats every 16 bytes. `loopWords` counts 16-bit
// words and is not held to `bytes`: Tone(64, 500) asks for a 1000-byte loop in a 64-byte sample.
ComposerSample Tone(int bytes, std::uint16_t loopWords = 1) {
  ComposerSample s;
  s.name = "tone";
  for (int i = 0; i < bytes; ++i) s.data.push_back(static_cast<std::int8_t>((i % 16) * 8 - 64));
  s.repeatLengthWords = loopWords;
  return s;
}

ModuleSpec OneNote(const ComposerSample& sample, Cell cell) {
  ModuleSpec song;
  song.samples = {sample};
  song.patterns.resize(1);
  song.patterns[0].rows[0][0] = cell;
  return song;
}

// Unsigned 8-bit sound rests at 80h. Without the cast a signed char would read that byte as -128
// and never match. Empty audio counts as silent too.
bool Silent(const std::string& audio) {
  return std::all_of(audio.begin(), audio.end(), [](char c) { return static_cast<unsigned char>(c) == 0x80; });
}
bool Sounds(const std::string& audio) { return !audio.empty() && !Silent(audio); }

// `exitCode` must hold for both option strings, `check` only for the run with 00000000.
struct Case {
  const char* damage;
  std::function<std::vector<std::uint8_t>()> module;
  int exitCode;
  std::function<bool(const RecordedRun&)> check;
};

TEST(DamagedModules, EveryLineOfTheTable) {
  const std::vector<Case> cases = {
      {"file ends inside the sample data",
       [] {
         auto m = composer::ComposeModule(OneNote(Tone(4000, 8), Cell{1, 428, 0, 0}));
         // Leaves 1000 of the 4000 sample bytes, while the header still announces all of them.
         m.resize(m.size() - 3000);
         return m;
       },
       0, [](const RecordedRun& o) { return Sounds(o.wav.data); }},
      {"umlaut in sample 16's name of a signed file",
       [] {
         ModuleSpec song = OneNote(Tone(4000, 8), Cell{1, 428, 0, 0});
         song.samples.resize(16);
         // In a 31-sample file this name starts at 20 + 15 x 30 = 470, where a 15-sample file
         // keeps its song length and orders. Odd bytes here must not make the signed file pass for
         // the older layout.
         song.samples[15].rawName = std::array<std::uint8_t, 22>{'G', 0x81, 'n', 0x09};
         return composer::ComposeModule(song);
       },
       0, [](const RecordedRun& o) { return Sounds(o.wav.data) && o.dump[3].rfind("tone", 0) == 0; }},
      {"file ends inside the header",
       [] {
         auto m = composer::ComposeModule(OneNote(Tone(100), Cell{1, 428, 0, 0}));
         // Byte 300 falls inside the tenth sample record, which starts at 20 + 9 x 30 = 290, so
         // song length, orders and patterns are all gone.
         m.resize(300);
         return m;
       },
       0, [](const RecordedRun& o) { return o.dump.size() == 25 && o.dump[2].rfind("Titel:", 0) == 0; }},
      {"sample length word of 8000h or more",
       [] {
         // 8100h words are 66048 bytes: the word is negative when read as signed, and the byte
         // count no longer fits 16 bits.
         ComposerSample big = Tone(0x8100 * 2, 8);
         return composer::ComposeModule(OneNote(big, Cell{1, 428, 0, 0}));
       },
       0, [](const RecordedRun& o) { return Sounds(o.wav.data); }},
      {"sample lengths beyond free memory",
       [] {
         ModuleSpec song = OneNote(Tone(60000), Cell{1, 428, 0, 0});
         // Six samples of 60000 bytes make 360000, meant to be more than --free-memory=300 allows.
         for (int i = 0; i < 5; ++i) song.samples.push_back(Tone(60000));
         return composer::ComposeModule(song);
       },
       0,
       [](const RecordedRun& o) {
         // The message may stand on any screen line. Once it is found the recording must be empty;
         // without it the case fails.
         for (const auto& line : o.dump) {
           if (line.find("Memory allocation error") != std::string::npos) return o.wav.data.empty();
         }
         return false;
       }},
      {"order entry of 128 or more",
       [] {
         ModuleSpec song = OneNote(Tone(64, 8), Cell{1, 428, 0, 0});
         song.songLength = 2;
         auto m = composer::ComposeModule(song);
         // The orders start at 952, after the title, 31 records of 30 bytes, the length and one
         // more byte. The song length of 2 makes the player reach the damaged second entry.
         m[952 + 1] = 0xF0;
         return m;
       },
       0, [](const RecordedRun& o) { return Sounds(o.wav.data); }},
      {"sample number beyond the sample count",
       [] { return composer::ComposeModule(OneNote(Tone(64, 8), Cell{0x1F, 428, 0, 0})); }, 0,
       [](const RecordedRun& o) { return !o.wav.data.empty() && Silent(o.wav.data); }},
      {"periods out of range",
       [] {
         // 4000 fits the 12-bit period field, so the mask changes nothing. On the next rows a
         // single slide step of 255 leaves the range: 20 - 255 = -235 and 1000 + 255 = 1255.
         ModuleSpec song = OneNote(Tone(64, 8), Cell{1, 4000 & 0xFFF, 0, 0});
         song.patterns[0].rows[1][1] = Cell{1, 20, EFFECT_SLIDE_UP, 0xFF};   // slides far below 0
         song.patterns[0].rows[2][2] = Cell{1, 1000, EFFECT_SLIDE_DOWN, 0xFF};  // and above 1023
         return composer::ComposeModule(song);
       },
       0, [](const RecordedRun& o) { return Sounds(o.wav.data); }},
      {"speed value 0",
       [] {
         // 20h and E0h are nonzero bytes whose low five bits are clear. The check wants over 7
         // seconds: 64 rows of 6 ticks at 50 Hz take 7.68, with 5 ticks only 6.4.
         ModuleSpec song = OneNote(Tone(64, 8), Cell{1, 428, EFFECT_SET_SPEED, 0x20});
         song.patterns[0].rows[1][0] = Cell{0, 0, EFFECT_SET_SPEED, 0xE0};
         return composer::ComposeModule(song);
       },
       0, [](const RecordedRun& o) { return Sounds(o.wav.data) && o.wav.data.size() / 2 > (TONVALA_SMALL ? 33000u : 42000u) * 7; }},
      {"loop beyond the sample",
       [] { return composer::ComposeModule(OneNote(Tone(64, 500), Cell{1, 428, 0, 0})); }, 0,
       [](const RecordedRun& o) { return Sounds(o.wav.data); }},
      {"default volume above 64",
       [] {
         ComposerSample loud = Tone(64, 8);
         loud.volume = 200;
         return composer::ComposeModule(OneNote(loud, Cell{1, 428, 0, 0}));
       },
       0, [](const RecordedRun& o) { return !o.wav.data.empty(); }},
      {"song that jumps back for ever",
       [] {
         // The jump to position 0 stands on the first row, so only the time limit ends this run,
         // hence 124.
         ModuleSpec song = OneNote(Tone(64, 8), Cell{1, 428, 0xB, 0});
         return composer::ComposeModule(song);
       },
       124, [](const RecordedRun& o) { return Sounds(o.wav.data); }},
      {"song length above 128",
       [] {
         // Each position lasts one row: the song ends after the 128th.
         auto m = composer::ComposeModule(OneNote(Tone(64, 8), Cell{1, 428, 0xD, 0}));
         // Byte 950 is the song length. At 6 ticks a row and 50 Hz, 128 rows take 15.36 seconds,
         // below the check's 17; 200 would take 24 and hit the time limit.
         m[950] = 200;
         return m;
       },
       0, [](const RecordedRun& o) { return Sounds(o.wav.data) && o.wav.data.size() / 2 < 42000 * 17; }},
      {"not a module at all",
       [] {
         std::vector<std::uint8_t> noise(5000);
         // The fixed seed gives the same noise in every run, so a failure can be repeated. The top
         // byte is used because the low bits of such a generator repeat after short cycles.
         std::uint32_t x = 12345;
         for (auto& b : noise) {
           x = x * 1103515245 + 12345;
           b = static_cast<std::uint8_t>(x >> 24);
         }
         return noise;
       },
       0, [](const RecordedRun&) { return true; }},
  };
  for (const Case& c : cases) {
    for (const char* options : {"00000000", "01111000"}) {
      const RecordedRun o = PlayDamaged(c.module(), options);
      EXPECT_EQ(o.run.signal, 0) << c.damage;
      EXPECT_EQ(o.run.exitCode, c.exitCode) << c.damage << " " << options << " " << o.run.err;
      if (std::string(options) == "00000000") {
        EXPECT_TRUE(c.check(o)) << c.damage;
      }
    }
  }
}

TEST(DamagedModules, FuzzerFindingsStayFixed) {
  for (const std::string& file : testing_support::FuzzRegressionFiles()) {
    // The module part of the input, with the option characters of its trailer.
    const std::string bytes = ReadFile(file);
    const fuzz_input::Input in = fuzz_input::Parse({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    const RecordedRun o = PlayDamaged(std::vector<std::uint8_t>(in.module.begin(), in.module.end()), in.options);
    EXPECT_EQ(o.run.signal, 0) << file;
    // A finding may loop for ever, so being stopped by the time limit (124) is as good as a normal
    // end.
    EXPECT_TRUE(o.run.exitCode == 0 || o.run.exitCode == 124) << file << " " << o.run.exitCode;
  }
}

}  // namespace
