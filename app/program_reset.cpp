#include "app/program_reset.h"

#include <cstring>

#include "app/keyboard.h"
#include "app/program.h"
#include "app/text_output.h"
#include "card/pcm.h"
#include "display/analyser.h"
#include "display/screen.h"
#include "module/loader.h"
#include "module/module.h"
#include "replay/sequencer.h"

void ResetProgramState() {
  PspSegment = 0;
  DataSegment = 0;
  std::memset(OptionChars, 0, sizeof OptionChars);
  std::memset(ModuleFileName, 0, sizeof ModuleFileName);
  ModuleHandle = 0;
  CardInUse = FLAG_CLEAR;
  DesqviewPresent = FLAG_CLEAR;
  StopRequested = FLAG_CLEAR;
  ExitCode = 0;
  CursorColumn = 0;
  CursorRow = 0;
  TextAttribute = ATTR_LIGHT_RED;
  GlyphTransparent = FLAG_SET;
  GraphicTextPath = FLAG_CLEAR;
  SavedVideoMode = 0;
  GraphicsFont = {};
  OldKeyboardVector = {};
  std::memset(SampleNameBuffer, 0, 22);
  ResetModule();
  ResetReplayState();
  ResetCardState();
  ResetDisplayState();
}
