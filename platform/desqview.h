// DESQview's multitasking services on interrupt 15h, present only when the
// machine is configured with it: the installation check through DOS set
// date, giving up the time slice (1000h) and critical regions (101Bh/101Ch).
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

class Desqview {
 public:
  Desqview(bool present, std::function<void()> idle) : present_(present), idle_(std::move(idle)) {}
  bool present() const { return present_; }
  // INT 15h with AX as given. Without DESQview the BIOS ignores these.
  void Call(std::uint16_t ax);

  std::uint64_t timeSliceReleases() const { return releases_; }
  std::uint64_t criticalBegins() const { return begins_; }
  std::uint64_t criticalEnds() const { return ends_; }
  int criticalDepth() const { return depth_; }
  void Restart() {
    releases_ = begins_ = ends_ = 0;
    depth_ = 0;
  }

 private:
  bool present_;
  std::function<void()> idle_;
  std::uint64_t releases_ = 0, begins_ = 0, ends_ = 0;
  int depth_ = 0;
};

}  // namespace platform
