/*
 * Converts unsigned 8-bit samples to 16-bit stereo at the device's rate, queues them through SDL
 * and derives a clock from what has been heard. Play adds each queued piece to a running total of
 * seconds; Clock subtracts what the device still holds and adds the wall time spent with an empty
 * queue. Built without SDL, playing does nothing and the clock follows wall time.
 */
#include "host/native/audio_out.h"

#include <algorithm>
#include <thread>
#include <vector>

#ifdef TONVALA_HAVE_SDL
#include <SDL.h>
#endif

#include "host/native/quiet_stderr.h"
#include "host/pacer.h"

namespace host {

namespace {
constexpr double DRAIN_LIMIT_SECONDS = 3.0;
constexpr int DEVICE_BYTES_PER_FRAME = 4;  // 16-bit stereo
}  // namespace

#ifdef TONVALA_HAVE_SDL
struct AudioOut::Stream {
  SDL_AudioStream* stream = nullptr;
  ~Stream() {
    if (stream) SDL_FreeAudioStream(stream);
  }
};

AudioOut::AudioOut() : lastClock_(std::chrono::steady_clock::now()) {
  // Sound libraries report a missing device at length on standard error;
  // the user gets one line from us instead.
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    problem_ = SDL_GetError();
    return;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  // Only the rate may differ from the request; SDL converts format and channels itself, so a
  // queued frame stays 4 bytes on any hardware.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    problem_ = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  deviceRate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
}

AudioOut::~AudioOut() {
  stream_.reset();
  // A failed open has already shut the subsystem down, so it is shut down here only for an open
  // device.
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void AudioOut::Reconfigure(int channels, double framesPerSecond) {
  stream_ = std::make_unique<Stream>();
  // SDL takes whole rates, so 22222.7 becomes 22223; the exact rate is kept for Play's comparison,
  // or a fractional rate would rebuild the stream on every call.
  stream_->stream = SDL_NewAudioStream(AUDIO_U8, static_cast<Uint8>(channels),
                                       static_cast<int>(framesPerSecond + 0.5), AUDIO_S16SYS, 2, deviceRate_);
  streamChannels_ = channels;
  streamRate_ = framesPerSecond;
}

void AudioOut::Play(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (!device_ || bytes.empty()) return;
  if (!stream_ || channels != streamChannels_ || framesPerSecond != streamRate_) Reconfigure(channels, framesPerSecond);
  if (!stream_->stream) return;
  SDL_AudioStreamPut(stream_->stream, bytes.data(), static_cast<int>(bytes.size()));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream_->stream)));
  const int got = SDL_AudioStreamGet(stream_->stream, out.data(), static_cast<int>(out.size()));
  if (got > 0) {
    SDL_QueueAudio(device_, out.data(), static_cast<Uint32>(got));
    // At 48000 Hz, 19200 bytes are 4800 frames, or 0.1 seconds.
    queuedSeconds_ += static_cast<double>(got) / (DEVICE_BYTES_PER_FRAME * deviceRate_);
  }
}

double AudioOut::QueuedSeconds() const {
  return static_cast<double>(SDL_GetQueuedAudioSize(device_)) / (DEVICE_BYTES_PER_FRAME * deviceRate_);
}

void AudioOut::Drain() {
  if (!device_) return;
  // A paused device never empties its queue, so the wait has a time limit.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(DRAIN_LIMIT_SECONDS);
  while (SDL_GetQueuedAudioSize(device_) > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void AudioOut::Pause(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}
#else
struct AudioOut::Stream {};
void AudioOut::Pause(bool) {}
AudioOut::AudioOut() : lastClock_(std::chrono::steady_clock::now()) { problem_ = "built without SDL"; }
AudioOut::~AudioOut() = default;
void AudioOut::Reconfigure(int, double) {}
void AudioOut::Play(std::span<const std::uint8_t>, int, double) {}
double AudioOut::QueuedSeconds() const { return 0; }
void AudioOut::Drain() {}
#endif

platform::Tick AudioOut::Clock() {
  const auto now = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(now - lastClock_).count();
  // Moved on every call, even while sound plays, so that playing time is not later counted as
  // idle.
  lastClock_ = now;
  const double queued = device_ ? QueuedSeconds() : 0.0;
  // While the device has nothing to play, time goes on as on the wall.
  if (queued <= 0.0) idleSeconds_ += wall;
  // With 2.0 seconds queued in total, 0.5 still waiting and 0.25 idle, 1.75 seconds have passed.
  const double heard = std::max(0.0, queuedSeconds_ - queued) + idleSeconds_;
  return AheadOfHeard(heard);
}

}  // namespace host
