#include "host/run/key_replay.h"

#include <algorithm>

namespace host {

platform::Tick KeyReplay::Limit(platform::Tick target) const {
  return Done() ? target : std::min(target, keys_[next_].at);
}

bool KeyReplay::TypeDue(platform::Tick now, platform::KeyboardController* keyboard) {
  bool typed = false;
  for (; !Done() && keys_[next_].at <= now; ++next_) {
    if (keyboard) keyboard->TypeKey(keys_[next_].name);
    typed = true;
  }
  return typed;
}

}  // namespace host
