#include "host/native/video/video_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/outputs/output_open.h"
#include "host/outputs/video_formats.h"
#include "host/run/work_queue.h"

#ifdef TONVALA_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#endif

namespace host {

#ifdef TONVALA_HAVE_FFMPEG

namespace {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(&p);
  }
};
struct FreeFifo {
  void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, FreeWith<avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, FreeWith<av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, FreeWith<av_packet_free>>;
using ResamplerPtr = std::unique_ptr<SwrContext, FreeWith<swr_free>>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FreeFifo>;

std::string ErrorText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// Sound that never came within this much video is given up waiting for: the
// file then gets a stereo stream at a common rate, into which later sound
// is resampled, so that encoded pictures do not pile up in memory.
constexpr int AUDIO_WAIT_SECONDS = 10;
constexpr int GUESSED_RATE = 44100;
// Threads a shared encoder (H.264, VP9) spreads its work over: with more
// than four, x264's frame threads wait on each other so much that the
// file takes twice as long.
constexpr unsigned MAX_CODEC_THREADS = 4;
// Lossless pictures are encoded one per core, each on its own.
constexpr unsigned MAX_PICTURE_ENCODERS = 32;
// Packets, pictures on their way and sound waiting to be written: enough
// that every picture encoder has work while the writer waits for the
// oldest picture, which repeats and sound in between would otherwise block.
constexpr std::size_t MUX_DEPTH = 256;

unsigned Cores() { return std::max(std::thread::hardware_concurrency(), 1u); }

// The card's rate when the codec takes it, else the nearest rate above it,
// else the highest the codec has.
int CodecRate(const AVCodec* codec, int rate) {
  if (!codec->supported_samplerates) return rate;
  int above = 0;
  int below = 0;
  for (const int* r = codec->supported_samplerates; *r; ++r) {
    if (*r == rate) return rate;
    if (*r > rate && (above == 0 || *r < above)) above = *r;
    if (*r < rate) below = std::max(below, *r);
  }
  return above ? above : below;
}

bool FillsFrame(const ScreenImage& image) {
  return image.width == VideoWriter::WIDTH && image.height == VideoWriter::HEIGHT &&
         image.pixels.size() == static_cast<std::size_t>(VideoWriter::WIDTH) * VideoWriter::HEIGHT;
}

// The screen in the middle of the frame's 0x00RRGGBB pixels, on black.
void Paint(std::uint32_t* pixels, std::ptrdiff_t stride, const ScreenImage& image) {
  const int width = std::min(image.width, VideoWriter::WIDTH);
  const int height = std::min(image.height, VideoWriter::HEIGHT);
  const int left = (VideoWriter::WIDTH - width) / 2;
  const int top = (VideoWriter::HEIGHT - height) / 2;
  for (int y = 0; y < VideoWriter::HEIGHT; ++y) {
    std::uint32_t* row = pixels + y * stride;
    std::fill(row, row + VideoWriter::WIDTH, 0u);
    if (y >= top && y < top + height)
      std::copy_n(image.pixels.data() + static_cast<std::size_t>(y - top) * image.width, width, row + left);
  }
}

// GCC's cheapest vectorising leaves the conversion's loops scalar; with
// the dynamic cost model, and in AVX2 where the processor has it, they run
// in vector registers at a sixth of the instructions.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VECTORISED __attribute__((optimize("vect-cost-model=dynamic"), target_clones("avx2", "default")))
#else
#define VECTORISED
#endif

// BT.601 in studio range, the colours every player assumes for a picture
// of this size, in 16-bit arithmetic so that a vector register holds many
// pixels; a 2x2 block's chroma is that of its mean colour.
inline std::uint8_t Luma(std::uint32_t c) {
  const std::uint16_t r = c >> 16 & 0xFF;
  const std::uint16_t g = c >> 8 & 0xFF;
  const std::uint16_t b = c & 0xFF;
  return static_cast<std::uint8_t>((static_cast<std::uint16_t>(66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// A full frame of 0x00RRGGBB pixels as YUV 4:2:0 planes.
VECTORISED void ToYuv420(const std::uint32_t* rgb, AVFrame* frame) {
  constexpr int W = VideoWriter::WIDTH;
  for (int y = 0; y < VideoWriter::HEIGHT; y += 2) {
    const std::uint32_t* top = rgb + static_cast<std::ptrdiff_t>(y) * W;
    const std::uint32_t* bottom = top + W;
    std::uint8_t* lumaTop = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    std::uint8_t* lumaBottom = lumaTop + frame->linesize[0];
    std::uint8_t* u = frame->data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame->linesize[1];
    std::uint8_t* v = frame->data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame->linesize[2];
    for (int x = 0; x < W; ++x) lumaTop[x] = Luma(top[x]);
    for (int x = 0; x < W; ++x) lumaBottom[x] = Luma(bottom[x]);
    for (int x = 0; x < W / 2; ++x) {
      const std::uint32_t a = top[2 * x];
      const std::uint32_t b = top[2 * x + 1];
      const std::uint32_t c = bottom[2 * x];
      const std::uint32_t d = bottom[2 * x + 1];
      const auto mean = [&](int shift) {
        return static_cast<std::int16_t>(
            ((a >> shift & 0xFF) + (b >> shift & 0xFF) + (c >> shift & 0xFF) + (d >> shift & 0xFF) + 2) >> 2);
      };
      const std::int16_t red = mean(16);
      const std::int16_t green = mean(8);
      const std::int16_t blue = mean(0);
      u[x] = static_cast<std::uint8_t>((static_cast<std::int16_t>(-38 * red - 74 * green + 112 * blue + 128) >> 8) + 128);
      v[x] = static_cast<std::uint8_t>((static_cast<std::int16_t>(112 * red - 94 * green - 18 * blue + 128) >> 8) + 128);
    }
  }
}
#undef VECTORISED

// A screen that fills the frame, handed to the encoder without a copy: the
// frame's buffer takes the pixels over and frees them with its last
// reference.
FramePtr WrapPixels(ScreenImage&& image) {
  using Pixels = std::vector<std::uint32_t>;
  auto owner = std::make_unique<Pixels>(std::move(image.pixels));
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->buf[0] = av_buffer_create(
      reinterpret_cast<std::uint8_t*>(owner->data()), owner->size() * sizeof(std::uint32_t),
      [](void* opaque, std::uint8_t*) { delete static_cast<Pixels*>(opaque); }, owner.get(), AV_BUFFER_FLAG_READONLY);
  if (!frame->buf[0]) return nullptr;
  owner.release();  // the buffer owns it now
  frame->data[0] = frame->buf[0]->data;
  frame->linesize[0] = VideoWriter::WIDTH * static_cast<int>(sizeof(std::uint32_t));
  frame->format = AV_PIX_FMT_0RGB32;
  frame->width = VideoWriter::WIDTH;
  frame->height = VideoWriter::HEIGHT;
  return frame;
}

FramePtr NewPicture(AVPixelFormat format) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = VideoWriter::WIDTH;
  frame->height = VideoWriter::HEIGHT;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

// One picture encoded on its own, or why it could not be.
struct EncodedPicture {
  PacketPtr packet;
  std::string error;
};

// An intra-only encoder of one worker: its pictures need nothing from the
// ones before, so several such encoders take the pictures side by side.
struct PictureEncoder {
  CodecPtr context;
  FramePtr canvas;  // for a screen smaller than the frame

  EncodedPicture Encode(ScreenImage image) {
    EncodedPicture result;
    FramePtr wrapped;
    AVFrame* frame = nullptr;
    int err = 0;
    if (FillsFrame(image)) {
      wrapped = WrapPixels(std::move(image));
      frame = wrapped.get();
    } else {
      if (!canvas) canvas = NewPicture(AV_PIX_FMT_0RGB32);
      if (canvas) err = av_frame_make_writable(canvas.get());
      if (canvas && err >= 0) {
        Paint(reinterpret_cast<std::uint32_t*>(canvas->data[0]), canvas->linesize[0] / 4, image);
        frame = canvas.get();
      }
    }
    if (!frame && err >= 0) err = AVERROR(ENOMEM);
    if (err >= 0) err = avcodec_send_frame(context.get(), frame);
    PacketPtr packet(av_packet_alloc());
    if (err >= 0) err = avcodec_receive_packet(context.get(), packet.get());
    if (err >= 0) {
      result.packet = std::move(packet);
    } else {
      result.error = ErrorText(err);
    }
    return result;
  }
};

}  // namespace

// The work is spread over threads: the pictures are encoded on their own
// (side by side for an intra-only stream, else on one thread that feeds
// the codec's own threads), while the sound, the repeats and the writing
// of the file go on one thread in the file's order.
struct VideoWriter::Output {
  const VideoFormat* format = nullptr;
  std::string path;
  int fps = 60;
  bool withAudio = false;
  std::mutex failing;
  std::atomic<bool> failed = false;
  std::string error;

  // The file as the host opens every output; the libraries write to it
  // through its descriptor.
  OutputFile target;
  AVFormatContext* file = nullptr;
  CodecPtr video;
  AVStream* videoStream = nullptr;
  bool anyPicture = false;  // the caller has handed a picture over

  // The picture thread's: the frame in the shared encoder's format, with
  // the frame's pixels for a screen smaller than the frame.
  FramePtr picture;
  std::vector<std::uint32_t> screen;
  std::int64_t nextPicture = 0;
  PacketPtr videoPacket{av_packet_alloc()};
  // The workers' own encoders of an intra-only stream.
  std::vector<PictureEncoder> pictureEncoders;

  // The writing thread's.
  bool closed = false;
  bool headerWritten = false;
  std::vector<PacketPtr> waiting;  // pictures encoded before the header could be written
  PacketPtr lastPicture;           // the last encoded picture, for repeats of an intra-only stream
  std::int64_t nextFrame = 0;
  CodecPtr audio;
  AVStream* audioStream = nullptr;
  ResamplerPtr resampler;
  FifoPtr fifo;
  FramePtr sound;
  int inChannels = 0;
  int inRate = 0;
  std::int64_t nextSample = 0;
  PacketPtr audioPacket{av_packet_alloc()};

  // Last: stopped before anything their jobs use goes away.
  std::unique_ptr<WorkQueue> writing;
  std::unique_ptr<WorkQueue> pictures;

  ~Output() {
    pictures.reset();
    writing.reset();
    if (!file) return;
    if (file->pb) avio_closep(&file->pb);
    avformat_free_context(file);
  }

  void Fail(const std::string& what) {
    std::lock_guard lock(failing);
    if (!failed) error = "cannot write " + path + ": " + what;
    failed = true;
  }
  bool Check(int err) {
    if (err < 0) Fail(ErrorText(err));
    return err >= 0;
  }

  CodecPtr OpenEncoder(const char* name, const char* settings, const std::function<void(AVCodecContext*)>& setUp) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    CodecPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!ctx) {
      Fail(std::string("no ") + name + " encoder");
      return nullptr;
    }
    setUp(ctx.get());
    if (file->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, settings, "=", ":", 0);
    const int err = avcodec_open2(ctx.get(), codec, &options);
    av_dict_free(&options);
    if (!Check(err)) return nullptr;
    return ctx;
  }

  AVStream* AddStream(const AVCodecContext* ctx) {
    AVStream* stream = avformat_new_stream(file, nullptr);
    if (!stream) {
      Fail("out of memory");
      return nullptr;
    }
    stream->time_base = ctx->time_base;
    if (!Check(avcodec_parameters_from_context(stream->codecpar, ctx))) return nullptr;
    return stream;
  }

  CodecPtr OpenVideoEncoder(int threads) {
    return OpenEncoder(format->video, format->videoSettings, [&](AVCodecContext* c) {
      c->width = WIDTH;
      c->height = HEIGHT;
      // The lossless stream keeps the screen's own pixels.
      c->pix_fmt = format->lossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
      if (!format->lossless) {
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
      }
      c->time_base = {1, fps};
      c->framerate = {fps, 1};
      c->thread_count = threads;
    });
  }

  void OpenVideo() {
    const unsigned cores = Cores();
    // The stream's parameters; for an intra-only stream every worker's
    // encoder makes the same.
    video = OpenVideoEncoder(format->lossless ? 1 : static_cast<int>(std::min(cores, MAX_CODEC_THREADS)));
    if (!video || !(videoStream = AddStream(video.get()))) return;
    if (!format->lossless) {
      picture = NewPicture(AV_PIX_FMT_YUV420P);
      if (!picture) return Fail("out of memory");
      ToYuv420(Screen(ScreenImage{}), picture.get());
      pictures = std::make_unique<WorkQueue>(2);
      return;
    }
    const unsigned workers = std::min(cores, MAX_PICTURE_ENCODERS);
    for (unsigned n = 0; n < workers && !failed; ++n) {
      CodecPtr worker = OpenVideoEncoder(1);
      if (worker) pictureEncoders.push_back(PictureEncoder{std::move(worker), nullptr});
    }
    // A picture waits for each worker at most.
    if (!failed) pictures = std::make_unique<WorkQueue>(workers, workers);
  }

  // The screen's pixels as a full frame.
  const std::uint32_t* Screen(const ScreenImage& image) {
    if (FillsFrame(image)) return image.pixels.data();
    screen.resize(static_cast<std::size_t>(WIDTH) * HEIGHT);
    Paint(screen.data(), WIDTH, image);
    return screen.data();
  }

  void OpenAudio(int channels, int rate, double startSeconds) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format->audio);
    if (!codec) return Fail(std::string("no ") + format->audio + " encoder");
    const int outRate = format->lossless ? rate : CodecRate(codec, rate);
    const AVSampleFormat sampleFormat = format->lossless ? AV_SAMPLE_FMT_S16 : codec->sample_fmts[0];
    audio = OpenEncoder(format->audio, format->audioSettings, [&](AVCodecContext* c) {
      c->sample_rate = outRate;
      c->sample_fmt = sampleFormat;
      av_channel_layout_default(&c->ch_layout, channels);
      c->time_base = {1, outRate};
    });
    if (!audio || !(audioStream = AddStream(audio.get()))) return;
    if (audio->frame_size <= 0) audio->frame_size = 4096;
    fifo.reset(av_audio_fifo_alloc(sampleFormat, channels, audio->frame_size * 2));
    sound.reset(av_frame_alloc());
    nextSample = std::llround(startSeconds * outRate);
  }

  // Converts the card's bytes at their rate into the stream's format.
  bool Resampler(int channels, int rate) {
    if (resampler && channels == inChannels && rate == inRate) return true;
    if (resampler) Resample(nullptr, 0);
    inChannels = channels;
    inRate = rate;
    AVChannelLayout in;
    av_channel_layout_default(&in, channels);
    SwrContext* swr = nullptr;
    int err = swr_alloc_set_opts2(&swr, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &in,
                                  AV_SAMPLE_FMT_U8, rate, 0, nullptr);
    resampler.reset(swr);
    if (err >= 0) err = swr_init(swr);
    return Check(err);
  }

  void Resample(const std::uint8_t* bytes, int frames) {
    const int room = swr_get_out_samples(resampler.get(), frames);
    if (room <= 0) return;
    std::vector<std::uint8_t*> planes(static_cast<std::size_t>(audio->ch_layout.nb_channels));
    if (!Check(av_samples_alloc(planes.data(), nullptr, audio->ch_layout.nb_channels, room, audio->sample_fmt, 0)))
      return;
    const std::uint8_t* in[1] = {bytes};
    const int made = swr_convert(resampler.get(), planes.data(), room, bytes ? in : nullptr, frames);
    if (Check(made)) av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes.data()), made);
    av_freep(&planes[0]);
  }

  // Hands the sound over in the encoder's frame size; `all` also the rest.
  void EncodeSound(bool all) {
    const bool smallLast = audio->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    while (!failed && (av_audio_fifo_size(fifo.get()) >= audio->frame_size || (all && av_audio_fifo_size(fifo.get()) > 0))) {
      const int have = std::min(av_audio_fifo_size(fifo.get()), audio->frame_size);
      av_frame_unref(sound.get());
      sound->nb_samples = smallLast ? have : audio->frame_size;
      sound->format = audio->sample_fmt;
      sound->sample_rate = audio->sample_rate;
      av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
      if (!Check(av_frame_get_buffer(sound.get(), 0))) return;
      av_samples_set_silence(sound->extended_data, 0, sound->nb_samples, audio->ch_layout.nb_channels, audio->sample_fmt);
      av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(sound->extended_data), have);
      sound->pts = nextSample;
      nextSample += sound->nb_samples;
      Encode(audio.get(), audioStream, sound.get(), audioPacket.get(), [this](AVPacket* p) { Mux(p); });
    }
  }

  // Sends a frame (null: the end) and hands every packet that comes out,
  // with its stream and time base, to `take`.
  void Encode(AVCodecContext* ctx, const AVStream* stream, const AVFrame* frame, AVPacket* packet,
              const std::function<void(AVPacket*)>& take) {
    if (failed || !Check(avcodec_send_frame(ctx, frame))) return;
    while (!failed) {
      const int err = avcodec_receive_packet(ctx, packet);
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
      if (!Check(err)) return;
      packet->stream_index = stream->index;
      packet->time_base = ctx->time_base;
      take(packet);
    }
  }

  // Writes a packet whose times count in its codec's time base.
  void Mux(AVPacket* p) {
    if (!headerWritten) {
      waiting.emplace_back(av_packet_clone(p));
      av_packet_unref(p);
      if (withAudio && !audio && waiting.back()->stream_index == videoStream->index &&
          waiting.back()->pts > std::int64_t{AUDIO_WAIT_SECONDS} * fps) {
        OpenAudio(2, GUESSED_RATE, 0);
        WriteHeader();
      }
      return;
    }
    av_packet_rescale_ts(p, p->time_base, file->streams[p->stream_index]->time_base);
    Check(av_interleaved_write_frame(file, p));
    if (!failed && file->pb->error < 0) Check(file->pb->error);
  }

  void WriteHeader() {
    if (failed || headerWritten) return;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, format->muxerSettings, "=", ":", 0);
    const int err = avformat_write_header(file, &options);
    av_dict_free(&options);
    if (!Check(err)) return;
    headerWritten = true;
    for (PacketPtr& p : waiting) Mux(p.get());
    waiting.clear();
  }

  // The picture thread of a shared encoder.
  void Picture(const ScreenImage& image) {
    if (failed || !Check(av_frame_make_writable(picture.get()))) return;
    ToYuv420(Screen(image), picture.get());
    RepeatPicture();
  }
  void RepeatPicture() {
    picture->pts = nextPicture++;
    EncodeVideo(picture.get());
  }
  void EncodeVideo(const AVFrame* frame) {
    Encode(video.get(), videoStream, frame, videoPacket.get(), [this](AVPacket* p) {
      std::shared_ptr<AVPacket> moved(av_packet_alloc(), [](AVPacket* q) { av_packet_free(&q); });
      av_packet_move_ref(moved.get(), p);
      writing->Post([this, moved](std::size_t) { Mux(moved.get()); });
    });
  }

  // The writing thread, for an intra-only stream.
  void MuxPicture(EncodedPicture encoded) {
    if (failed || closed) return;
    if (!encoded.packet) return Fail(encoded.error);
    AVPacket* p = encoded.packet.get();
    p->stream_index = videoStream->index;
    p->time_base = video->time_base;
    p->pts = p->dts = nextFrame++;
    p->duration = 1;
    lastPicture.reset(av_packet_clone(p));
    Mux(p);
  }
  void RepeatMuxed() {
    if (failed || closed || !lastPicture) return;
    // An intra-only picture decodes the same wherever it stands.
    PacketPtr copy(av_packet_clone(lastPicture.get()));
    copy->pts = copy->dts = nextFrame++;
    Mux(copy.get());
  }

  void Sound(const std::vector<std::uint8_t>& bytes, int channels, double framesPerSecond, double startSeconds);
  void Finish();
};

std::string VideoWriter::Refusal(const std::string& path) {
  const VideoFormat* format = VideoFormatFor(path);
  if (!format) return "cannot write " + path + " as a video: unknown format";
  for (const char* encoder : {format->video, format->audio}) {
    if (!avcodec_find_encoder_by_name(encoder)) return "cannot write " + path + ": the libraries have no " + encoder + " encoder";
  }
  if (!av_guess_format(format->muxer, nullptr, nullptr))
    return "cannot write " + path + ": the libraries have no " + format->muxer + " container";
  return {};
}

VideoWriter::VideoWriter(const std::string& path, int framesPerSecond, bool withAudio) : out_(new Output) {
  Output& o = *out_;
  o.format = VideoFormatFor(path);
  o.path = path;
  o.fps = framesPerSecond;
  o.withAudio = withAudio;
  // The libraries' own messages would stand beside ours; the writer says
  // what went wrong in one line.
  av_log_set_level(AV_LOG_QUIET);
  if (!o.format) {
    o.Fail("unknown format");
    return;
  }
  if (!o.Check(avformat_alloc_output_context2(&o.file, nullptr, o.format->muxer, path.c_str()))) return;
  o.target = OutputFile::Open(path);
  if (!o.target.ok()) {
    o.Fail(std::strerror(o.target.error()));
    return;
  }
  // The name of the descriptor leads to the very file that was opened.
  const std::string opened = "/proc/self/fd/" + std::to_string(o.target.fd());
  const int err = avio_open(&o.file->pb, opened.c_str(), AVIO_FLAG_WRITE);
  if (err < 0) {
    o.Fail(std::strerror(AVUNERROR(err)));
    return;
  }
  o.OpenVideo();
  if (!withAudio) o.WriteHeader();
  if (!o.failed) o.writing = std::make_unique<WorkQueue>(MUX_DEPTH);
}

VideoWriter::~VideoWriter() { Close(); }

bool VideoWriter::opened() const { return out_->file && out_->file->pb; }
bool VideoWriter::ok() const { return !out_->failed; }
// Set before the failure flag, and never again after it.
const std::string& VideoWriter::error() const { return out_->error; }

void VideoWriter::Output::Sound(const std::vector<std::uint8_t>& bytes, int channels, double framesPerSecond,
                                double startSeconds) {
  Output& o = *this;
  if (o.failed || o.closed || !o.withAudio || bytes.empty()) return;
  const int rate = static_cast<int>(std::lround(framesPerSecond));
  if (!o.audio) {
    o.OpenAudio(channels, rate, startSeconds);
    o.WriteHeader();
  }
  if (o.failed || !o.Resampler(channels, rate)) return;
  o.Resample(bytes.data(), static_cast<int>(bytes.size()) / channels);
  o.EncodeSound(false);
}

void VideoWriter::Output::Finish() {
  Output& o = *this;
  if (o.closed || !o.file) return;
  o.closed = true;
  if (!o.failed && o.audio) {
    if (o.resampler) o.Resample(nullptr, 0);
    o.EncodeSound(true);
    o.Encode(o.audio.get(), o.audioStream, nullptr, o.audioPacket.get(), [this](AVPacket* p) { Mux(p); });
  }
  o.WriteHeader();
  if (!o.failed && o.headerWritten) o.Check(av_write_trailer(o.file));
  if (o.file->pb) {
    const int err = avio_closep(&o.file->pb);
    if (!o.failed) o.Check(err);
  }
}

void VideoWriter::AddFrame(ScreenImage image) {
  Output& o = *out_;
  if (!o.writing) return;
  o.anyPicture = true;
  if (o.pictureEncoders.empty()) {
    o.pictures->Post([&o, image = std::move(image)](std::size_t) { o.Picture(image); });
    return;
  }
  // Encoded side by side, written in order.
  auto done = std::make_shared<std::promise<EncodedPicture>>();
  auto encoded = std::make_shared<std::future<EncodedPicture>>(done->get_future());
  o.pictures->Post([&o, done, image = std::move(image)](std::size_t worker) mutable {
    done->set_value(o.pictureEncoders[worker].Encode(std::move(image)));
  });
  o.writing->Post([&o, encoded](std::size_t) { o.MuxPicture(encoded->get()); });
}

void VideoWriter::RepeatFrame() {
  Output& o = *out_;
  if (!o.writing) return;
  if (o.pictureEncoders.empty()) {
    o.pictures->Post([&o](std::size_t) {
      if (!o.failed) o.RepeatPicture();
    });
  } else if (!o.anyPicture) {
    AddFrame(ScreenImage{});
  } else {
    o.writing->Post([&o](std::size_t) { o.RepeatMuxed(); });
  }
}

void VideoWriter::AddAudio(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond,
                           double startSeconds) {
  Output& o = *out_;
  if (!o.writing) return;
  o.writing->Post([&o, sound = std::vector<std::uint8_t>(bytes.begin(), bytes.end()), channels, framesPerSecond,
                   startSeconds](std::size_t) { o.Sound(sound, channels, framesPerSecond, startSeconds); });
}

void VideoWriter::Close() {
  Output& o = *out_;
  if (!o.writing) return;
  // The shared encoder gives up the pictures it still holds.
  if (o.pictureEncoders.empty()) o.pictures->Post([&o](std::size_t) { o.EncodeVideo(nullptr); });
  o.pictures.reset();
  o.writing->Post([&o](std::size_t) { o.Finish(); });
  o.writing.reset();
}

#else  // built without FFmpeg's libraries

struct VideoWriter::Output {
  std::string error;
};

std::string VideoWriter::Refusal(const std::string& path) {
  return "cannot write " + path + ": this build has no video libraries";
}

VideoWriter::VideoWriter(const std::string& path, int, bool) : out_(new Output{"cannot write " + path}) {}
VideoWriter::~VideoWriter() = default;
bool VideoWriter::opened() const { return false; }
bool VideoWriter::ok() const { return false; }
const std::string& VideoWriter::error() const { return out_->error; }
void VideoWriter::AddFrame(ScreenImage) {}
void VideoWriter::RepeatFrame() {}
void VideoWriter::AddAudio(std::span<const std::uint8_t>, int, double, double) {}
void VideoWriter::Close() {}

#endif

}  // namespace host
