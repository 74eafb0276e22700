// The parts of a list that need no program: the loose test of a file's
// first bytes, the naming of the host's lines, and the list's last line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/run/module_guess.h"
#include "host/run/module_lines.h"
#include "host/run/playlist.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the song length stands in each layout: a 20-byte title and 30 bytes for each sample
// record, so 20 + 31 * 30 = 950 and 20 + 15 * 30 = 470.
constexpr std::size_t LENGTH_31 = 950, LENGTH_15 = 470;

// A header of either layout: title, blank sample records, a song of
// `length` positions playing pattern `pattern`.
Bytes Header(std::size_t lengthAt, std::uint8_t length, std::uint8_t pattern, std::size_t size) {
  Bytes b(size, 0);
  for (std::size_t i = 0; i < 20; ++i) b[i] = static_cast<std::uint8_t>('a' + i);
  b[lengthAt] = length;
  b[lengthAt + 1] = 127;
  // Only the entries within the song get the pattern; those after it stay 0. The size check keeps
  // a short buffer from being overrun.
  for (std::size_t i = 0; i < length && lengthAt + 2 + i < size; ++i) b[lengthAt + 2 + i] = pattern;
  return b;
}

// The bytes given are the whole file here, so their count is also passed as the file's size. An
// empty answer means the file passes as a module.
std::string Why(const Bytes& b) { return host::WhyNoModule(b, b.size()); }

TEST(ModuleGuess, PassesDamagedModulesAndLeavesOutPlainNonModules) {
  Bytes signed31 = Header(LENGTH_31, 0, 0, 1084);
  for (std::size_t i = 0; i < 4; ++i) signed31[1080 + i] = static_cast<std::uint8_t>("M.K."[i]);
  Bytes badOrderAfterSong = Header(LENGTH_31, 3, 1, 1084);
  // The song has 3 positions, so entry 10 lies after its end and its value must not matter.
  badOrderAfterSong[LENGTH_31 + 2 + 10] = 200;
  // The letter e is 101, a valid song length and a valid order entry at either offset, so only the
  // missing zero bytes give the text away.
  Bytes text(4000, 'e');
  Bytes picture(2000, 0);
  // The top bit is set in each byte, so both offsets hold lengths above 128: 218 at 470 and 250 at
  // 950.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(0x80 | (i * 7));
  struct Case {
    const char* what;
    Bytes bytes;
    std::string why;
  };
  // The sizes 600 and 599 mark the limit: the 15-sample header ends at 470 + 2 + 128 = 600.
  const std::vector<Case> cases = {
      {"31 samples without signature", Header(LENGTH_31, 4, 2, 3000), ""},
      {"15 samples", Header(LENGTH_15, 128, 0, 700), ""},
      {"cut short after the 15-sample header", Header(LENGTH_15, 1, 0, 600), ""},
      {"a signature with a song length of 0", signed31, ""},
      {"an order entry of 128 after the song", badOrderAfterSong, ""},
      {"empty", {}, "an empty file"},
      {"shorter than any header", Bytes(599, 0), "too short for a module's header"},
      {"a song length of 0", Header(LENGTH_31, 0, 0, 1084), "its header holds no song"},
      {"a song length above 128", Header(LENGTH_31, 129, 0, 1084), "its header holds no song"},
      {"an order entry of 128 within the song", Header(LENGTH_15, 2, 128, 700), "its header holds no song"},
      {"a text: song and orders in range, but no zero byte", text, "its header holds no song"},
      {"a picture", picture, "its header holds no song"},
  };
  for (const Case& c : cases) EXPECT_EQ(Why(c.bytes), c.why) << c.what;
}

// The module's name goes in after the program's name at the start of a line. A line without such a
// start gets the given program name first, a line already naming the module stays as it is, and a
// last line without a newline stays without one.
TEST(ModuleLines, EachLineNamesItsModuleOnce) {
  struct Case {
    const char* lines;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"tonvala-s: the song repeats\n", "tonvala-s: songs/A.MOD: the song repeats\n"},
      {"tonvala: cannot write w/A.wav\n", "tonvala: songs/A.MOD: cannot write w/A.wav\n"},
      {"tonvala-s: songs/A.MOD: said already\n", "tonvala-s: songs/A.MOD: said already\n"},
      {"a line of its own\n", "tonvala-s: songs/A.MOD: a line of its own\n"},
      {"tonvala: one\ntonvala-s: two\nunended", "tonvala: songs/A.MOD: one\ntonvala-s: songs/A.MOD: two\n"
                                                "tonvala-s: songs/A.MOD: unended"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(host::NamedLines(c.lines, "tonvala-s", "songs/A.MOD"), c.named) << c.lines;
}

TEST(ListSummary, CountsEachOutcomeAndTellsTheSeed) {
  using host::ModuleOutcome;
  // Five results for a list of 7: the two modules without a result count as not played, which with
  // the one NOT_PLAYED makes 3, and 2 + 1 + 1 + 3 = 7.
  const std::vector<host::ModuleResult> results = {{0, ModuleOutcome::PLAYED},
                                                   {0, ModuleOutcome::UNREADABLE},
                                                   {0, ModuleOutcome::PLAYED},
                                                   {1, ModuleOutcome::NOT_PLAYED},
                                                   {1, ModuleOutcome::WRITE_FAILED}};
  EXPECT_EQ(host::ListSummary(results, {7, 2, "rendered", 42}),
            "7 modules: 2 rendered, 1 could not be read, 1 failed to write, 3 not played; 2 files left out as no "
            "module; shuffled with --seed=42\n");
  // With a count of one the nouns turn singular. Stopped and not played are named only when there
  // are some, while the first three counts appear even at 0, and without a seed the shuffle part
  // is left out.
  EXPECT_EQ(host::ListSummary({{130, ModuleOutcome::STOPPED}}, {1, 1, "played", std::nullopt}),
            "1 module: 0 played, 0 could not be read, 0 failed to write, 1 stopped; 1 file left out as no module\n");
}

}  // namespace
