// The I/O port bus: devices map the ports they decode; an unmapped port reads
// FFh (a floating bus) and ignores writes. Every access can be recorded, so
// tests can check register sequences.
#pragma once
#include <array>
#include <deque>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/zeroed_table.h"

namespace platform {

// What a device does on one port: the callable kept once and called
// through a plain function pointer with its byte by value, so that a port
// access ends in a jump to the device (std::function takes its arguments by
// reference, which costs every access a stack frame).
template <typename Signature>
class PortHandler;

template <typename R, typename... A>
class PortHandler<R(A...)> {
 public:
  PortHandler() = default;
  PortHandler(std::nullptr_t) {}  // a port decoded one way only
  template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, PortHandler> && std::is_invocable_r_v<R, F&, A...>)
  PortHandler(F f)
      : callable_(std::make_shared<F>(std::move(f))), call_(&Call<F>) {}

  explicit operator bool() const { return call_ != nullptr; }
  R operator()(A... args) const { return call_(callable_.get(), args...); }

 private:
  template <typename F>
  static R Call(void* callable, A... args) {
    return (*static_cast<F*>(callable))(args...);
  }
  std::shared_ptr<void> callable_;
  R (*call_)(void*, A...) = nullptr;
};

struct PortAccess {
  std::uint16_t port;
  std::uint8_t value;
  bool write;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class Ports {
 public:
  using Reader = PortHandler<std::uint8_t()>;
  using Writer = PortHandler<void(std::uint8_t)>;

  void Map(std::uint16_t port, Reader reader, Writer writer);
  void Unmap(std::uint16_t port);
  std::uint8_t In(std::uint16_t port) {
    const Entry& entry = Find(port);
    const std::uint8_t value = entry.reader ? entry.reader() : std::uint8_t{0xFF};
    if (recording_) Record(port, value, false);
    return value;
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    if (recording_) Record(port, value, true);
    const Entry& entry = Find(port);
    if (entry.writer) entry.writer(value);
  }

  void SetRecording(bool on) { recording_ = on; }
  const std::vector<PortAccess>& log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  struct Entry {
    Reader reader;
    Writer writer;
  };
  // Every access looks its port up, so the lookup is one index: the slot of
  // each port's entry, 0 for a port nobody decodes (entry 0 stays empty).
  using Slots = std::array<std::uint16_t, 0x10000>;
  Entry& Find(std::uint16_t port) { return entries_[(*slots_)[port]]; }
  // Out of line, so that an access that records nothing saves no registers
  // for the growth of the log.
  [[gnu::noinline]] void Record(std::uint16_t port, std::uint8_t value, bool write);
  ZeroedTable<Slots> slots_;
  std::vector<Entry> entries_ = std::vector<Entry>(1);  // devices map their ports when installed
  bool recording_ = false;
  std::vector<PortAccess> log_;
};

}  // namespace platform
