#include "display/output_scope.h"

#include "app/build_config.h"
#include "display/vga_registers.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t GROUPS_PER_WINDOW = OUTPUT_SCOPE_DOTS / 8;
constexpr std::uint16_t FRAME_STEP = 2 * SCOPE_FRAME_DISTANCE;  // bytes between used frames

constexpr ScopeRowTable BuildOutputScopeRows() {
  ScopeRowTable t{};
  for (int i = 0; i < SCOPE_ROW_ENTRIES; ++i)
    t.row[i] = static_cast<std::uint16_t>((OUTPUT_SCOPE_TOP + i * 21 / 32) * SCREEN_ROW_BYTES + OUTPUT_SCOPE_LEFT / 8);
  return t;
}

}  // namespace

constinit const ScopeRowTable OutputScopeRows = BuildOutputScopeRows();
std::array<std::uint16_t, OUTPUT_SCOPE_DOTS> OutputSavedPointList = {};

// Dot k sits in column 64 + k: the 64 dots of pixel position `bit` are
// k = 8g + bit, drawn under one bit mask.
void DrawOutputScope(const std::uint8_t* half) {
  SetEraseState();
  EraseSavedPoints(OutputSavedPointList.data(), OUTPUT_SCOPE_DOTS);
  SetDrawState();
  for (int bit = 0; bit < 8; ++bit) {
    SetGraphicsRegister(GRAPHICS_BIT_MASK, static_cast<std::uint8_t>(0x80 >> bit));
    const std::uint8_t* frame = half + bit * FRAME_STEP;
    std::uint16_t* dot = OutputSavedPointList.data() + bit;
    std::uint16_t pass[GROUPS_PER_WINDOW];  // the pass's dots in drawing order
    for (std::uint16_t g = 0; g < GROUPS_PER_WINDOW; ++g) {
      const int i = ((frame[0] >> 1) + (frame[1] >> 1)) >> 1;
      *dot = static_cast<std::uint16_t>(OutputScopeRows.row[i] + g);
      pass[g] = *dot;
      frame += 8 * FRAME_STEP;
      dot += 8;
    }
    PlotDots(pass, GROUPS_PER_WINDOW);
  }
  SetEndState();
}

void ResetOutputScope() { OutputSavedPointList = {}; }
