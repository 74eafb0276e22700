// The renderer alone in the page, as bench_l measures it natively: the
// dense song's replay and mixing into a DMA ring, without the card, the
// screen or the machine's clock, with the mixer's loops chosen by name. The
// web build makes it (build-web/bench/web_renderer.js); bench/web_render.cjs
// times it in headless Chromium beside the whole program's renders.
#include <emscripten.h>

#include "composer/dense_song.h"
#include "composer/mod_composer.h"
#include "host/face/player.h"
#include "tests/player/ring_render.h"

namespace {

constexpr char SONG_FILE[] = "DENSE.MOD";

struct DenseSong {
  ring_render::RingEnvironment env;
  bool loaded = false;
  std::uint16_t speed = 0;
  DenseSong() {
    composer::WriteModuleFile(SONG_FILE, composer::DenseModule(false));
    loaded = ring_render::LoadModuleFile(SONG_FILE);
    speed = SongPosition.speed;
  }
};

}  // namespace

extern "C" {

// The milliseconds that `blocks` blocks of the dense song take from its
// start (fewer where the song ends first) with the loops named `loops`;
// -1 where the build lacks them, -2 where the song did not load.
EMSCRIPTEN_KEEPALIVE double TonvalaRendererMs(const char* loops, int blocks) {
  static DenseSong song;
  if (!song.loaded) return -2;
  if (!host::player::UseMixerLoops(loops)) return -1;
  ring_render::RestartReplay(song.env.ring);
  SongPosition.speed = song.speed;
  const double start = emscripten_get_now();
  // The first call starts the replay; each one after it writes a block.
  ring_render::PlayToEnd(blocks + 1);
  return emscripten_get_now() - start;
}

}
