#include "host/native/video/video_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/native/video/frame_paint.h"
#include "host/native/video/indexed_screen.h"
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
// Threads an encoder spreads its work over: with more than four, x264's
// frame threads wait on each other so much that the file takes twice as
// long.
constexpr unsigned MAX_CODEC_THREADS = 4;
// Packets and sound waiting to be written: enough that the encoder never
// waits for the file.
constexpr std::size_t MUX_DEPTH = 256;
// Pictures waiting for the encoder, each a frame's pixels.
constexpr std::size_t PICTURE_DEPTH = 4;
// Encoders of stretches side by side, and stretches waiting for one: each
// stretch holds its pictures' indices until it is encoded, and ends early
// once it holds this many different screens, so that a screen that
// changes at every frame takes no more memory than one that rests.
constexpr unsigned MAX_STRETCH_ENCODERS = 4;
constexpr std::size_t STRETCH_DEPTH = 1;
constexpr std::size_t STRETCH_SCREENS = 30;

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

bool FillsFrame(const ScreenImage& image, int frameWidth, int frameHeight) {
  return image.width == frameWidth && image.height == frameHeight &&
         image.pixels.size() == static_cast<std::size_t>(frameWidth) * frameHeight;
}

// The screen in the frame's 0x00RRGGBB pixels, on black.
void Paint(std::uint32_t* pixels, std::ptrdiff_t stride, int frameWidth, int frameHeight, const ScreenImage& image) {
  const bool whole = image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height;
  PaintScaled(pixels, stride, frameWidth, frameHeight, whole ? image.pixels.data() : nullptr, image.width, image.height,
              std::uint32_t{0}, [](std::uint32_t c) { return c; });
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

// A full frame of 0x00RRGGBB pixels (of even width and height) as YUV 4:2:0 planes.
VECTORISED void ToYuv420(const std::uint32_t* rgb, AVFrame* frame) {
  const int w = frame->width;
  for (int y = 0; y < frame->height; y += 2) {
    const std::uint32_t* top = rgb + static_cast<std::ptrdiff_t>(y) * w;
    const std::uint32_t* bottom = top + w;
    std::uint8_t* lumaTop = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    std::uint8_t* lumaBottom = lumaTop + frame->linesize[0];
    std::uint8_t* u = frame->data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame->linesize[1];
    std::uint8_t* v = frame->data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame->linesize[2];
    for (int x = 0; x < w; ++x) lumaTop[x] = Luma(top[x]);
    for (int x = 0; x < w; ++x) lumaBottom[x] = Luma(bottom[x]);
    for (int x = 0; x < w / 2; ++x) {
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
  frame->linesize[0] = image.width * static_cast<int>(sizeof(std::uint32_t));
  frame->format = AV_PIX_FMT_0RGB32;
  frame->width = image.width;
  frame->height = image.height;
  return frame;
}

FramePtr NewPicture(AVPixelFormat format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

}  // namespace

// Pictures of one stretch, for an encoder of its own.
struct Stretch {
  std::int64_t number = 0;
  std::int64_t firstPicture = 0;
  std::vector<std::shared_ptr<const IndexedScreen>> pictures;  // a repeat shares its screen
  std::size_t screens = 0;  // different screens among the pictures
};

// The work is spread over threads: the pictures go to the encoder on one
// thread that feeds the codec's own threads, or, for a codec without
// threads, that gathers them in stretches for encoders side by side; the
// sound and the writing of the file go on another in the file's order.
struct VideoWriter::Output {
  const VideoFormat* format = nullptr;
  std::string path;
  VideoFilm film;
  std::mutex failing;
  std::atomic<bool> failed = false;
  std::string error;

  // The file as the host opens every output; the libraries write to it
  // through its descriptor.
  OutputFile target;
  AVFormatContext* file = nullptr;
  CodecPtr video;
  AVStream* videoStream = nullptr;

  // The picture thread's: the frame last handed to the encoder (repeats
  // send it again), the frame the screen is painted or converted into, and
  // the full frame's pixels for a converted screen that does not fill it.
  FramePtr shown;
  FramePtr canvas;
  std::vector<std::uint32_t> screen;
  std::int64_t nextPicture = 0;
  PacketPtr videoPacket{av_packet_alloc()};
  // The picture thread's, for a film in stretches: the palette every
  // picture is indexed with, the screen last indexed and the stretch
  // being gathered.
  ScreenPalette palette;
  std::shared_ptr<const IndexedScreen> shownScreen;
  Stretch stretch;

  // The writing thread's.
  bool closed = false;
  bool headerWritten = false;
  std::vector<PacketPtr> waiting;  // pictures encoded before the header could be written
  CodecPtr audio;
  AVStream* audioStream = nullptr;
  ResamplerPtr resampler;
  FifoPtr fifo;
  FramePtr sound;
  int inChannels = 0;
  int inRate = 0;
  std::int64_t nextSample = 0;
  PacketPtr audioPacket{av_packet_alloc()};
  // Stretches encoded ahead of one still being encoded.
  std::map<std::int64_t, std::vector<PacketPtr>> encodedStretches;
  std::int64_t nextStretch = 0;

  // Last: stopped before anything their jobs use goes away, each queue
  // before the one its jobs post to.
  std::unique_ptr<WorkQueue> writing;
  std::unique_ptr<WorkQueue> stretches;
  std::unique_ptr<WorkQueue> pictures;

  ~Output() {
    StopPictures();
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
    // The container says how long each picture lasts: a codec whose
    // pictures carry no timing leaves a reader to guess the rate from
    // the first few times.
    stream->avg_frame_rate = ctx->framerate;
    if (!Check(avcodec_parameters_from_context(stream->codecpar, ctx))) return nullptr;
    return stream;
  }

  bool InStretches() const { return format->stretchSeconds > 0; }
  int StretchFrames() const { return format->stretchSeconds * film.framesPerSecond; }

  // The lossless stream keeps the screen's own pixels: as palette indices
  // where a film in stretches (which holds its screens so) has a codec that
  // takes them, else as they are. The others carry them as YUV 4:2:0,
  // which every player takes.
  AVPixelFormat PixelFormat() const {
    if (!format->lossless) return AV_PIX_FMT_YUV420P;
    const AVCodec* codec = avcodec_find_encoder_by_name(format->video);
    bool indexed = false;
    for (const AVPixelFormat* f = codec ? codec->pix_fmts : nullptr; f && *f != AV_PIX_FMT_NONE; ++f) {
      indexed = indexed || *f == AV_PIX_FMT_PAL8;
    }
    return indexed && InStretches() ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_0RGB32;
  }

  CodecPtr OpenVideoEncoder(int threads) {
    return OpenEncoder(format->video, format->videoSettings, [&](AVCodecContext* c) {
      c->width = film.width;
      c->height = film.height;
      c->pix_fmt = PixelFormat();
      if (!format->lossless) {
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
      }
      c->time_base = {1, film.framesPerSecond};
      c->framerate = {film.framesPerSecond, 1};
      c->thread_count = threads;
      if (InStretches()) c->gop_size = c->keyint_min = StretchFrames();
    });
  }

  void OpenVideo() {
    const unsigned cores = Cores();
    // A film in stretches takes the stream's parameters from this encoder,
    // and its pictures go to encoders of their own.
    video = OpenVideoEncoder(InStretches() ? 1 : static_cast<int>(std::min(cores, MAX_CODEC_THREADS)));
    if (!video || !(videoStream = AddStream(video.get()))) return;
    if (InStretches()) {
      const unsigned encoders = std::min(cores, MAX_STRETCH_ENCODERS);
      stretches = std::make_unique<WorkQueue>(STRETCH_DEPTH, encoders);
    } else {
      canvas = NewPicture(PixelFormat(), film.width, film.height);
      if (!canvas) return Fail("out of memory");
    }
    pictures = std::make_unique<WorkQueue>(PICTURE_DEPTH);
  }

  void StopPictures() {
    pictures.reset();
    stretches.reset();
  }

  void SetMetadata() {
    if (!film.title.empty()) av_dict_set(&file->metadata, "title", film.title.c_str(), 0);
    if (!film.fileName.empty()) av_dict_set(&file->metadata, "comment", film.fileName.c_str(), 0);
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
      if (film.withAudio && !audio && waiting.back()->stream_index == videoStream->index &&
          waiting.back()->pts > std::int64_t{AUDIO_WAIT_SECONDS} * film.framesPerSecond) {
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

  // The picture thread: the screen as the encoder's frame. A lossless
  // screen that fills the frame goes over as it is.
  void Picture(ScreenImage image) {
    if (failed) return;
    if (InStretches()) {
      shownScreen = palette.Index(image);
      if (!shownScreen) return Fail("a picture has more colours than a palette holds");
      return RepeatPicture();
    }
    if (format->lossless && FillsFrame(image, film.width, film.height)) {
      shown = WrapPixels(std::move(image));
      if (!shown) return Fail("out of memory");
    } else {
      shown.reset();  // so that the canvas is written in place, not copied first
      if (!Check(av_frame_make_writable(canvas.get()))) return;
      if (format->lossless) {
        Paint(reinterpret_cast<std::uint32_t*>(canvas->data[0]), canvas->linesize[0] / 4, film.width, film.height, image);
      } else if (FillsFrame(image, film.width, film.height)) {
        ToYuv420(image.pixels.data(), canvas.get());
      } else {
        screen.resize(static_cast<std::size_t>(film.width) * film.height);
        Paint(screen.data(), film.width, film.width, film.height, image);
        ToYuv420(screen.data(), canvas.get());
      }
      shown.reset(av_frame_clone(canvas.get()));
      if (!shown) return Fail("out of memory");
    }
    RepeatPicture();
  }
  void RepeatPicture() {
    if (failed) return;
    if (InStretches()) {
      if (!shownScreen) return Picture(ScreenImage{});
      if (stretch.pictures.empty() || stretch.pictures.back() != shownScreen) ++stretch.screens;
      stretch.pictures.push_back(shownScreen);
      ++nextPicture;
      if (stretch.pictures.size() >= static_cast<std::size_t>(StretchFrames()) || stretch.screens >= STRETCH_SCREENS)
        PostStretch();
      return;
    }
    if (!shown) return Picture(ScreenImage{});
    shown->pts = nextPicture++;
    EncodeVideo(shown.get());
  }
  // The picture thread hands the stretch gathered to the next free
  // encoder, waiting while every encoder is busy and one stretch waits.
  void PostStretch() {
    if (stretch.pictures.empty()) return;
    auto gathered = std::make_shared<Stretch>(std::move(stretch));
    stretch = Stretch{gathered->number + 1, nextPicture, {}, 0};
    stretches->Post([this, gathered](std::size_t) { EncodeStretch(*gathered); });
  }
  // An encoder's thread: a fresh encoder starts the stretch with a picture
  // that stands alone; the packets go to the writing thread together.
  void EncodeStretch(const Stretch& s) {
    auto packets = std::make_shared<std::vector<PacketPtr>>();
    CodecPtr encoder = failed ? nullptr : OpenVideoEncoder(1);
    FramePtr frame = encoder ? NewPicture(encoder->pix_fmt, film.width, film.height) : nullptr;
    if (encoder && !frame) Fail("out of memory");
    PacketPtr packet(av_packet_alloc());
    const auto keep = [&](AVPacket* p) {
      packets->emplace_back(av_packet_alloc());
      av_packet_move_ref(packets->back().get(), p);
    };
    for (std::size_t i = 0; frame && i < s.pictures.size() && !failed; ++i) {
      if (!Check(av_frame_make_writable(frame.get()))) break;
      const IndexedScreen& screen = *s.pictures[i];
      if (frame->format == AV_PIX_FMT_PAL8) {
        PaintIndices(frame->data[0], frame->linesize[0], film.width, film.height, screen);
        auto* colours = reinterpret_cast<std::uint32_t*>(frame->data[1]);
        for (std::size_t c = 0; c < IndexedScreen::COLOURS; ++c) colours[c] = 0xFF000000u | screen.palette[c];
      } else {
        PaintColours(reinterpret_cast<std::uint32_t*>(frame->data[0]), frame->linesize[0] / 4, film.width, film.height,
                     screen);
      }
      frame->pts = s.firstPicture + static_cast<std::int64_t>(i);
      Encode(encoder.get(), videoStream, frame.get(), packet.get(), keep);
    }
    if (frame) Encode(encoder.get(), videoStream, nullptr, packet.get(), keep);
    writing->Post([this, number = s.number, packets](std::size_t) { MuxStretch(number, std::move(*packets)); });
  }
  // The writing thread: stretches go into the file in their order.
  void MuxStretch(std::int64_t number, std::vector<PacketPtr> packets) {
    encodedStretches.emplace(number, std::move(packets));
    for (auto next = encodedStretches.begin(); next != encodedStretches.end() && next->first == nextStretch;
         next = encodedStretches.begin()) {
      for (PacketPtr& p : next->second) {
        if (!failed && !closed) Mux(p.get());
      }
      encodedStretches.erase(next);
      ++nextStretch;
    }
  }
  void EncodeVideo(const AVFrame* frame) {
    Encode(video.get(), videoStream, frame, videoPacket.get(), [this](AVPacket* p) {
      std::shared_ptr<AVPacket> moved(av_packet_alloc(), [](AVPacket* q) { av_packet_free(&q); });
      av_packet_move_ref(moved.get(), p);
      writing->Post([this, moved](std::size_t) { Mux(moved.get()); });
    });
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

VideoWriter::VideoWriter(const std::string& path, const VideoFilm& film) : out_(new Output) {
  Output& o = *out_;
  o.format = VideoFormatFor(path);
  o.path = path;
  o.film = film;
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
  o.SetMetadata();
  o.OpenVideo();
  if (!film.withAudio) o.WriteHeader();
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
  if (o.failed || o.closed || !o.film.withAudio || bytes.empty()) return;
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
  o.pictures->Post([&o, image = std::move(image)](std::size_t) mutable { o.Picture(std::move(image)); });
}

void VideoWriter::RepeatFrame() {
  Output& o = *out_;
  if (!o.writing) return;
  o.pictures->Post([&o](std::size_t) { o.RepeatPicture(); });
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
  // The encoder gives up the pictures it still holds.
  o.pictures->Post([&o](std::size_t) {
    if (o.failed) return;
    if (o.InStretches()) {
      o.PostStretch();
    } else {
      o.EncodeVideo(nullptr);
    }
  });
  o.StopPictures();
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

VideoWriter::VideoWriter(const std::string& path, const VideoFilm&) : out_(new Output{"cannot write " + path}) {}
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
