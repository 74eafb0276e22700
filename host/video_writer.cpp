/*
 * Encodes a run's pictures and sound with FFmpeg's libraries and muxes them into one file. The
 * public calls post jobs to one queue, and those jobs do the work on the shared Output state, so
 * they must run in the order posted. Lossless formats first encode each picture on one of several
 * side queues, and the main queue then muxes the results in call order. The container header needs
 * both streams, so packets wait in memory until the sound format is known or given up on. The
 * first failure sticks and turns later work into no-ops. Without FFmpeg, stubs refuse every path.
 */
#include "host/video_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "host/video_formats.h"
#include "host/work_queue.h"

#ifdef TONVALA_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#endif

namespace host {

#ifdef TONVALA_HAVE_FFMPEG

namespace {

// Makes a unique_ptr deleter from an FFmpeg free function that takes the address of a pointer.
// Such a function nulls what it is given, here just the local copy, since the unique_ptr has
// already let go.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(&p);
  }
};
// sws_freeContext and av_audio_fifo_free take the plain pointer, so they don't fit FreeWith.
struct FreeScaler {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct FreeFifo {
  void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, FreeWith<avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, FreeWith<av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, FreeWith<av_packet_free>>;
using ResamplerPtr = std::unique_ptr<SwrContext, FreeWith<swr_free>>;
using ScalerPtr = std::unique_ptr<SwsContext, FreeScaler>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FreeFifo>;

// av_strerror fills the buffer with a generic text even for a code it doesn't know, so the result
// is usable either way.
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
constexpr unsigned MAX_THREADS = 8;
// Pictures and sound waiting for the encoders: a few frames' worth.
constexpr std::size_t QUEUE_DEPTH = 16;

// hardware_concurrency may return 0 when the count is unknown, which the clamp turns into 1; 12
// cores give 8.
int Threads() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS)); }

// The card's rate when the codec takes it, else the nearest rate above it,
// else the highest the codec has.
int CodecRate(const AVCodec* codec, int rate) {
  // Without a list there is nothing to choose from, so the card's rate stays.
  if (!codec->supported_samplerates) return rate;
  int above = 0;
  int below = 0;
  // The list ends with a 0 and may come in any order. With 48000, 24000, 16000 and a rate of
  // 22050, above goes to 48000 and then 24000, below ends at 16000, and 24000 is returned. For
  // 50000 above stays 0 and the result is 48000.
  for (const int* r = codec->supported_samplerates; *r; ++r) {
    if (*r == rate) return rate;
    if (*r > rate && (above == 0 || *r < above)) above = *r;
    if (*r < rate) below = std::max(below, *r);
  }
  return above ? above : below;
}

// A codec without a format list counts as not supporting the format, which sends OpenVideo to YUV
// 4:2:0.
bool Supports(const AVCodec* codec, AVPixelFormat format) {
  for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == format) return true;
  }
  return false;
}

}  // namespace

// Everything that belongs to one output file. After the constructor it is worked on by jobs of the
// main queue, with two exceptions: AddFrame picks from pictureEncoders and moves nextEncoder on
// the caller's side, and the caller may read failed and error at any time.
struct VideoWriter::Output {
  const VideoFormat* format = nullptr;
  std::string path;
  int fps = 60;
  bool withAudio = false;
  // Atomic because ok() reads it on the caller's side while a job may be setting it.
  std::atomic<bool> failed = false;
  // Set by Finish; picture and sound jobs that run after it do nothing.
  bool closed = false;
  bool headerWritten = false;
  std::string error;

  AVFormatContext* file = nullptr;
  CodecPtr video;
  AVStream* videoStream = nullptr;
  FramePtr canvas;   // the screen as 0x00RRGGBB pixels
  FramePtr picture;  // the canvas in the encoder's format, when that differs
  ScalerPtr scaler;
  PacketPtr packet{av_packet_alloc()};
  PacketPtr lastPicture;  // the last encoded picture, for repeats of an intra-only stream
  std::vector<PacketPtr> waiting;  // pictures encoded before the header could be written
  // Intra-only pictures are encoded side by side, in turn, and muxed in order.
  std::vector<std::unique_ptr<PictureEncoder>> pictureEncoders;
  std::size_t nextEncoder = 0;
  // Number of the next picture, which is also its time stamp, since the video time base is one
  // frame.
  std::int64_t nextFrame = 0;

  CodecPtr audio;
  AVStream* audioStream = nullptr;
  ResamplerPtr resampler;
  FifoPtr fifo;
  FramePtr sound;
  // The input format the current resampler was built for; a change of either value makes Resampler
  // build a new one.
  int inChannels = 0;
  int inRate = 0;
  // Time stamp of the next sound frame, counted in samples at the encoder's rate, not the card's.
  std::int64_t nextSample = 0;

  void Picture(const ScreenImage& image);
  void MuxPicture(EncodedPicture& encoded);
  void Repeat();
  void Sound(const std::vector<std::uint8_t>& bytes, int channels, double framesPerSecond, double startSeconds);
  void Finish();

  // Finish normally closes the file and leaves pb null. When the constructor gave up early no
  // Finish job runs, and the file is closed here. The streams belong to the format context and go
  // with it.
  ~Output() {
    if (!file) return;
    if (file->pb) avio_closep(&file->pb);
    avformat_free_context(file);
  }

  // Keeps the first reason, since later errors are mostly its consequences. The text must be
  // complete before the flag is set: a caller on another thread reads it once ok() turns false.
  void Fail(const std::string& what) {
    if (!failed) error = "cannot write " + path + ": " + what;
    failed = true;
  }
  // FFmpeg reports errors as negative numbers; zero and positive values, such as a sample count,
  // pass.
  bool Check(int err) {
    if (err < 0) Fail(ErrorText(err));
    return err >= 0;
  }

  // Returns an opened encoder, or null after recording the failure. setUp runs before
  // avcodec_open2 because size, format, rate and time base must be fixed by then. The settings are
  // a string of the form key=value:key=value.
  CodecPtr OpenEncoder(const char* name, const char* settings, const std::function<void(AVCodecContext*)>& setUp) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    CodecPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!ctx) {
      Fail(std::string("no ") + name + " encoder");
      return nullptr;
    }
    setUp(ctx.get());
    // Some containers keep the codec's headers once, up front, instead of in the packets. The
    // encoder has to know that before it is opened.
    if (file->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, settings, "=", ":", 0);
    const int err = avcodec_open2(ctx.get(), codec, &options);
    // avcodec_open2 leaves the options it didn't use in the dictionary, so it is freed on success
    // and on failure alike.
    av_dict_free(&options);
    if (!Check(err)) return nullptr;
    return ctx;
  }

  // The context must already be open, because opening fills in the codec headers that are copied
  // here. The stream's time base is a wish: the muxer may change it when the header is written,
  // which is why Mux rescales.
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

  // Format and size must be set before av_frame_get_buffer, which works out the buffer from them.
  FramePtr NewPicture(AVPixelFormat format) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = WIDTH;
    frame->height = HEIGHT;
    if (!Check(av_frame_get_buffer(frame.get(), 0))) return nullptr;
    return frame;
  }

  // Prefers RGB, where the canvas goes to the encoder as it is. Otherwise picture and scaler are
  // set up as well, and a non-null picture is what later tells Picture and Repeat to use the
  // converted copy.
  void OpenVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name(format->video);
    const AVPixelFormat pixels = codec && Supports(codec, AV_PIX_FMT_0RGB32) ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
    video = OpenEncoder(format->video, format->videoSettings, [&](AVCodecContext* c) {
      c->width = WIDTH;
      c->height = HEIGHT;
      c->pix_fmt = pixels;
      // One tick is one frame: at 60 frames per second, time stamp 90 stands for 1.5 seconds.
      c->time_base = {1, fps};
      c->framerate = {fps, 1};
      c->thread_count = Threads();
    });
    if (!video || !(videoStream = AddStream(video.get()))) return;
    // The context in video stays open even when the workers do the encoding: it supplied the
    // stream's parameters, and MuxPicture takes the time base from it. Each worker needs the same
    // settings, as its packets go into that one stream.
    if (format->lossless) {
      for (int n = 0; n < Threads() && !failed; ++n) {
        CodecPtr worker = OpenEncoder(format->video, format->videoSettings, [&](AVCodecContext* c) {
          c->width = WIDTH;
          c->height = HEIGHT;
          c->pix_fmt = pixels;
          c->time_base = {1, fps};
          c->framerate = {fps, 1};
          // The parallel work comes from having several encoders. One thread each also avoids the
          // delay of frame threading, and PictureEncoder::Encode counts on getting its packet
          // right after sending the picture.
          c->thread_count = 1;
        });
        // release() hands the context over; PictureEncoder frees it.
        if (worker) pictureEncoders.push_back(std::make_unique<PictureEncoder>(worker.release()));
      }
    }
    canvas = NewPicture(AV_PIX_FMT_0RGB32);
    if (pixels == AV_PIX_FMT_0RGB32) return;
    picture = NewPicture(pixels);
    // Source and target have the same size, so this changes the pixel format and scales nothing.
    scaler.reset(sws_getContext(WIDTH, HEIGHT, AV_PIX_FMT_0RGB32, WIDTH, HEIGHT, pixels, SWS_POINT, nullptr, nullptr,
                                nullptr));
    if (!scaler) Fail("no picture conversion");
  }

  // Lossless formats keep the card's rate and take 16-bit samples; others get the nearest rate the
  // codec has and its first sample format. The header must not be written yet, since this adds a
  // stream.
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
    // Codecs that take frames of any length report 0 here. EncodeSound needs a positive size to
    // cut the sound by, or its loop would never end.
    if (audio->frame_size <= 0) audio->frame_size = 4096;
    // This is just the starting size; the FIFO grows when more is written to it.
    fifo.reset(av_audio_fifo_alloc(sampleFormat, channels, audio->frame_size * 2));
    sound.reset(av_frame_alloc());
    // Places the sound on the video's time line: a start at 2.5 seconds with a rate of 48000 gives
    // sample 120000.
    nextSample = std::llround(startSeconds * outRate);
  }

  // Converts the card's bytes at their rate into the stream's format.
  bool Resampler(int channels, int rate) {
    if (resampler && channels == inChannels && rate == inRate) return true;
    // The old resampler may still hold a few samples; they go into the FIFO before it is replaced,
    // or they would be lost.
    if (resampler) Resample(nullptr, 0);
    inChannels = channels;
    inRate = rate;
    AVChannelLayout in;
    av_channel_layout_default(&in, channels);
    SwrContext* swr = nullptr;
    int err = swr_alloc_set_opts2(&swr, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &in,
                                  AV_SAMPLE_FMT_U8, rate, 0, nullptr);
    resampler.reset(swr);
    // Until swr_init succeeds the context can't convert, so Sound goes on only when this returns
    // true.
    if (err >= 0) err = swr_init(swr);
    return Check(err);
  }

  // Converts one block and appends it to the FIFO. A null bytes with 0 frames draws out what the
  // resampler has kept back.
  void Resample(const std::uint8_t* bytes, int frames) {
    // An upper bound that includes samples held from earlier calls. The real count comes from
    // swr_convert, and just that many go into the FIFO.
    const int room = swr_get_out_samples(resampler.get(), frames);
    if (room <= 0) return;
    std::vector<std::uint8_t*> planes(static_cast<std::size_t>(audio->ch_layout.nb_channels));
    if (!Check(av_samples_alloc(planes.data(), nullptr, audio->ch_layout.nb_channels, room, audio->sample_fmt, 0)))
      return;
    const std::uint8_t* in[1] = {bytes};
    const int made = swr_convert(resampler.get(), planes.data(), room, bytes ? in : nullptr, frames);
    if (Check(made)) av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes.data()), made);
    // The planes share one allocation that begins at the first pointer, so freeing that one
    // releases them together.
    av_freep(&planes[0]);
  }

  // Hands the sound over in the encoder's frame size; `all` also the rest.
  void EncodeSound(bool all) {
    // With a frame size of 1024 and 2500 samples waiting, two full frames go out and 452 samples
    // stay. When all is set they follow too: as a frame of 452 if the codec accepts a short one,
    // else as 1024 with 572 silent samples at the end.
    const bool smallLast = audio->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    while (!failed && (av_audio_fifo_size(fifo.get()) >= audio->frame_size || (all && av_audio_fifo_size(fifo.get()) > 0))) {
      const int have = std::min(av_audio_fifo_size(fifo.get()), audio->frame_size);
      // The encoder may still hold the previous buffer, so the frame drops its reference and gets
      // a new one. Unref also resets the fields, hence setting them again each time round.
      av_frame_unref(sound.get());
      sound->nb_samples = smallLast ? have : audio->frame_size;
      sound->format = audio->sample_fmt;
      sound->sample_rate = audio->sample_rate;
      av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
      if (!Check(av_frame_get_buffer(sound.get(), 0))) return;
      // Silence goes in first and the real samples over it, so a short read leaves no stray memory
      // contents at the end.
      av_samples_set_silence(sound->extended_data, 0, sound->nb_samples, audio->ch_layout.nb_channels, audio->sample_fmt);
      av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(sound->extended_data), have);
      sound->pts = nextSample;
      nextSample += sound->nb_samples;
      Encode(audio.get(), audioStream, sound.get());
    }
  }

  // Sends one frame and muxes whatever comes out, which may be no packet or several, as encoders
  // hold frames back. A null frame tells the encoder to give up the rest.
  void Encode(AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
    if (failed || !Check(avcodec_send_frame(ctx, frame))) return;
    while (!failed) {
      const int err = avcodec_receive_packet(ctx, packet.get());
      // EAGAIN means it wants more input and EOF that it is drained; neither is a failure.
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
      if (!Check(err)) return;
      packet->stream_index = stream->index;
      packet->time_base = ctx->time_base;
      // Copied before Mux, which empties the packet. The clone shares the encoded data instead of
      // duplicating it.
      if (ctx == video.get() && format->lossless) lastPicture.reset(av_packet_clone(packet.get()));
      Mux(packet.get());
    }
  }

  // Writes a packet whose times count in its codec's time base.
  void Mux(AVPacket* p) {
    if (!headerWritten) {
      // Nothing can be written before the header, so the packet is set aside and the caller's one
      // emptied for reuse.
      waiting.emplace_back(av_packet_clone(p));
      av_packet_unref(p);
      // At 60 frames per second this holds once nextFrame passes 600. WriteHeader then writes out
      // the waiting packets, including the one just added.
      if (withAudio && !audio && nextFrame > std::int64_t{AUDIO_WAIT_SECONDS} * fps) {
        OpenAudio(2, GUESSED_RATE, 0);
        WriteHeader();
      }
      return;
    }
    // The muxer settled the stream's time base when the header was written: frame 90 in units of
    // 1/60 becomes 1500 if the stream counts milliseconds.
    av_packet_rescale_ts(p, p->time_base, file->streams[p->stream_index]->time_base);
    // Takes over the packet's data and may keep it for a while to put sound and pictures in time
    // order.
    Check(av_interleaved_write_frame(file, p));
    // Output is buffered, so a failed disk write can show up in pb->error without being returned
    // by the call above.
    if (!failed && file->pb->error < 0) Check(file->pb->error);
  }

  // Both streams must exist by now if the file is to have sound, since none can be added after the
  // header. Calling it again does nothing.
  void WriteHeader() {
    if (failed || headerWritten) return;
    if (!Check(avformat_write_header(file, nullptr))) return;
    // Must come before the loop: Mux would otherwise put the packets back into the very vector
    // being walked.
    headerWritten = true;
    for (PacketPtr& p : waiting) Mux(p.get());
    waiting.clear();
  }
};

// Checks the format, both encoders and the container without creating the file. An empty string
// means no objection.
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

// Any failure here leaves queue_ null, and with it AddFrame, RepeatFrame, AddAudio and Close do
// nothing.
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
  const int err = avio_open(&o.file->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (err < 0) {
    o.Fail(std::strerror(AVUNERROR(err)));
    return;
  }
  o.OpenVideo();
  // Without sound the one stream is complete. With sound, the channels and rate are known only
  // when the first block arrives, so the header waits.
  if (!withAudio) o.WriteHeader();
  if (!o.failed) queue_ = std::make_unique<WorkQueue>(QUEUE_DEPTH);
}

// Posted jobs hold this and use out_, so they have to be done before the members go.
VideoWriter::~VideoWriter() { Close(); }

bool VideoWriter::opened() const { return out_->file && out_->file->pb; }
bool VideoWriter::ok() const { return !out_->failed; }
// Set before the failure flag, and never again after it.
const std::string& VideoWriter::error() const { return out_->error; }

namespace {
// The screen in the middle of the frame's canvas, on black.
void Paint(AVFrame* canvas, const ScreenImage& image) {
  // A screen larger than the frame is cut at the right and bottom; a smaller one gets equal
  // margins, give or take a pixel.
  const int width = std::min(image.width, VideoWriter::WIDTH);
  const int height = std::min(image.height, VideoWriter::HEIGHT);
  const int left = (VideoWriter::WIDTH - width) / 2;
  const int top = (VideoWriter::HEIGHT - height) / 2;
  for (int y = 0; y < VideoWriter::HEIGHT; ++y) {
    // linesize can exceed the visible width because rows are padded for alignment, so each row's
    // start is worked out from it.
    auto* row = reinterpret_cast<std::uint32_t*>(canvas->data[0] + static_cast<std::ptrdiff_t>(y) * canvas->linesize[0]);
    const bool inside = y >= top && y < top + height;
    std::fill(row, row + VideoWriter::WIDTH, 0u);
    // Steps through the source by its full width, even when fewer pixels are copied.
    if (inside) std::copy_n(image.pixels.data() + static_cast<std::size_t>(y - top) * image.width, width, row + left);
  }
}
}  // namespace

void VideoWriter::Output::Picture(const ScreenImage& image) {
  Output& o = *this;
  if (o.failed || o.closed) return;
  AVFrame* canvas = o.canvas.get();
  // The encoder may still hold a reference to the last picture's buffer. This gives the canvas its
  // own copy in that case, so painting doesn't alter a picture being encoded.
  if (!o.Check(av_frame_make_writable(canvas))) return;
  Paint(canvas, image);
  AVFrame* input = canvas;
  if (o.picture) {
    if (!o.Check(av_frame_make_writable(o.picture.get()))) return;
    sws_scale(o.scaler.get(), canvas->data, canvas->linesize, 0, HEIGHT, o.picture->data, o.picture->linesize);
    input = o.picture.get();
  }
  input->pts = o.nextFrame++;
  o.Encode(o.video.get(), o.videoStream, input);
}

// A couple of pictures wait for each encoder at most.
VideoWriter::PictureEncoder::PictureEncoder(AVCodecContext* context)
    : context_(context), queue_(std::make_unique<WorkQueue>(2)) {}

VideoWriter::PictureEncoder::~PictureEncoder() {
  // The queue goes first, since its jobs use the context freed below.
  queue_.reset();
  AVCodecContext* context = context_;
  avcodec_free_context(&context);
}

// Encodes one picture alone; an intra-only stream's pictures need nothing
// from the ones before, so several encoders take turns.
std::shared_ptr<VideoWriter::EncodedPicture> VideoWriter::PictureEncoder::Encode(const ScreenImage& image) {
  // Touches nothing of Output, because several of these run at once. A failure travels back in the
  // result, and MuxPicture reports it in its turn.
  auto result = std::make_shared<EncodedPicture>();
  FramePtr canvas(av_frame_alloc());
  canvas->format = AV_PIX_FMT_0RGB32;
  canvas->width = WIDTH;
  canvas->height = HEIGHT;
  int err = av_frame_get_buffer(canvas.get(), 0);
  if (err >= 0) {
    Paint(canvas.get(), image);
    err = avcodec_send_frame(context_, canvas.get());
  }
  PacketPtr packet(av_packet_alloc());
  // One picture in, one packet out: an encoder asking for more input counts as a failure here.
  if (err >= 0) err = avcodec_receive_packet(context_, packet.get());
  if (err >= 0) {
    result->packet = packet.release();
  } else {
    result->error = ErrorText(err);
  }
  return result;
}

void VideoWriter::Output::MuxPicture(EncodedPicture& encoded) {
  // Takes ownership before the early return, so the packet is freed even when the file has already
  // failed.
  PacketPtr packet(encoded.packet);
  encoded.packet = nullptr;
  if (failed || closed) return;
  if (!packet) return Fail(encoded.error);
  packet->stream_index = videoStream->index;
  packet->time_base = video->time_base;
  // Numbered here rather than while encoding, so pictures and repeats count up in the order they
  // were added. Intra-only pictures aren't reordered, so decoding and display times are equal.
  packet->pts = packet->dts = nextFrame++;
  packet->duration = 1;
  lastPicture.reset(av_packet_clone(packet.get()));
  Mux(packet.get());
}

// Adds one more frame time with the last picture. A lossless stream reuses the encoded packet: one
// picture and two repeats become frames 0, 1 and 2 with the same data. Other formats encode the
// frame again, as it still holds the last picture.
void VideoWriter::Output::Repeat() {
  Output& o = *this;
  if (o.failed || o.closed) return;
  if (o.lastPicture) {
    // An intra-only picture decodes the same wherever it stands.
    PacketPtr copy(av_packet_clone(o.lastPicture.get()));
    copy->pts = copy->dts = o.nextFrame++;
    o.Mux(copy.get());
    return;
  }
  AVFrame* input = o.picture ? o.picture.get() : o.canvas.get();
  input->pts = o.nextFrame++;
  o.Encode(o.video.get(), o.videoStream, input);
}

void VideoWriter::Output::Sound(const std::vector<std::uint8_t>& bytes, int channels, double framesPerSecond,
                                double startSeconds) {
  Output& o = *this;
  if (o.failed || o.closed || !o.withAudio || bytes.empty()) return;
  const int rate = static_cast<int>(std::lround(framesPerSecond));
  // The first sound fixes the stream's channels and rate and lets the header go out. Later blocks
  // in another format are converted to it.
  if (!o.audio) {
    o.OpenAudio(channels, rate, startSeconds);
    o.WriteHeader();
  }
  if (o.failed || !o.Resampler(channels, rate)) return;
  // Samples are one byte each, so 4096 bytes in stereo are 2048 frames.
  o.Resample(bytes.data(), static_cast<int>(bytes.size()) / channels);
  o.EncodeSound(false);
}

// The order matters: the resampler's rest goes to the FIFO, the FIFO's rest to the encoder, and
// the null frame then draws out the encoder's last packets. The trailer comes after both streams
// are drained.
void VideoWriter::Output::Finish() {
  Output& o = *this;
  if (o.closed || !o.file) return;
  o.closed = true;
  if (!o.failed && o.audio) {
    if (o.resampler) o.Resample(nullptr, 0);
    o.EncodeSound(true);
    o.Encode(o.audio.get(), o.audioStream, nullptr);
  }
  if (o.video) o.Encode(o.video.get(), o.videoStream, nullptr);
  // Has an effect when sound was asked for but none came before the wait ran out; the file then
  // gets its pictures alone.
  o.WriteHeader();
  if (!o.failed && o.headerWritten) o.Check(av_write_trailer(o.file));
  if (o.file->pb) {
    // Closing flushes the buffer, so a full disk may be noticed only here. It is done after a
    // failure too, to release the file.
    const int err = avio_closep(&o.file->pb);
    if (!o.failed) o.Check(err);
  }
}

void VideoWriter::AddFrame(ScreenImage image) {
  if (!queue_) return;
  if (out_->pictureEncoders.empty()) {
    queue_->Post([this, image = std::move(image)] { out_->Picture(image); });
    return;
  }
  // Encoders take turns: with three of them, pictures 0 to 3 go to encoders 0, 1, 2 and 0.
  PictureEncoder& encoder = *out_->pictureEncoders[out_->nextEncoder];
  out_->nextEncoder = (out_->nextEncoder + 1) % out_->pictureEncoders.size();
  auto done = std::make_shared<std::promise<std::shared_ptr<EncodedPicture>>>();
  std::shared_future<std::shared_ptr<EncodedPicture>> encoded = done->get_future().share();
  encoder.queue().Post([&encoder, done, image = std::move(image)] { done->set_value(encoder.Encode(image)); });
  // Waits for this picture's result, so the file keeps the order of the calls even when a later
  // picture is encoded sooner.
  queue_->Post([this, encoded] { out_->MuxPicture(*encoded.get()); });
}

void VideoWriter::RepeatFrame() {
  if (queue_) queue_->Post([this] { out_->Repeat(); });
}

void VideoWriter::AddAudio(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond,
                           double startSeconds) {
  if (!queue_) return;
  // The bytes are copied because the caller's span may be gone when the job runs.
  queue_->Post([this, sound = std::vector<std::uint8_t>(bytes.begin(), bytes.end()), channels, framesPerSecond,
                startSeconds] { out_->Sound(sound, channels, framesPerSecond, startSeconds); });
}

// Finish is posted last, so pictures and sound already queued still get into the file. Drain waits
// for it; a second call finds no queue and returns.
void VideoWriter::Close() {
  if (!queue_) return;
  queue_->Post([this] { out_->Finish(); });
  queue_->Drain();
  queue_.reset();
}

#else  // built without FFmpeg's libraries

// Without the libraries just the message is kept; opened() and ok() are false from the start and
// the other calls do nothing.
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
