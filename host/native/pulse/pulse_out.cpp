#include "host/native/pulse/pulse_out.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <iostream>

#include "host/native/quiet_stderr.h"
#include "host/run/pacer.h"

namespace host {

struct PulseOut::Holding {
  // What the server holds ahead of what is heard: all the delay the host adds
  // to a key (unless it is answered), and a stall of the process shorter than
  // the lead less one refill is never heard.
  double lead;
  // How much is heard between two refills: the machine wakes this often.
  double refill;
  // The server asks for more once this much is free, and its sink holds the
  // lead less the refill and twice this (half of that when it adjusts): the
  // sink wakes once per what it holds, and must hold less than what is left
  // before a refill, by a margin for a late wake.
  double request;
  bool adjust;
};

namespace {
// Alone with the terminal: about three wakes a second; the sink holds 200 ms,
// 100 ms less than is left before a refill.
constexpr PulseOut::Holding DEEP{0.6, 0.3, 0.2, false};
// With the window: the sink holds 11 ms, and 11 ms are left before a refill.
constexpr PulseOut::Holding SHORT{0.042, 0.020, 0.010, true};
// An answered key is heard this soon: what the sink is about to play stays.
constexpr double ANSWER_SECONDS = 0.02;
// A wake-up a little early still counts as the refill it was meant for.
constexpr double EARLY_SECONDS = 0.0015;
// The server starts (and starts again after running dry) with this much.
constexpr double START_SECONDS = 0.002;
// How old the server's last word on its position may grow.
constexpr double TIMING_SECONDS = 0.1;
constexpr double CONNECT_LIMIT_SECONDS = 2.0;
constexpr double DRAIN_LIMIT_SECONDS = 3.0;
// How often a server that went away is looked for again.
constexpr double RETRY_SECONDS = 1.0;
constexpr int LOOP_SLICE_USEC = 20000;
constexpr int PUMP_ROUNDS = 8;

bool ContextDone(pa_context* c) {
  const pa_context_state_t s = pa_context_get_state(c);
  return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
}

bool StreamDone(pa_stream* s) {
  const pa_stream_state_t state = pa_stream_get_state(s);
  return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

std::uint32_t Bytes(double seconds, double bytesPerSecond) {
  return static_cast<std::uint32_t>(std::max(0.0, seconds) * bytesPerSecond) & ~std::uint32_t{1};
}

double SecondsSince(std::chrono::steady_clock::time_point then) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - then).count();
}

// A connection on its way to the server, in the loop's hands from now on; a
// user without a server gets SDL's sound instead, not a server of ours.
pa_context* StartConnection(pa_mainloop* loop) {
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tonvala");
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    pa_context_unref(context);
    return nullptr;
  }
  return context;
}

void EndConnection(pa_context* context) {
  if (!context) return;
  pa_context_disconnect(context);
  pa_context_unref(context);
}
}  // namespace

std::unique_ptr<PulseOut> PulseOut::Connect(std::string& problem) {
  // The library reports a missing server at length on standard error.
  QuietStderr quiet;
  std::unique_ptr<PulseOut> out(new PulseOut);
  out->loop_ = pa_mainloop_new();
  out->context_ = StartConnection(out->loop_);
  if (!out->context_) {
    problem = "no sound server";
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

PulseOut::PulseOut() : holding_(&DEEP), heard_(DEEP.lead) {}

PulseOut::~PulseOut() {
  Close();
  EndConnection(context_);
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

// It sends what was written and takes what the server sent since the last
// time, without waiting. A round that has deferred work to do (a write
// queues some) does only that and looks at no socket, so rounds go on while
// they find something: the server's replies and its going away are seen.
void PulseOut::Pump() {
  for (int round = 0; round < PUMP_ROUNDS && pa_mainloop_iterate(loop_, 0, nullptr) > 0; ++round) {
  }
}

bool PulseOut::StreamReady() const { return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY; }

// The stream plays the card's frames as they are: the server converts them.
bool PulseOut::Open() {
  const int rate = static_cast<int>(rate_ + 0.5);
  const pa_sample_spec spec{PA_SAMPLE_U8, static_cast<std::uint32_t>(rate), static_cast<std::uint8_t>(channels_)};
  bytesPerSecond_ = static_cast<double>(rate) * channels_;
  if (!pa_sample_spec_valid(&spec)) return false;
  stream_ = pa_stream_new(context_, "Tonvala", &spec, nullptr);
  if (!stream_) return false;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = Bytes(holding_->lead, bytesPerSecond_);
  attr.prebuf = Bytes(START_SECONDS, bytesPerSecond_);
  attr.minreq = Bytes(holding_->request, bytesPerSecond_);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  // Adjusting, the lead is the whole latency, the sink's own buffer included.
  // The position is asked for by AskPosition, not on the library's own
  // schedule.
  const auto flags = static_cast<pa_stream_flags_t>((holding_->adjust ? PA_STREAM_ADJUST_LATENCY : PA_STREAM_NOFLAGS) |
                                                    (paused_ ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
  // Run dry, the server plays nothing until it has START_SECONDS again, and
  // its clock stands still: meanwhile time goes on as on the wall, so that
  // the machine makes the sound that starts it again (see HeardClock).
  pa_stream_set_underflow_callback(stream_, RanDry, this);
  pa_stream_set_started_callback(stream_, StartedAgain, this);
  pa_stream* stream = stream_;
  if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
      !WaitFor([stream] { return StreamDone(stream); }, CONNECT_LIMIT_SECONDS) || !StreamReady()) {
    Close();
    return false;
  }
  return true;
}

// What was still queued counts as heard.
void PulseOut::Close() {
  heard_.NewStream(writtenSeconds_);
  writtenSeconds_ = 0;
  pending_.clear();
  seek_ = 0;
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
    // What was still queued in the old format is dropped.
    Close();
    channels_ = channels;
    rate_ = framesPerSecond;
    openFailed_ = false;
  }
  // A new format, a new server, or a new lead.
  if (!stream_ && !openFailed_ && context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
    openFailed_ = !Open();
    if (!openFailed_ && !trouble_.empty()) {
      trouble_.clear();
      std::cerr << "tonvala: the sound server answers again; playing through it\n";
    }
  }
  if (!stream_) return;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  writtenSeconds_ += static_cast<double>(bytes.size()) / bytesPerSecond_;
}

void PulseOut::Flush() {
  if (StreamReady() && !pending_.empty()) {
    (void)pa_stream_write(stream_, pending_.data(), pending_.size(), nullptr, seek_, PA_SEEK_RELATIVE);
    seek_ = 0;
  }
  pending_.clear();
  Pump();
}

// The server's death shows as a connection that failed: the machine goes on
// by the wall clock (HeardClock counts the time with nothing to play), and
// every RETRY_SECONDS a new connection is tried; Play opens its stream.
void PulseOut::WatchServer() {
  if (context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return;
  if (trouble_.empty()) {
    trouble_ = "no sound server";
    std::cerr << "tonvala: the sound server went away ("
              << (context_ ? pa_strerror(pa_context_errno(context_)) : "no connection") << "); playing on silently\n";
  }
  if (stream_) Close();
  if (SecondsSince(lastTry_) >= RETRY_SECONDS) Reconnect();
}

bool PulseOut::Reconnect() {
  QuietStderr quiet;
  lastTry_ = std::chrono::steady_clock::now();
  EndConnection(context_);
  openFailed_ = false;
  context_ = StartConnection(loop_);
  return context_ != nullptr;
}

double PulseOut::Look() {
  WatchServer();
  const auto now = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(now - lastHeard_).count();
  lastHeard_ = now;
  // A new stream has played nothing until the server first tells its
  // position.
  double played = writtenSeconds_;
  if (StreamReady()) {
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
    const double age = std::min(static_cast<double>(pa_timeval_age(&info->timestamp)) / 1e6, SecondsSince(resumed_));
    played += age - static_cast<double>(info->sink_usec) / 1e6;
  }
  return played;
}

double PulseOut::Played() const { return std::max(0.0, Reported()); }

double PulseOut::Unheard() const { return StreamReady() ? std::max(0.0, writtenSeconds_ - Played()) : 0.0; }

// The server's position is asked once per refill; in between the clock
// stands, and the machine, caught up, sleeps.
platform::Tick PulseOut::Clock() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastLook_ >= std::chrono::duration<double>(holding_->refill - EARLY_SECONDS)) {
    lastLook_ = now;
    Look();
  }
  return AheadOfHeard(heard_.Allowed(), 0);
}

// While the sink still plays out what it held before the stream, nothing
// the machine makes is heard and the clock stands: the machine sleeps on
// until the server's next report is due instead of waking for every refill.
// What the host shows may change sooner (the terminal shows what is heard,
// which moves on all the time): it wakes then, and the clock stands.
void PulseOut::Wait() {
  Flush();
  const double refill = holding_->refill;
  double due = std::clamp(refill - SecondsSince(lastLook_), EARLY_SECONDS, refill);
  if (StreamReady() && !paused_) due = std::max(due, std::min(-Reported(), TIMING_SECONDS));
  if (showBy_ != std::chrono::steady_clock::time_point::max()) due = std::min(due, std::max(0.0, -SecondsSince(showBy_)));
  showBy_ = std::chrono::steady_clock::time_point::max();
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
  if (!StreamReady()) return;
  pa_operation* op = pa_stream_drain(stream_, nullptr, nullptr);
  if (!op) return;
  WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, DRAIN_LIMIT_SECONDS);
  pa_operation_unref(op);
}

// The server lets its client write again over what it holds but has not
// played (it takes back what its sink took already): the next write goes
// ANSWER_SECONDS ahead of the listener, over what the machine made before
// the key.
void PulseOut::Answer() {
  if (!StreamReady()) return;
  const std::size_t frame = static_cast<std::size_t>(channels_);
  std::size_t bytes = Bytes(writtenSeconds_ - (Played() + ANSWER_SECONDS), bytesPerSecond_) / frame * frame;
  if (bytes == 0) return;
  const std::size_t fromPending = std::min(bytes, pending_.size());
  pending_.resize(pending_.size() - fromPending);
  seek_ -= static_cast<std::int64_t>(bytes - fromPending);
  const double seconds = static_cast<double>(bytes) / bytesPerSecond_;
  writtenSeconds_ -= seconds;
  heard_.Dropped(seconds);
  lastLook_ = std::chrono::steady_clock::now();
  Look();
}

// The deep stream is ended (what it held counts as heard) and the next
// sound opens a short one.
void PulseOut::KeepShort() {
  if (holding_ == &SHORT) return;
  holding_ = &SHORT;
  heard_.SetLead(SHORT.lead);
  Close();
}

}  // namespace host
