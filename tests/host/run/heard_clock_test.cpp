// The heard time that paces a machine by its sound device, against a device
// that plays what is queued at wall speed, runs dry when it is not fed in
// time, and starts again once it has a little sound.
#include "host/run/heard_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr double LEAD = 0.040;
constexpr double REFILL = 0.020;
constexpr double START = 0.002;
constexpr double EPS = 1e-9;

struct Device {
  double played = 0;
  double written = 0;
  bool dry = false;

  void PlayFor(double wall) {
    if (dry && written - played >= START) dry = false;
    if (dry) return;
    played = std::min(written, played + wall);
    if (played >= written) dry = true;
  }
};

// A machine that runs to where the clock lets it on each wake, its card
// making sound all the way or none.
struct PacedRun {
  host::HeardClock clock{LEAD};
  Device device;
  double machine = 0;  // the machine's time, in heard seconds
  bool cardPlays = true;
  bool staleDry = false;  // the device's word that it started again comes a look late

  PacedRun() { Wake(0); }  // the first look, as the machine starts

  // Returns what the device holds once the machine has run.
  double Wake(double wall) {
    const bool wasDry = device.dry;
    device.PlayFor(wall);
    clock.Look(device.played, device.written, device.dry || (staleDry && wasDry), wall);
    const double to = clock.Allowed();
    if (cardPlays && to > machine) device.written += to - machine;
    machine = std::max(machine, to);
    return device.written - device.played;
  }
};

TEST(HeardClock, SteadyWakesKeepTheLeadQueuedAndFollowTheWall) {
  PacedRun run;
  for (int i = 0; i < 200; ++i) EXPECT_NEAR(run.Wake(REFILL), LEAD, EPS) << "wake " << i;
  EXPECT_NEAR(run.clock.Allowed(), 200 * REFILL + LEAD, 1e-6);
}

// A wake that comes late empties the device; once fed again it holds the
// lead, not the lead and the gap, so that keys act as soon as before.
TEST(HeardClock, AfterRunningDryTheQueueShrinksBackToTheLead) {
  struct Case {
    const char* what;
    double gap;
    bool staleDry;
  };
  const std::vector<Case> cases = {
      {"a little late", 0.030, false},
      {"far too late", 0.250, false},
      {"far too late, the restart reported late", 0.250, true},
      {"many refills late", 1.000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacedRun run;
    run.staleDry = c.staleDry;
    for (int i = 0; i < 10; ++i) run.Wake(REFILL);
    const double before = run.clock.Allowed();
    run.Wake(c.gap);
    for (int i = 0; i < 5; ++i) run.Wake(REFILL);
    for (int i = 0; i < 50; ++i) EXPECT_LE(run.Wake(REFILL), LEAD + EPS);
    EXPECT_NEAR(run.Wake(REFILL), LEAD, EPS);
    // The music goes on where it stopped: what was heard counts, the gap
    // does not, and no sound is skipped.
    EXPECT_NEAR(run.clock.Allowed() - before, 56 * REFILL + std::min(c.gap, LEAD), 1e-6);
  }
}

// A silent card queues nothing, and the machine's time goes on as on the
// wall; when it plays again the device gets no more than the lead.
TEST(HeardClock, SilenceFollowsTheWallAndSoundAfterItHoldsTheLead) {
  PacedRun run;
  for (int i = 0; i < 10; ++i) run.Wake(REFILL);
  run.cardPlays = false;
  const double before = run.clock.Allowed();
  for (int i = 0; i < 100; ++i) EXPECT_LE(run.Wake(REFILL), LEAD + EPS);
  EXPECT_NEAR(run.clock.Allowed() - before, 100 * REFILL, 1e-6);
  run.cardPlays = true;
  for (int i = 0; i < 20; ++i) EXPECT_LE(run.Wake(REFILL), LEAD + EPS) << "wake " << i;
  EXPECT_NEAR(run.Wake(REFILL), LEAD, EPS);
}

TEST(HeardClock, HeardTimeNeverGoesBackAcrossANewStream) {
  host::HeardClock clock{LEAD};
  EXPECT_NEAR(clock.Look(0.5, 0.54, false, REFILL), 0.5, EPS);
  // The new stream's queue was dropped: it counts as heard.
  clock.NewStream(0.54);
  EXPECT_GE(clock.Look(0, 0, false, REFILL), 0.5);
  EXPECT_NEAR(clock.Look(0.010, 0.030, false, REFILL), 0.55, EPS);
}

// Queued sound written over for an answer to a key counts as heard at once:
// the machine may run on by as much, the device holds the lead again, and
// the time the machine goes by never goes back.
TEST(HeardClock, DroppedSoundCountsAsHeardAndTheLeadIsRefilledAtOnce) {
  for (const double dropped : {0.0, 0.005, 0.020, LEAD - 0.002}) {
    SCOPED_TRACE(dropped);
    PacedRun run;
    for (int i = 0; i < 10; ++i) run.Wake(REFILL);
    const double before = run.clock.Allowed();
    run.device.written -= dropped;
    run.clock.Dropped(dropped);
    EXPECT_NEAR(run.Wake(0), LEAD, EPS);
    EXPECT_NEAR(run.clock.Allowed() - before, dropped, 1e-9);
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(run.Wake(REFILL), LEAD, EPS) << "wake " << i;
  }
}

// A deeper or shorter lead holds from the next look on.
TEST(HeardClock, ANewLeadHoldsFromTheNextLook) {
  PacedRun run;
  for (int i = 0; i < 10; ++i) run.Wake(REFILL);
  run.clock.SetLead(2 * LEAD);
  EXPECT_NEAR(run.Wake(REFILL), 2 * LEAD, EPS);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(run.Wake(REFILL), 2 * LEAD, EPS);
}

}  // namespace
