#include "platform/ports.h"

namespace platform {

void Ports::Map(std::uint16_t port, Reader reader, Writer writer) {
  std::uint16_t& slot = (*slots_)[port];
  if (slot == 0) {
    slot = static_cast<std::uint16_t>(entries_.size());
    entries_.emplace_back();
  }
  entries_[slot] = Entry{std::move(reader), std::move(writer)};
}

void Ports::Record(std::uint16_t port, std::uint8_t value, bool write) { log_.push_back({port, value, write}); }

// The entry stays allocated but empty; a later Map of the port fills it again.
void Ports::Unmap(std::uint16_t port) { entries_[(*slots_)[port]] = Entry{}; }

}  // namespace platform
