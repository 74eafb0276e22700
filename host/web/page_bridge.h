// What the web host asks of the page and tells it. The page's side of each
// call lives in page.js; the machine only reaches it from the host's Idle
// and at the end of a run, so the page never sees a half-done block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host::web {

// Seconds the page's clock has reached since the run began: what the audio
// output has played once it runs, the wall clock before; it stands still
// while the page is paused.
double PageSeconds();
// The next key the user pressed ("esc", "enter", "+", "-"), or false.
bool PageNextKey(std::string& key);
// The user loaded another module or left the page.
bool PageWantsStop();
// Frames the card played, for the page's audio output.
void PagePlay(const std::uint8_t* bytes, std::size_t size, int channels, double framesPerSecond);
// One picture of the screen: width x height pixels of R, G, B, A bytes.
void PageShowScreen(const std::uint8_t* rgba, int width, int height);
// Where the song stands: virtual seconds and the order position.
void PageStatus(double seconds, int orderIndex);
// Wall-clock milliseconds, for how often the page gets pictures.
double PageNowMs();
// Hands the page its event loop for `ms` milliseconds; the run goes on after.
void PageYield(int ms);

}  // namespace host::web
