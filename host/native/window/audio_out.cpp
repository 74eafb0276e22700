#include "host/native/window/audio_out.h"

#include <algorithm>
#include <thread>

#ifdef TONVALA_HAVE_SDL
#include <SDL.h>
#endif

#include "host/native/quiet_stderr.h"
#include "host/run/pacer.h"

namespace host {

namespace {
// How far the machine may run ahead of what the device has taken. The
// pacer hands over sound as soon as the device takes a block, so a short
// lead keeps the queue filled, and keys act soon after they are typed.
constexpr double LEAD_SECONDS = 0.02;
constexpr double DRAIN_LIMIT_SECONDS = 3.0;
constexpr int DEVICE_FRAMES = 1536;  // one block of the device: about 36 ms, enough on a busy machine
}  // namespace

#ifdef TONVALA_HAVE_SDL
namespace {
// The device plays the card's own frames: the sound server converts them,
// with no resampling buffer on this side holding sound back.
SDL_AudioDeviceID OpenDevice(int channels, int rate, std::string& problem) {
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_U8;
  want.channels = static_cast<Uint8>(channels);
  want.samples = static_cast<Uint16>(DEVICE_FRAMES);
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) problem = SDL_GetError();
  return device;
}
}  // namespace

AudioOut::AudioOut() : lastClock_(std::chrono::steady_clock::now()) {
  // Sound libraries report a missing device at length on standard error;
  // the user gets one line from us instead.
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    problem_ = SDL_GetError();
    return;
  }
  // Opened now in the usual format to learn whether there is a device; the
  // first sound opens it again in the card's format.
  device_ = OpenDevice(2, 48000, problem_);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  deviceRate_ = 48000;
}

AudioOut::~AudioOut() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void AudioOut::Reconfigure(int channels, double framesPerSecond) {
  QuietStderr quiet;
  SDL_CloseAudioDevice(device_);
  // What was still queued in the old format is dropped; it counts as heard.
  const int rate = static_cast<int>(framesPerSecond + 0.5);
  device_ = OpenDevice(channels, rate, problem_);
  streamChannels_ = channels;
  streamRate_ = framesPerSecond;
  deviceRate_ = rate;
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

void AudioOut::Play(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (!device_ || bytes.empty()) return;
  if (channels != streamChannels_ || framesPerSecond != streamRate_) Reconfigure(channels, framesPerSecond);
  if (!device_) return;
  SDL_QueueAudio(device_, bytes.data(), static_cast<Uint32>(bytes.size()));
  queuedSeconds_ += static_cast<double>(bytes.size()) / (streamChannels_ * deviceRate_);
}

double AudioOut::QueuedSeconds() const {
  return static_cast<double>(SDL_GetQueuedAudioSize(device_)) / (std::max(1, streamChannels_) * deviceRate_);
}

void AudioOut::Drain() {
  if (!device_) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(DRAIN_LIMIT_SECONDS);
  while (SDL_GetQueuedAudioSize(device_) > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void AudioOut::Pause(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}
#else
AudioOut::AudioOut() : lastClock_(std::chrono::steady_clock::now()) { problem_ = "built without SDL"; }
AudioOut::~AudioOut() = default;
void AudioOut::Reconfigure(int, double) {}
void AudioOut::Play(std::span<const std::uint8_t>, int, double) {}
double AudioOut::QueuedSeconds() const { return 0; }
void AudioOut::Drain() {}
void AudioOut::Pause(bool) {}
#endif

void AudioOut::Wait(std::chrono::nanoseconds step) { Pacer::Sleep(step); }

platform::Tick AudioOut::Clock() {
  const auto now = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(now - lastClock_).count();
  lastClock_ = now;
  const double queued = device_ ? QueuedSeconds() : 0.0;
  // While the device has nothing to play, time goes on as on the wall.
  if (queued <= 0.0) idleSeconds_ += wall;
  const double heard = std::max(0.0, queuedSeconds_ - queued) + idleSeconds_;
  return AheadOfHeard(heard, LEAD_SECONDS);
}

}  // namespace host
