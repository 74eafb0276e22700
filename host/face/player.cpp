// The host's view of the player, answered by the player's own records.
#include "host/face/player.h"

#include <cstring>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/install_block.h"
#include "app/program.h"
#include "app/program_reset.h"
#include "mixer/output.h"
#include "mixer/vector_kernels.h"
#include "module/module.h"
#include "replay/sequencer.h"

namespace host::player {

const char* Name() { return PROGRAM_NAME; }
const char* Version() { return PROGRAM_VERSION; }
std::uint16_t BlockFrames() { return BlockSize; }
std::uint32_t DefaultOutputRate() { return DEFAULT_OUTPUT_RATE; }
// The leading :: reaches the program's global function; without it this function would call itself
// without end.
std::uint32_t InstalledOutputRate() { return ::InstalledOutputRate(); }

void Entry() { ProgramEntry(); }
void Reset() { ResetProgramState(); }
platform::ProgramImage Image() { return BuildProgramImage(); }

SongPlace Place() {
  // The last field is true only while the row has its full count of sub-ticks left.
  return {SongPosition.orderIndex, SongPosition.row, SongPosition.speed, SongPosition.rowTickLength,
          SongPosition.subTicksLeft == SUB_TICKS_PER_ROW};
}

// A stop request alone is not enough; the position must also have passed the last order: with
// SongLength 10, orderIndex 10 or more.
bool SongEnded() { return Program.StopRequested && SongPosition.orderIndex >= Module.SongLength; }

bool LoadedModule() { return Program.CardInUse == FLAG_SET; }

void WatchSubTicks(void (*probe)(), bool courseOnly) {
  SubTickProbe = probe;
  CourseOnly = courseOnly;
}

const char* MixerLoops() { return VectorFormName(CurrentVectorForm()); }

bool UseMixerLoops(const char* name) {
  for (int form = 0; form < VectorFormCount(); ++form) {
    // A matching name does not yet mean success: the answer is what UseVectorForm returns for that
    // form.
    if (std::strcmp(VectorFormName(form), name) == 0) return UseVectorForm(form);
  }
  return false;
}

std::string MixerLoopsInBuild() {
  std::string names;
  for (int form = 0; form < VectorFormCount(); ++form) names += (form ? ", " : "") + std::string(VectorFormName(form));
  return names;
}

}  // namespace host::player
