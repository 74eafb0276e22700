// Program-wide state of the main flow and its exit path.
#pragma once
#include <cstdint>

constexpr std::uint8_t FLAG_SET = 0xFF;
constexpr std::uint8_t FLAG_CLEAR = 0x00;
constexpr std::uint8_t EXIT_CODE_ESC = 128;
constexpr int OPTION_COUNT = 8;
constexpr int MODULE_NAME_SIZE = 128;

struct ProgramRecord {
  std::uint16_t PspSegment;
  // The program's data segment, for code that runs with another DS loaded.
  std::uint16_t DataSegment;
  std::uint8_t OptionChars[OPTION_COUNT];
  char ModuleFileName[MODULE_NAME_SIZE];
  std::uint16_t ModuleHandle;
  std::uint8_t CardInUse;
  std::uint8_t DesqviewPresent;
  // Written by the keyboard interrupt and the replay with single byte stores.
  std::uint8_t StopRequested;
  std::uint8_t ExitCode;
};
constexpr ProgramRecord PROGRAM_START = {
    .PspSegment = 0,
    .DataSegment = 0,
    .OptionChars = {},
    .ModuleFileName = {},
    .ModuleHandle = 0,
    .CardInUse = FLAG_CLEAR,
    .DesqviewPresent = FLAG_CLEAR,
    .StopRequested = FLAG_CLEAR,
    .ExitCode = 0,
};
extern ProgramRecord Program;

// Option positions 1..8 of the command tail; each reader tests its own.
inline bool OptionOn(int position) { return Program.OptionChars[position - 1] == '1'; }
inline bool ChannelScopesOption() { return OptionOn(2); }
inline bool OutputScopeOption() { return OptionOn(3); }
inline bool AnalyserOption() { return OptionOn(4); }
inline bool GraphicScreenOption() { return OptionOn(5); }

void DetectDesqview();
void ParseCommandTail();
void ProgramEntry();
[[noreturn]] void ExitProgram();
[[noreturn]] void FatalExit(const std::uint8_t* message);
