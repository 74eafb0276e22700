#include "platform/ports.h"

namespace platform {

void Ports::Map(std::uint16_t port, Reader reader, Writer writer) {
  map_[port] = Entry{std::move(reader), std::move(writer)};
}

void Ports::Unmap(std::uint16_t port) { map_.erase(port); }

std::uint8_t Ports::In(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  const auto it = map_.find(port);
  if (it != map_.end() && it->second.reader) value = it->second.reader();
  if (recording_) log_.push_back({port, value, false});
  return value;
}

void Ports::Out(std::uint16_t port, std::uint8_t value) {
  if (recording_) log_.push_back({port, value, true});
  const auto it = map_.find(port);
  if (it != map_.end() && it->second.writer) it->second.writer(value);
}

}  // namespace platform
