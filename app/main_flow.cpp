// The program's entry and its one flow of control outside interrupts: start
// up, load, start playback, then wait for a stop request. Every way out goes
// through ExitProgram.
#include "app/image_layout.h"
#include "app/install_block.h"
#include "app/keyboard.h"
#include "card/detect.h"
#include "card/dma_ring.h"
#include "card/pcm.h"
#include "app/messages.h"
#include "app/program.h"
#include "app/text_output.h"
#include "display/screen.h"
#include "mixer/tables.h"
#include "module/module.h"
#include "module/loader.h"
#include "platform/pc.h"
#include "replay/sequencer.h"

ProgramRecord Program = PROGRAM_START;

namespace {
constexpr std::uint16_t TAIL_LENGTH = 0x80;
constexpr std::uint16_t TAIL_OPTIONS = 0x82;
constexpr std::uint16_t TAIL_NAME = 0x8B;
constexpr int TAIL_NAME_MAX = 117;
constexpr int NAME_COMPLETION_SEARCH = 14;
constexpr std::uint8_t OPEN_READ = 0;
constexpr std::uint16_t DV_GIVE_UP_TIME_SLICE = 0x1000;
constexpr std::uint16_t DV_BEGIN_CRITICAL = 0x101B;
constexpr std::uint16_t DV_END_CRITICAL = 0x101C;
constexpr std::uint8_t STEREO = 1;
constexpr std::uint8_t SAMPLE_BITS = 8;
}  // namespace

void DetectDesqview() {
  Program.DesqviewPresent = FLAG_CLEAR;
  // Plain DOS rejects this date ("DESQ") with AL = FFh.
  const std::uint8_t al = dos::SetDate(0x4445, 0x53, 0x51);
  if (al != 0xFF) Program.DesqviewPresent = FLAG_SET;
}

void ParseCommandTail() {
  int n = pc::Peek(Program.PspSegment, TAIL_LENGTH);
  if (n == 0) n = 1;
  // Option characters lie at tail positions 2..9; those beyond the end of a
  // short tail count as off.
  for (int i = 0; i < OPTION_COUNT; ++i) {
    Program.OptionChars[i] =
        i + 2 <= n ? pc::Peek(Program.PspSegment, static_cast<std::uint16_t>(TAIL_OPTIONS + i)) : '0';
  }
  int length = n - 10;
  if (length < 0) length = 0;
  if (length > TAIL_NAME_MAX) length = TAIL_NAME_MAX;
  for (int i = 0; i < length; ++i) {
    Program.ModuleFileName[i] =
        static_cast<char>(pc::Peek(Program.PspSegment, static_cast<std::uint16_t>(TAIL_NAME + i)));
  }
  Program.ModuleFileName[length] = '\0';
}

static void CompleteModuleName() {
  int at = NAME_COMPLETION_SEARCH - 1;
  for (int i = 0; i < NAME_COMPLETION_SEARCH; ++i) {
    if (Program.ModuleFileName[i] == '\0') {
      at = i;
      break;
    }
  }
  const char extension[] = ".MOD";
  for (int i = 0; i < 5; ++i) Program.ModuleFileName[at + i] = extension[i];
}

static void OpenModuleFile() {
  dos::DosResult r = dos::Open(Program.ModuleFileName, OPEN_READ);
  if (r.carry) {
    CompleteModuleName();
    r = dos::Open(Program.ModuleFileName, OPEN_READ);
    if (r.carry) FatalExit(MsgReadError);
  }
  Program.ModuleHandle = r.ax;
}

static void ShrinkProgramBlock() {
  // Keep one paragraph of the picture data; the picture and its decoder go back to DOS.
  const std::uint16_t picture = ImageSegment(Program.PspSegment, IMAGE_PICTURE_PARA);
  const dos::DosResult r =
      dos::Resize(Program.PspSegment, static_cast<std::uint16_t>(picture - Program.PspSegment + 1));
  if (r.carry) FatalExit(MsgShrinkError);
}

static void WaitForStop() {
  pc::Sti();
  while (!Program.StopRequested) {
    if (Program.DesqviewPresent) {
      dv::Call(DV_GIVE_UP_TIME_SLICE);
    } else {
      pc::Idle();
    }
  }
}

// The interrupt-time routines live in the main code segment.
static void RegisterProgramRoutines() {
  const std::uint16_t code = ImageSegment(Program.PspSegment, IMAGE_MAIN_CODE_PARA);
  RegisterKeyboardRoutine(code);
  RegisterCardRoutines(code);
}

static void LoadModule() {
  LoadModuleSteps();
  if (dos::Close(Program.ModuleHandle).carry) FatalExit(MsgReadError);
}

static void SetUpCard() {
  Program.CardInUse = FLAG_SET;
  PcmInit();
  PcmSetFormat(InstalledOutputRate(), STEREO, SAMPLE_BITS);
  SetupDmaRing();
  InstallPlaybackHooks();
}

static void StartPlayback() {
  TextCursor.GlyphTransparent = FLAG_CLEAR;
  if (GraphicScreenOption()) {
    TextCursor.CursorColumn = SONG_LENGTH_TEXT_COLUMN;
    TextCursor.CursorRow = POSITION_TEXT_ROW;
    PrintHexByte(Module.SongLength);
  }
  SongPosition.orderIndex = 0;
  pc::Sti();
  if (Program.DesqviewPresent) dv::Call(DV_BEGIN_CRITICAL);
  // The first two blocks; the first one starts the card.
  ReplayStart();
  ReplayTick();
  pc::Cli();
  PcmEngine.ProgramContext = pc::Regs();
  PcmEngine.ProgramContext.ax = 0;
  PcmEngine.ProgramContext.es = 0;
  pc::Sti();
  if (Program.DesqviewPresent) dv::Call(DV_END_CRITICAL);
}

void ProgramEntry() {
  Program.PspSegment = pc::Regs().es;
  Program.DataSegment = ImageSegment(Program.PspSegment, IMAGE_DATA_PARA);
  pc::Regs().ds = Program.DataSegment;
  RegisterProgramRoutines();
  BuildMixTables();
  ParseCommandTail();
  OpenModuleFile();
  ScreenSetup();
  ShrinkProgramBlock();
  {
    // DetectCard keeps every register.
    const platform::Registers saved = pc::Regs();
    DetectCard();
    pc::Regs() = saved;
  }
  LoadModule();
  SetUpCard();
  StartPlayback();
  WaitForStop();
  ExitProgram();
}

void FatalExit(const std::uint8_t* message) {
  PrintString(message);
  ExitProgram();
}

void ExitProgram() {
  if (Program.CardInUse) {
    PcmStop();
    PcmShutdown();
    UnhookKeyboard();
    ScreenRestore();
  }
  dos::Terminate(Program.ExitCode);
}
