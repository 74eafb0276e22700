// Builds four-channel MOD files in memory from plain data, in the 15-sample
// layout (no signature) and the 31-sample layout (signature at offset 1080).
// The tests use it to make exactly the file they need, damaged ones included;
// the asset tools write the bundled module and the fuzzer's seeds with it, and
// the benchmarks their dense songs.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace composer {

struct ComposerSample {
  std::string name;                 // up to 22 bytes, padded with NUL (longer: cut)
  std::vector<std::int8_t> data;    // signed sample bytes as stored in the file; odd sizes are padded with one 0 byte
  std::uint8_t finetune = 0;
  std::uint8_t volume = 64;
  std::uint16_t repeatStartWords = 0;
  std::uint16_t repeatLengthWords = 1;   // 0 or 1: no loop
  std::optional<std::uint16_t> lengthWordsOverride;  // length word written to the record instead of data.size()/2 (for damaged files); the data bytes written stay `data`
  std::optional<std::array<std::uint8_t, 22>> rawName; // exact 22 name bytes (for NUL/umlaut/0x80+ tests); wins over `name`
};

struct Cell {
  std::uint8_t sample = 0;
  std::uint16_t period = 0;  // 12 bits
  std::uint8_t effect = 0;   // 4 bits
  std::uint8_t param = 0;
};

struct ComposerPattern {
  std::array<std::array<Cell, 4>, 64> rows{};  // rows[row][channel]
};

struct ModuleSpec {
  std::string title;                              // up to 20 bytes, NUL padded
  std::optional<std::array<std::uint8_t, 20>> rawTitle;
  bool thirtyOneSamples = true;
  std::vector<ComposerSample> samples;            // at most 15 or 31; missing ones are empty records
  std::uint8_t songLength = 1;
  std::uint8_t tempoByte = 120;
  std::array<std::uint8_t, 128> orders{};          // pattern numbers; entries beyond songLength still count
  std::string signature = "M.K.";                 // 4 bytes, 31-sample layout only (shorter: NUL padded, longer: cut)
  std::vector<ComposerPattern> patterns;          // pattern p = patterns[p]; patterns beyond the vector are written empty
};

// The file: exactly max(orders)+1 patterns are written (what a loader reads),
// then the sample data. Throws std::invalid_argument for more samples than the
// layout holds or for sample data too long for a 16-bit length word.
std::vector<std::uint8_t> ComposeModule(const ModuleSpec& song);

// A cell's 4 file bytes. Throws std::invalid_argument for a period above
// 0xFFF or an effect above 0xF, which the cell cannot hold.
std::array<std::uint8_t, 4> EncodeCell(const Cell& cell);

// File offset of pattern `pattern`: 600 + 1024p or 1084 + 1024p.
std::size_t PatternOffset(bool thirtyOneSamples, int pattern);

// Writes the bytes to `path`; throws std::runtime_error when that fails.
void WriteModuleFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Named periods: NotePeriod("C-2") == 428 etc. for octaves 1..3 (C-1 = 856,
// B-3 = 113); sharps as "C#2". Throws std::invalid_argument for anything else.
std::uint16_t NotePeriod(const std::string& note);

}  // namespace composer
