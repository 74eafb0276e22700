// Keys typed into a live run at virtual times, so that a fresh machine can be
// given the same keys at the same moments and follow the same course. A key
// is typed when the machine starts to idle at `now`, and the machine then
// takes it before its time moves on: that moment is all there is to repeat.
#pragma once
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/types.h"

namespace host {

struct TypedKey {
  platform::Tick at;
  std::string name;
  // The keys typed at one idle share a number; the machine may idle at the
  // same moment again (after taking them) and be typed more then.
  unsigned batch = 0;
};

class KeyReplay {
 public:
  KeyReplay() = default;
  explicit KeyReplay(std::vector<TypedKey> keys) : keys_(std::move(keys)) {}
  // How far the machine may idle: never past the next key's moment.
  platform::Tick Limit(platform::Tick target) const;
  // Types the next batch of keys, when it is due by `now`; true when there
  // was one (the caller then lets the machine take it before time moves on).
  bool TypeDue(platform::Tick now, platform::KeyboardController* keyboard);
  bool Done() const { return next_ >= keys_.size(); }

 private:
  std::vector<TypedKey> keys_;
  std::size_t next_ = 0;
};

}  // namespace host
