// The I/O port bus: devices map the ports they decode; an unmapped port reads
// FFh (a floating bus) and ignores writes. Every access can be recorded, so
// tests can check register sequences.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace platform {

struct PortAccess {
  std::uint16_t port;
  std::uint8_t value;
  bool write;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class Ports {
 public:
  using Reader = std::function<std::uint8_t()>;
  using Writer = std::function<void(std::uint8_t)>;

  void Map(std::uint16_t port, Reader reader, Writer writer);
  void Unmap(std::uint16_t port);
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

  void SetRecording(bool on) { recording_ = on; }
  const std::vector<PortAccess>& log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  struct Entry {
    Reader reader;
    Writer writer;
  };
  std::unordered_map<std::uint16_t, Entry> map_;
  bool recording_ = false;
  std::vector<PortAccess> log_;
};

}  // namespace platform
