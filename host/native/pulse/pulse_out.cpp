#include "host/native/pulse/pulse_out.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "host/native/quiet_stderr.h"
#include "host/run/pacer.h"

namespace host {

namespace {
// What the server holds ahead of what is heard. It is all the delay the
// host adds to a key, and a stall of the process shorter than the lead less
// one refill is never heard.
constexpr double LEAD_SECONDS = 0.042;
// How much is heard between two refills: the machine wakes this often.
constexpr double REFILL_SECONDS = 0.020;
// A wake-up a little early still counts as the refill it was meant for.
constexpr double EARLY_SECONDS = 0.0015;
// The server starts (and starts again after running dry) with this much.
constexpr double START_SECONDS = 0.002;
// How old the server's last word on its position may grow.
constexpr double TIMING_SECONDS = 0.1;
constexpr double CONNECT_LIMIT_SECONDS = 2.0;
constexpr double DRAIN_LIMIT_SECONDS = 3.0;
constexpr int LOOP_SLICE_USEC = 20000;

bool ContextDone(pa_context* c) {
  const pa_context_state_t s = pa_context_get_state(c);
  return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
}

bool StreamDone(pa_stream* s) {
  const pa_stream_state_t state = pa_stream_get_state(s);
  return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

std::uint32_t Bytes(double seconds, double bytesPerSecond) {
  return static_cast<std::uint32_t>(seconds * bytesPerSecond) & ~std::uint32_t{1};
}
}  // namespace

std::unique_ptr<PulseOut> PulseOut::Connect(std::string& problem) {
  // The library reports a missing server at length on standard error.
  QuietStderr quiet;
  std::unique_ptr<PulseOut> out(new PulseOut);
  out->loop_ = pa_mainloop_new();
  out->context_ = pa_context_new(pa_mainloop_get_api(out->loop_), "Tonvala");
  // A user without a server gets SDL's sound instead, not a server of ours.
  if (!out->context_ || pa_context_connect(out->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    problem = out->context_ ? pa_strerror(pa_context_errno(out->context_)) : "no sound server";
    return nullptr;
  }
  pa_context* context = out->context_;
  out->WaitFor([context] { return ContextDone(context); }, CONNECT_LIMIT_SECONDS);
  if (pa_context_get_state(context) != PA_CONTEXT_READY) {
    problem = pa_strerror(pa_context_errno(context));
    return nullptr;
  }
  return out;
}

PulseOut::PulseOut() : heard_(LEAD_SECONDS) {}

PulseOut::~PulseOut() {
  Close();
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_mainloop_free(loop_);
}

void PulseOut::RanDry(pa_stream* /*stream*/, void* self) { static_cast<PulseOut*>(self)->dry_ = true; }

void PulseOut::StartedAgain(pa_stream* /*stream*/, void* self) { static_cast<PulseOut*>(self)->dry_ = false; }

bool PulseOut::WaitFor(const auto& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    if (pa_mainloop_prepare(loop_, LOOP_SLICE_USEC) < 0 || pa_mainloop_poll(loop_) < 0 ||
        pa_mainloop_dispatch(loop_) < 0) {
      return false;
    }
  }
  return true;
}

// One round: it sends what was written and takes what the server sent
// since the last; anything left waits for the next refill.
void PulseOut::Pump() { (void)pa_mainloop_iterate(loop_, 0, nullptr); }

// The stream plays the card's frames as they are: the server converts them.
bool PulseOut::Open(int channels, double framesPerSecond) {
  const int rate = static_cast<int>(framesPerSecond + 0.5);
  const pa_sample_spec spec{PA_SAMPLE_U8, static_cast<std::uint32_t>(rate), static_cast<std::uint8_t>(channels)};
  channels_ = channels;
  rate_ = framesPerSecond;
  bytesPerSecond_ = static_cast<double>(rate) * channels;
  if (!pa_sample_spec_valid(&spec)) return false;
  stream_ = pa_stream_new(context_, "Tonvala", &spec, nullptr);
  if (!stream_) return false;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = Bytes(LEAD_SECONDS, bytesPerSecond_);
  attr.prebuf = Bytes(START_SECONDS, bytesPerSecond_);
  attr.minreq = Bytes(REFILL_SECONDS, bytesPerSecond_);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  // The lead is the whole latency, the sink's own buffer included.
  // The position is asked for by AskPosition, not on the library's own
  // schedule.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                    (paused_ ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
  // Run dry, the server plays nothing until it has START_SECONDS again, and
  // its clock stands still: meanwhile time goes on as on the wall, so that
  // the machine makes the sound that starts it again (see HeardClock).
  pa_stream_set_underflow_callback(stream_, RanDry, this);
  pa_stream_set_started_callback(stream_, StartedAgain, this);
  pa_stream* stream = stream_;
  if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
      !WaitFor([stream] { return StreamDone(stream); }, CONNECT_LIMIT_SECONDS) ||
      pa_stream_get_state(stream) != PA_STREAM_READY) {
    Close();
    return false;
  }
  return true;
}

void PulseOut::Close() {
  if (asked_) pa_operation_unref(asked_);
  asked_ = nullptr;
  if (!stream_) return;
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  dry_ = false;
  Pump();
}

// The card hands over its sound in many small pieces; the server gets them
// at once, when the machine next waits.
void PulseOut::Play(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (bytes.empty()) return;
  if (channels != channels_ || framesPerSecond != rate_) {
    // What was still queued in the old format is dropped; it counts as heard.
    heard_.NewStream(writtenSeconds_);
    writtenSeconds_ = 0;
    pending_.clear();
    Close();
    Open(channels, framesPerSecond);
  }
  if (!stream_) return;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  writtenSeconds_ += static_cast<double>(bytes.size()) / bytesPerSecond_;
}

void PulseOut::Flush() {
  if (stream_ && !pending_.empty()) {
    (void)pa_stream_write(stream_, pending_.data(), pending_.size(), nullptr, 0, PA_SEEK_RELATIVE);
  }
  pending_.clear();
  Pump();
}

double PulseOut::Look() {
  const auto now = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(now - lastHeard_).count();
  lastHeard_ = now;
  // A stream that failed (the server went away) has played all it will; a
  // new one has played nothing until the server first tells its position.
  double played = writtenSeconds_;
  if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
    played = Played();
    AskPosition();
  }
  // Run dry, the server plays nothing until it has START_SECONDS again.
  return heard_.Look(played, writtenSeconds_, dry_ && !paused_, wall);
}

// The library's own timing updates grow sparse (over a second apart), and
// the position it interpolated between two stood still for a while with
// sound queued: the machine, paced by it, stopped and let the server run
// dry. So the position is asked for here, every TIMING_SECONDS, and moved
// on by the wall clock in between (Played); the answer comes with a later
// round, and asking less often saves the server's and our wake-ups.
void PulseOut::AskPosition() {
  if (asked_ && pa_operation_get_state(asked_) == PA_OPERATION_RUNNING) return;
  const pa_timing_info* info = pa_stream_get_timing_info(stream_);
  if (info && static_cast<double>(pa_timeval_age(&info->timestamp)) < TIMING_SECONDS * 1e6) return;
  if (asked_) pa_operation_unref(asked_);
  asked_ = pa_stream_update_timing_info(stream_, nullptr, nullptr);
}

// Where the server's last report put its playing position, moved on by the
// time since; what the sink still holds is not yet heard. Below zero while
// the sink plays out what it held before the stream's sound (an idle sink
// may hold seconds of silence when the stream begins).
double PulseOut::Reported() const {
  const pa_timing_info* info = pa_stream_get_timing_info(stream_);
  if (!info || info->read_index_corrupt) return 0;
  double played = static_cast<double>(std::max<std::int64_t>(0, info->read_index)) / bytesPerSecond_;
  // A report from before the server started (or ran dry) says it is not
  // playing; it plays as soon as it has sound, so the position moves on
  // all the same, and never past what was written. A pause stopped it.
  if (!paused_) {
    const double sinceResumed = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed_).count();
    const double age = std::min(static_cast<double>(pa_timeval_age(&info->timestamp)) / 1e6, sinceResumed);
    played += age - static_cast<double>(info->sink_usec) / 1e6;
  }
  return played;
}

double PulseOut::Played() const { return std::max(0.0, Reported()); }

// The server's position is asked once per refill; in between the clock
// stands, and the machine, caught up, sleeps.
platform::Tick PulseOut::Clock() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastLook_ >= std::chrono::duration<double>(REFILL_SECONDS - EARLY_SECONDS)) {
    lastLook_ = now;
    Look();
  }
  return AheadOfHeard(heard_.Allowed(), 0);
}

// While the sink still plays out what it held before the stream, nothing
// the machine makes is heard and the clock stands: the machine sleeps on
// until the server's next report is due instead of waking for every refill.
void PulseOut::Wait() {
  Flush();
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastLook_).count();
  double due = std::clamp(REFILL_SECONDS - since, EARLY_SECONDS, REFILL_SECONDS);
  if (stream_ && !paused_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
    due = std::max(due, std::min(-Reported(), TIMING_SECONDS));
  }
  Pacer::Sleep(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(due)));
}

void PulseOut::Pause(bool paused) {
  paused_ = paused;
  if (!paused) resumed_ = std::chrono::steady_clock::now();
  Flush();
  if (!stream_) return;
  pa_operation* op = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr);
  if (op) pa_operation_unref(op);
  Pump();
}

void PulseOut::Drain() {
  Flush();
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  pa_operation* op = pa_stream_drain(stream_, nullptr, nullptr);
  if (!op) return;
  WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, DRAIN_LIMIT_SECONDS);
  pa_operation_unref(op);
}

}  // namespace host
