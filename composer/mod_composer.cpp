/*
 * Serialises a ModuleSpec into one buffer that is sized up front and filled with zeros.
 * ComposeModule writes the title, sample records, order table and signature, then the patterns,
 * then the sample data. The Put helpers write at absolute offsets without a bounds check, so the
 * size computed first and the offsets used later must agree; both rest on HeaderSize. NotePeriod
 * gives callers the periods for their cells, and WriteModuleFile stores the finished bytes.
 */
#include "composer/mod_composer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace composer {

namespace {

constexpr std::size_t TITLE_SIZE = 20;
constexpr std::size_t NAME_SIZE = 22;
constexpr std::size_t RECORD_SIZE = 30;
constexpr std::size_t ORDER_COUNT = 128;
constexpr std::size_t SIGNATURE_SIZE = 4;
constexpr std::size_t PATTERN_SIZE = 1024;
constexpr std::size_t ROWS = 64;
constexpr std::size_t CHANNELS = 4;

int SampleSlots(bool thirtyOneSamples) { return thirtyOneSamples ? 31 : 15; }

// Offset of the song length byte; the tempo byte and the order table follow it.
std::size_t OrderListOffset(bool thirtyOneSamples) {
  return TITLE_SIZE + static_cast<std::size_t>(SampleSlots(thirtyOneSamples)) * RECORD_SIZE;
}

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t word) {
  out[at] = static_cast<std::uint8_t>(word >> 8);  // the format is big-endian throughout
  out[at + 1] = static_cast<std::uint8_t>(word & 0xFF);
}

// Copies `text` into `size` bytes at `at`, cut or padded with NUL.
void PutText(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text, std::size_t size) {
  const std::size_t n = std::min(text.size(), size);
  // The padding is not written here: it relies on the buffer being zero from the start.
  for (std::size_t i = 0; i < n; ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
}

// Sample bytes as written: the data with an odd size rounded up by one 0 byte.
std::size_t StoredSize(const ComposerSample& sample) { return (sample.data.size() + 1) & ~std::size_t{1}; }

std::uint16_t LengthWord(const ComposerSample& sample) {
  if (sample.lengthWordsOverride) return *sample.lengthWordsOverride;
  const std::size_t words = StoredSize(sample) / 2;
  // The limit is 65535 words, or 131070 bytes; an override returns before this check.
  if (words > 0xFFFF) throw std::invalid_argument("sample data too long for a MOD length word: " + sample.name);
  return static_cast<std::uint16_t>(words);
}

void PutSampleRecord(std::vector<std::uint8_t>& out, std::size_t at, const ComposerSample& sample) {
  if (sample.rawName) {
    std::copy(sample.rawName->begin(), sample.rawName->end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    PutText(out, at, sample.name, NAME_SIZE);
  }
  PutWord(out, at + 22, LengthWord(sample));
  out[at + 24] = sample.finetune;
  out[at + 25] = sample.volume;
  PutWord(out, at + 26, sample.repeatStartWords);
  PutWord(out, at + 28, sample.repeatLengthWords);
}

void PutPattern(std::vector<std::uint8_t>& out, std::size_t at, const ComposerPattern& pattern) {
  for (std::size_t row = 0; row < ROWS; ++row) {
    for (std::size_t channel = 0; channel < CHANNELS; ++channel) {
      const auto bytes = EncodeCell(pattern.rows[row][channel]);
      // A row is 16 bytes and a cell 4: row 2, channel 3 starts 44 bytes into the pattern.
      std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 16 * row + 4 * channel));
    }
  }
}

std::size_t HeaderSize(bool thirtyOneSamples) {
  return OrderListOffset(thirtyOneSamples) + 2 + ORDER_COUNT + (thirtyOneSamples ? SIGNATURE_SIZE : 0);
}

}  // namespace

std::vector<std::uint8_t> ComposeModule(const ModuleSpec& song) {
  const bool big = song.thirtyOneSamples;
  if (song.samples.size() > static_cast<std::size_t>(SampleSlots(big))) {
    throw std::invalid_argument("more samples than the module layout holds");
  }
  // An order table of zeros still gives one pattern, and an entry of 255 gives 256.
  const int patternCount = *std::max_element(song.orders.begin(), song.orders.end()) + 1;
  std::size_t dataSize = 0;
  for (const ComposerSample& sample : song.samples) dataSize += StoredSize(sample);
  std::vector<std::uint8_t> out(HeaderSize(big) + PATTERN_SIZE * static_cast<std::size_t>(patternCount) + dataSize, 0);

  if (song.rawTitle) {
    std::copy(song.rawTitle->begin(), song.rawTitle->end(), out.begin());
  } else {
    PutText(out, 0, song.title, TITLE_SIZE);
  }
  // Slots without a sample keep their zero bytes, so volume and repeat length are 0 there, not the
  // defaults of ComposerSample.
  for (std::size_t i = 0; i < song.samples.size(); ++i) PutSampleRecord(out, TITLE_SIZE + RECORD_SIZE * i, song.samples[i]);

  const std::size_t orderList = OrderListOffset(big);
  out[orderList] = song.songLength;
  out[orderList + 1] = song.tempoByte;
  std::copy(song.orders.begin(), song.orders.end(), out.begin() + static_cast<std::ptrdiff_t>(orderList + 2));
  if (big) PutText(out, orderList + 2 + ORDER_COUNT, song.signature, SIGNATURE_SIZE);

  // Patterns the song does not give stay all zero: empty cells.
  const int given = std::min(patternCount, static_cast<int>(song.patterns.size()));
  // Given patterns above the highest order number are dropped without an error.
  for (int p = 0; p < given; ++p) PutPattern(out, PatternOffset(big, p), song.patterns[static_cast<std::size_t>(p)]);

  std::size_t at = PatternOffset(big, patternCount);
  for (const ComposerSample& sample : song.samples) {
    for (const std::int8_t value : sample.data) out[at++] = static_cast<std::uint8_t>(value);
    // Steps over the pad byte of an odd-sized sample, which is already 0; without this the next
    // sample would start one byte too early for a length counted in words.
    at += StoredSize(sample) - sample.data.size();
  }
  return out;
}

std::array<std::uint8_t, 4> EncodeCell(const Cell& cell) {
  // Checked before packing: a larger period would spill into the upper sample bits, and a larger
  // effect into the lower ones.
  if (cell.period > 0x0FFF) throw std::invalid_argument("period does not fit the 12 bits of a cell");
  if (cell.effect > 0x0F) throw std::invalid_argument("effect does not fit the 4 bits of a cell");
  // The sample number is split over bytes 0 and 2: sample 0x12, period 0x1AC, effect 0xC and param
  // 0x40 give 11 AC 2C 40.
  return {static_cast<std::uint8_t>((cell.sample & 0xF0) | (cell.period >> 8)),
          static_cast<std::uint8_t>(cell.period & 0xFF),
          static_cast<std::uint8_t>(((cell.sample & 0x0F) << 4) | cell.effect), cell.param};
}

std::size_t PatternOffset(bool thirtyOneSamples, int pattern) {
  return HeaderSize(thirtyOneSamples) + PATTERN_SIZE * static_cast<std::size_t>(pattern);
}

void WriteModuleFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot create " + path);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a write that fails late is seen by the check that
  // follows.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::uint16_t NotePeriod(const std::string& note) {
  // Three octaves of Amiga periods, C-1 first, one semitone per entry.
  static constexpr std::array<std::uint16_t, 36> PERIODS = {
      856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
      302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  static constexpr std::string_view LETTERS = "C D EF G A B";  // semitone of each letter; blanks are sharps
  const auto bad = [&note]() { return std::invalid_argument("not a note name: \"" + note + "\""); };
  // The lookup below would find a blank at index 1 and take it for a letter, so a blank is refused
  // first.
  if (note.size() != 3 || note[0] == ' ') throw bad();
  const std::size_t letter = LETTERS.find(note[0]);
  if (letter == std::string_view::npos) throw bad();
  std::size_t semitone = letter;
  if (note[1] == '#') {
    ++semitone;
    // For B# the index is 12, past the end, so the size test must come before the character test;
    // for E# index 5 holds F.
    if (semitone >= LETTERS.size() || LETTERS[semitone] != ' ') throw bad();  // no E# or B#
  } else if (note[1] != '-') {
    throw bad();
  }
  if (note[2] < '1' || note[2] > '3') throw bad();
  // For "D#2", D is 2, the sharp makes it 3, and 12 for the second octave gives entry 15, which is
  // 360.
  return PERIODS[static_cast<std::size_t>(note[2] - '1') * 12 + semitone];
}

}  // namespace composer
