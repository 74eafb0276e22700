// The status line's song time: where the song stands in its course, moved by
// the song's own repeat and by the keys, never by how long the run has been.
#include "host/run/song_clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Three rows of 100 frames, the third repeating back to the first; 100
// frames a second.
host::SongCourse ThreeRowLoop() {
  host::SongCourse course;
  course.known = true;
  course.loops = true;
  course.passFrames = 300;
  course.frameRate = 100;
  course.rowStarts = {{0, 0, 0}, {0, 1, 100}, {0, 2, 200}};
  return course;
}

TEST(SongClock, TheSongsRepeatCountsAPassAndKeysMoveTheTime) {
  struct Step {
    int order, row;
    std::uint64_t frames;
    bool keyBefore;
    double endless, looped;  // elapsed seconds without and with --loops=3
    unsigned pass;
  };
  const Step steps[] = {
      {0, 0, 0, false, 0.0, 0.0, 1},     {0, 1, 100, false, 1.0, 1.0, 1}, {0, 2, 250, false, 2.0, 2.0, 1},
      {0, 0, 350, false, 0.0, 3.0, 2},   {0, 1, 460, false, 1.0, 4.0, 2}, {0, 2, 560, false, 2.0, 5.0, 2},
      {0, 0, 660, true, 0.0, 3.0, 2},    // a key moved the song back: no new pass
      {7, 7, 700, false, 0.4, 3.4, 2},   // a row the course never saw counts on
  };
  host::SongClock endless(ThreeRowLoop(), std::nullopt);
  host::SongClock looped(ThreeRowLoop(), 3u);
  for (const Step& s : steps) {
    for (host::SongClock* clock : {&endless, &looped}) {
      if (s.keyBefore) clock->KeyTyped();
      clock->Observe(static_cast<std::uint8_t>(s.order), static_cast<std::uint8_t>(s.row), s.frames);
    }
    EXPECT_DOUBLE_EQ(endless.Elapsed(), s.endless) << s.frames;
    EXPECT_DOUBLE_EQ(looped.Elapsed(), s.looped) << s.frames;
    EXPECT_EQ(endless.Pass(), s.pass) << s.frames;
  }
  EXPECT_DOUBLE_EQ(endless.Total(), 3.0);
  EXPECT_DOUBLE_EQ(looped.Total(), 9.0);
  // Time within a row runs on with the card's frames.
  endless.Observe(7, 7, 750);
  EXPECT_DOUBLE_EQ(endless.Elapsed(), 0.9);
}

// The last row taken up early and held a little longer than the course says
// (the card still plays what came before it) never shows a time past the
// pass's end, nor past the length.
TEST(SongClock, TheTimeStopsAtThePassesEnd) {
  host::SongClock endless(ThreeRowLoop(), std::nullopt);
  host::SongClock looped(ThreeRowLoop(), 3u);
  for (host::SongClock* clock : {&endless, &looped}) {
    clock->Observe(0, 0, 0);
    clock->Observe(0, 2, 190);
    clock->Observe(0, 2, 330);
  }
  EXPECT_DOUBLE_EQ(endless.Elapsed(), 3.0);
  EXPECT_DOUBLE_EQ(looped.Elapsed(), 3.0);
  for (host::SongClock* clock : {&endless, &looped}) clock->Observe(0, 0, 335);
  EXPECT_DOUBLE_EQ(endless.Elapsed(), 0.0);
  EXPECT_DOUBLE_EQ(looped.Elapsed(), 3.0);
  EXPECT_EQ(looped.Pass(), 2u);
}

}  // namespace
