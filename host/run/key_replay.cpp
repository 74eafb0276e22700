/*
 * Steps one cursor through the timed keys and examines just the entry under it, so the list must
 * already be in time order.
 */
#include "host/run/key_replay.h"

#include <algorithm>

namespace host {

platform::Tick KeyReplay::Limit(platform::Tick target) const {
  return Done() ? target : std::min(target, keys_[next_].at);
}

bool KeyReplay::TypeDue(platform::Tick now, platform::KeyboardController* keyboard) {
  if (Done() || keys_[next_].at > now) return false;
  const unsigned batch = keys_[next_].batch;
  // A null keyboard still uses up the batch.
  for (; !Done() && keys_[next_].at <= now && keys_[next_].batch == batch; ++next_) {
    if (keyboard) keyboard->TypeKey(keys_[next_].name);
  }
  return true;
}

}  // namespace host
