// The module in memory, as the loader leaves it for the replay and the mixer.
#pragma once
#include <cstdint>

constexpr int MAX_SAMPLES = 31;
constexpr int SAMPLE_HEADER_SLOTS = 32;  // entry 0 is the built-in empty sample
constexpr int ORDER_TABLE_SIZE = 128;
constexpr int PATTERN_SLOTS = 128;
constexpr int PATTERN_BYTES = 1024;       // 64 rows of 4 cells of 4 bytes
constexpr int PATTERN_PARAGRAPHS = 64;
constexpr int ROWS_PER_PATTERN = 64;
constexpr int TITLE_LENGTH = 20;
constexpr int SAMPLE_NAME_LENGTH = 22;
constexpr std::uint16_t NO_SAMPLE_DATA = 0xFFFF;
constexpr std::uint16_t NO_LOOP_REPEAT_LENGTH = 2;
// Volumes of samples and channels run from 0 to this.
constexpr std::uint8_t MAX_VOLUME = 64;

#pragma pack(push, 1)
// Same positions as the file's 30-byte sample record; numbers in native order.
struct SampleHeader {
  std::uint8_t name[SAMPLE_NAME_LENGTH];  // NUL bytes kept
  std::uint16_t length;                   // bytes: twice the file's word, modulo 65536
  std::uint8_t volume;
  std::uint8_t finetune;  // not used by the player
  std::uint16_t repeatStart;   // not used by the player
  std::uint16_t repeatLength;  // bytes; 2 means no loop
};
#pragma pack(pop)
static_assert(sizeof(SampleHeader) == 30);

struct ModuleRecord {
  std::uint8_t SampleCount;
  // The title, NULs made blanks, followed by CR LF and "$" for printing.
  std::uint8_t ModuleTitle[TITLE_LENGTH + 3];
  SampleHeader SampleHeaders[SAMPLE_HEADER_SLOTS];
  // The order list: song length, tempo byte, order table.
  std::uint8_t SongLength;
  std::uint8_t TempoByte;
  std::uint8_t OrderTable[ORDER_TABLE_SIZE];
  std::uint8_t HighestPattern;
  // Paragraph addresses of the DOS blocks of each pattern (a PatternStore)
  // and of each sample's data (NO_SAMPLE_DATA where a sample has none).
  std::uint16_t PatternSegments[PATTERN_SLOTS];
  std::uint16_t SampleSegments[SAMPLE_HEADER_SLOTS];
};

extern ModuleRecord Module;

// Puts the record back to its state at program start.
void ResetModule();
