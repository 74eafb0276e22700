// Virtual time. It moves only when the CPU idles; devices that act at given
// times tell the clock when their next event falls and are brought up to date
// as time moves.
#pragma once
#include <vector>

#include "platform/types.h"

namespace platform {

class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  // Tick of the next moment at which the device does something visible to
  // the CPU (raises an interrupt, ends the run); NEVER when nothing is due.
  virtual Tick NextEvent() const = 0;
  // Brings the device's state up to the given tick (never beyond its next event).
  virtual void AdvanceTo(Tick now) = 0;
};

class Clock {
 public:
  Tick now() const { return now_; }
  // Time 0 again; the devices stay attached.
  void Restart() { now_ = 0; }
  void Add(TimedDevice* device) { devices_.push_back(device); }
  void Remove(TimedDevice* device);
  Tick NextEvent() const;
  // Moves time forward to `target`, which must not lie beyond NextEvent().
  void AdvanceTo(Tick target);

 private:
  Tick now_ = 0;
  std::vector<TimedDevice*> devices_;
};

inline double TicksToSeconds(Tick t) { return static_cast<double>(t) / static_cast<double>(PIT_HZ); }
inline Tick SecondsToTicks(double s) { return static_cast<Tick>(s * static_cast<double>(PIT_HZ) + 0.5); }

}  // namespace platform
