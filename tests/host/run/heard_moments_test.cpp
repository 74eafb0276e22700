// The moment shown is the last one the heard sound has reached: never one
// ahead of it, the earliest kept while the sound has reached none, and none
// of those before a key once it is answered.
#include <gtest/gtest.h>

#include "host/run/heard_moments.h"
#include "platform/clock.h"

namespace {

using platform::SecondsToTicks;

// Moments every 10 ms of the machine's time from 1 s to 1.6 s, each telling
// its time in `elapsed`.
host::HeardMoments Kept() {
  host::HeardMoments moments;
  for (int ms = 1000; ms <= 1600; ++ms) {
    const platform::Tick at = SecondsToTicks(ms / 1000.0);
    if (!moments.Due(at)) continue;
    host::Moment moment;
    moment.at = at;
    moment.elapsed = ms / 1000.0;
    moments.Keep(moment);
  }
  return moments;
}

TEST(HeardMoments, ShowTheLastMomentTheSoundHasReached) {
  struct Case {
    double heard, shown;
  };
  host::HeardMoments moments = Kept();
  // In the order a listener hears them; a moment once let go stays so.
  for (const Case& c : {Case{0.5, 1.0}, Case{1.0, 1.0}, Case{1.015, 1.01}, Case{1.3, 1.3}, Case{1.2, 1.3},
                        Case{1.6, 1.6}, Case{9.0, 1.6}}) {
    const platform::Tick heard = SecondsToTicks(c.heard);
    const host::Moment* shown = moments.At(heard);
    ASSERT_NE(shown, nullptr) << c.heard;
    // Kept 10 ms apart in whole ticks, so a little before each 10 ms step.
    EXPECT_NEAR(shown->elapsed, c.shown, 0.003) << "heard " << c.heard;
    if (c.heard >= 1.0 && c.heard >= c.shown) EXPECT_LE(shown->at, heard) << "heard " << c.heard;
  }
}

TEST(HeardMoments, AKeyLetsGoOfWhatWasKeptBeforeIt) {
  host::HeardMoments moments = Kept();
  moments.Forget();
  EXPECT_EQ(moments.At(SecondsToTicks(1.2)), nullptr);
  host::Moment after;
  after.at = SecondsToTicks(1.6);
  after.elapsed = 12.0;
  EXPECT_TRUE(moments.Due(after.at));
  moments.Keep(after);
  // The sound heard is still a little behind it: it is shown all the same.
  ASSERT_NE(moments.At(SecondsToTicks(1.58)), nullptr);
  EXPECT_DOUBLE_EQ(moments.At(SecondsToTicks(1.58))->elapsed, 12.0);
}

// The host, waiting, wakes when the screen shown next changes: the first
// moment after the one shown whose screen differs from the one before it.
TEST(HeardMoments, TellWhenTheScreenShownNextChanges) {
  host::HeardMoments moments = Kept();
  EXPECT_EQ(moments.NextNewScreen(), platform::NEVER) << "the same screen throughout";
  host::Moment changed;
  changed.at = SecondsToTicks(1.7);
  changed.text.chars[0] = 'X';
  moments.Keep(changed);
  host::Moment same = changed;
  same.at = SecondsToTicks(1.8);
  moments.Keep(same);
  host::Moment graphic = same;
  graphic.at = SecondsToTicks(1.9);
  graphic.textMode = false;
  moments.Keep(graphic);
  struct Case {
    double heard, next;  // next 0: none
  };
  for (const Case& c : {Case{1.2, 1.7}, Case{1.7, 1.9}, Case{1.85, 1.9}, Case{1.9, 0}}) {
    ASSERT_NE(moments.At(SecondsToTicks(c.heard)), nullptr);
    EXPECT_EQ(moments.NextNewScreen(), c.next > 0 ? SecondsToTicks(c.next) : platform::NEVER) << "heard " << c.heard;
  }
  moments.Forget();
  EXPECT_EQ(moments.NextNewScreen(), platform::NEVER);
}

}  // namespace
