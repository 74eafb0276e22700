/*
 * The records held here are assigned their start constants, while the module, replay, card and
 * display state is reset through one function for each.
 */
#include "app/program_reset.h"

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
  Program = PROGRAM_START;
  TextCursor = TEXT_CURSOR_START;
  ScreenState = SCREEN_STATE_START;
  OldKeyboardVector = {};
  SampleNameBuffer = SAMPLE_NAME_BUFFER_START;
  ResetModule();
  ResetReplayState();
  ResetCardState();
  ResetDisplayState();
}
