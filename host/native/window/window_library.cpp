// tonvala-sdl.so: the window and the sound device, the program's only ties to
// SDL, handed to the program through the interfaces it holds them by.
#include "host/native/window/audio_out.h"
#include "host/native/library_entries.h"
#include "host/native/window/window.h"

namespace host {

namespace {
class WindowInLibrary final : public ScreenWindow {
 public:
  void Show(const ScreenImage& image) override { window_.Show(image); }
  std::vector<std::string> Poll() override { return window_.Poll(); }
  bool DueForRefresh() const override { return window_.DueForRefresh(); }
  void SetTitle(const std::string& title) override { window_.SetTitle(title); }
  const Window& inner() const { return window_; }

 private:
  Window window_;
};

class SoundInLibrary final : public SoundDevice {
 public:
  void Play(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override {
    audio_.Play(bytes, channels, framesPerSecond);
  }
  platform::Tick Clock() override { return audio_.Clock(); }
  void Wait(std::chrono::nanoseconds step) override { audio_.Wait(step); }
  void Pause(bool paused) override { audio_.Pause(paused); }
  void Drain() override { audio_.Drain(); }
  double Unheard() const override { return audio_.Unheard(); }
  const AudioOut& inner() const { return audio_; }

 private:
  AudioOut audio_;
};

// A device that did not open is handed back as null, with what it said.
template <class Device, class Interface>
std::unique_ptr<Interface> IfAvailable(std::string& problem) {
  auto device = std::make_unique<Device>();
  if (device->inner().available()) return device;
  problem = device->inner().problem();
  return nullptr;
}

std::unique_ptr<ScreenWindow> OpenWindow(std::string& problem) {
  return IfAvailable<WindowInLibrary, ScreenWindow>(problem);
}

std::unique_ptr<SoundDevice> OpenSound(std::string& problem) { return IfAvailable<SoundInLibrary, SoundDevice>(problem); }

constexpr SdlEntries ENTRIES{LIBRARY_INTERFACE, OpenWindow, OpenSound};
}  // namespace

}  // namespace host

TONVALA_LIBRARY_ENTRY const host::SdlEntries* TonvalaSdlEntries() { return &host::ENTRIES; }
