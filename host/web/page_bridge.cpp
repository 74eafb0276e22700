#include "host/web/page_bridge.h"

#include <emscripten.h>

// Each call goes to the page's `Module.tonvalaPage`, which page.js sets up
// before the first run.
EM_JS(double, tv_page_seconds, (), { return Module.tonvalaPage.seconds(); });
EM_JS(int, tv_page_paused, (), { return Module.tonvalaPage.paused() ? 1 : 0; });
EM_JS(int, tv_page_next_key, (char* buffer, int size), {
  const key = Module.tonvalaPage.nextKey();
  if (!key) return 0;
  stringToUTF8(key, buffer, size);
  return 1;
});
EM_JS(int, tv_page_wants_stop, (), { return Module.tonvalaPage.wantsStop() ? 1 : 0; });
// The page takes the bytes before the call returns.
EM_JS(void, tv_page_play, (const std::uint8_t* bytes, std::size_t size, int channels, double rate, double firstFrame), {
  Module.tonvalaPage.play(HEAPU8.subarray(bytes, bytes + size), channels, rate, firstFrame);
});
// The page draws straight from the machine's memory: no copy of the picture.
EM_JS(void, tv_page_show_screen, (const std::uint8_t* rgba, int width, int height, const std::int32_t* rects, int count), {
  Module.tonvalaPage.showScreen(HEAPU8.buffer, rgba, width, height, HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count));
});
EM_JS(int, tv_page_screen_holds, (const std::uint8_t* rgba, int width, int height), {
  return Module.tonvalaPage.screenHolds(HEAPU8.buffer, rgba, width, height);
});
EM_JS(void, tv_page_status, (double seconds, int orderIndex), { Module.tonvalaPage.status(seconds, orderIndex); });
// The run sleeps until the page's promise settles; a negative time waits
// for the page alone.
EM_ASYNC_JS(void, tv_page_wait, (int ms), { await Module.tonvalaPage.wait(ms); });

namespace host::web {

double PageSeconds() { return tv_page_seconds(); }

bool PagePaused() { return tv_page_paused() != 0; }

bool PageNextKey(std::string& key) {
  char buffer[16];
  if (!tv_page_next_key(buffer, sizeof buffer)) return false;
  key = buffer;
  return true;
}

bool PageWantsStop() { return tv_page_wants_stop() != 0; }

void PagePlay(const std::uint8_t* bytes, std::size_t size, int channels, double framesPerSecond,
              std::uint64_t firstFrame) {
  tv_page_play(bytes, size, channels, framesPerSecond, static_cast<double>(firstFrame));
}

void PageShowScreen(const std::uint8_t* rgba, int width, int height, const ScreenRect* rects, int count) {
  tv_page_show_screen(rgba, width, height, reinterpret_cast<const std::int32_t*>(rects), count);
}

PageScreen PageScreenHolds(const std::uint8_t* rgba, int width, int height) {
  switch (tv_page_screen_holds(rgba, width, height)) {
    case 0: return PageScreen::HIDDEN;
    case 2: return PageScreen::THIS;
    default: return PageScreen::OTHER;
  }
}

void PageStatus(double seconds, int orderIndex) { tv_page_status(seconds, orderIndex); }

double PageNowMs() { return emscripten_get_now(); }

// emscripten_sleep suspends the C++ stack and resumes it later, which needs a build with Asyncify
// or a like mechanism; even 0 ms lets page events run.
void PageYield(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }

void PageWait(int ms) { tv_page_wait(ms); }

void PageWaitForUser() { tv_page_wait(-1); }

}  // namespace host::web
