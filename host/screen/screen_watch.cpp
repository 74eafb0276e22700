/*
 * Compares a fresh summary of the screen with the stored one; only a difference replaces it, and
 * an empty store counts as different.
 */
#include "host/screen/screen_watch.h"

#include "platform/vga.h"

namespace host {

bool ScreenWatch::Changed(platform::Machine& machine) {
  Shown now;
  now.mode = machine.video.Mode();
  if (machine.video.IsTextMode()) {
    now.text = TextScreen::Capture(machine.video);
  } else if (const platform::Vga* vga = platform::FindVga(machine)) {
    now.vgaChange = vga->changeCount();
  }
  if (shown_ == now) return false;
  shown_ = now;
  return true;
}

}  // namespace host
