// What the web host asks of the page and tells it. The page's side of each
// call lives in page.js; the machine only reaches it from the host's Idle
// and at the end of a run, so the page never sees a half-done block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host::web {

// A part of the screen that changed: x, y, width, height in pixels.
struct ScreenRect {
  std::int32_t x, y, width, height;
};

// Seconds the page's clock has reached since the run began: what the audio
// output has played once it runs, the wall clock before; it stands still
// while the page is paused.
double PageSeconds();
// The page holds the song (its clock stands still, nothing needs drawing).
bool PagePaused();
// The next key the user pressed ("esc", "enter", "+", "-", "right"), or false.
bool PageNextKey(std::string& key);
// The user loaded another module or left the page.
bool PageWantsStop();
// Frames the card played, for the page's audio output; `firstFrame` counts
// from the card's first frame of the song.
void PagePlay(const std::uint8_t* bytes, std::size_t size, int channels, double framesPerSecond,
              std::uint64_t firstFrame);
// What the page's canvas shows of the picture of width x height pixels of
// R, G, B, A bytes at `rgba`: nothing of this program's (the page shows no
// pictures of it now), something else (another picture, or this one at
// another size or place), or this picture as it was last handed over.
enum class PageScreen { HIDDEN, OTHER, THIS };
PageScreen PageScreenHolds(const std::uint8_t* rgba, int width, int height);
// The screen, width x height pixels of R, G, B, A bytes, of which only the
// `count` rectangles at `rects` changed since the last call.
void PageShowScreen(const std::uint8_t* rgba, int width, int height, const ScreenRect* rects, int count);
// Where the song stands: seconds of the card's sound and the order position.
void PageStatus(double seconds, int orderIndex);
// Wall-clock milliseconds, for how often the page gets pictures.
double PageNowMs();
// Hands the page its event loop for `ms` milliseconds; the run goes on after.
void PageYield(int ms);
// The same for at most `ms` milliseconds: a key, the end of a pause or the
// page's wish to stop the run brings the run back at once.
void PageWait(int ms);
// Hands the page its event loop until one of those happens: a paused page
// runs nothing of the machine's.
void PageWaitForUser();

}  // namespace host::web
