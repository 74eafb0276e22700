// The display's two calls from the output assembly, once per block inside
// the card interrupt; each decides from its option characters what to draw.
#include "display/hooks.h"

#include "app/build_config.h"
#include "app/program.h"
#include "display/analyser.h"
#include "display/channel_scopes.h"
#include "display/output_scope.h"
#include "mixer/output.h"
#include "platform/pc.h"

namespace {
// The last sample a scope reads lies 255 distances into channel 4's buffer.
constexpr std::uint16_t LAST_BLOCK_START = BlockSize - (CHANNEL_SCOPE_DOTS - 1) * SCOPE_SAMPLE_DISTANCE - 1;
}  // namespace

void ChannelScopeHook(std::uint16_t blockStart) {
  if (!ChannelScopesOption() || blockStart > LAST_BLOCK_START) return;
  for (int c = 0; c < CHANNEL_COUNT; ++c)
    DrawChannelScope(RenderBuffers + blockStart + c * BlockSize, ChannelScopeLeft[c], SavedPointList[c].data());
}

void OutputScopeHook(std::uint16_t ringHalf) {
  const bool analyser = AnalyserOption();
  const bool scope = OutputScopeOption();
  if (!analyser && !scope) return;
  const std::uint8_t* half = pc::Span(ringHalf, 0, 2 * BlockSize);
  if (half == nullptr) return;
  if (analyser) RunOctaveAnalyser(half);
  if (scope) {
    DrawOutputScope(half);
    DrawLevelMeter(half);
  }
}
