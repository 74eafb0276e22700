// What the listener has heard of a sound device that plays the machine's
// sound, on the machine's time line: the device's playing position, plus
// the stretches of wall time in which it had nothing to play (the card was
// silent, or the program between two sounds), so that the machine's time
// goes on as on the wall then.
//
// A device that ran dry while the card was playing (the process came too
// late) plays on where it stopped: the gap is an interruption of the sound,
// not time the machine has to make up. Counted as idle time, it would let
// the machine run on by the gap, and what it made meanwhile would sit in
// the queue on top of the lead for the rest of the run, delaying every key
// by the gap. So the sound made and the idle time together never reach
// past where the machine was last allowed to run.
#pragma once

namespace host {

class HeardClock {
 public:
  explicit HeardClock(double leadSeconds) : lead_(leadSeconds) {}

  // One look at the device: `played` and `written` are seconds of the
  // present stream, `nothingPlays` says the device plays nothing now even
  // if sound is queued (it waits for enough to start), `wallSeconds` is the
  // time since the last look. Returns the heard time, which never goes back.
  double Look(double played, double written, bool nothingPlays, double wallSeconds);
  // Where the machine may run to after the last look: heard plus the lead.
  double Allowed() const { return heard_ + lead_; }
  // The present stream ends; what it still held counts as heard.
  void NewStream(double written);
  // Sound queued but not yet heard is dropped (it will never be): it counts
  // as heard, so that the machine may run on by as much at once.
  void Dropped(double seconds) { base_ += seconds; }
  // A longer or shorter lead from the next look on.
  void SetLead(double leadSeconds) { lead_ = leadSeconds; }

 private:
  double lead_;
  double base_ = 0;  // heard before the present stream began
  double idle_ = 0;  // wall time that passed with nothing to play
  double heard_ = 0;
};

}  // namespace host
