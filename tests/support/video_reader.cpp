/*
 * Decodes a whole media file into a DecodedVideo through FFmpeg. Reader opens the file, picks the
 * best video and audio streams, and sends each packet to the decoder of its stream; decoded frames
 * go to Picture, which counts them and keeps at most the one near the wanted time, or to Sound,
 * which appends 16-bit samples. After the last packet both decoders are flushed. One packet and
 * one frame are reused throughout, so each is unreferenced after use.
 */
#include "tests/support/video_reader.h"

#ifdef TONVALA_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>
#include <utility>

namespace testing_support {

namespace {

struct Decoder {
  AVCodecContext* ctx = nullptr;
  int index = -1;
  // Freeing a null context is allowed, so a stream that was never opened needs no special case.
  ~Decoder() { avcodec_free_context(&ctx); }
};

bool OpenDecoder(AVFormatContext* file, AVMediaType type, Decoder& d, DecodedStream& info) {
  d.index = av_find_best_stream(file, type, -1, -1, nullptr, 0);
  if (d.index < 0) return false;
  const AVCodecParameters* par = file->streams[d.index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return false;
  d.ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(d.ctx, par);
  if (avcodec_open2(d.ctx, codec, nullptr) < 0) return false;
  // This is the decoder's name, which can differ from the format's: AV1 may read "libdav1d".
  // Filled only on success, so a failed stream leaves info empty.
  info.codec = codec->name;
  info.width = par->width;
  info.height = par->height;
  info.sampleRate = par->sample_rate;
  info.channels = par->ch_layout.nb_channels;
  info.format = type == AVMEDIA_TYPE_VIDEO ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format))
                                           : av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format));
  return true;
}

class Reader {
 public:
  Reader(DecodedVideo& out, double pictureAt) : out_(out), pictureAt_(pictureAt) {}
  // The Decoder members are destroyed after this body, once the input is closed; their contexts
  // hold their own copy of the stream parameters.
  ~Reader() {
    sws_freeContext(scaler_);
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avformat_close_input(&file_);
  }

  void Run(const std::string& path) {
    if (avformat_open_input(&file_, path.c_str(), nullptr, nullptr) < 0) return;
    if (avformat_find_stream_info(file_, nullptr) < 0) return;
    out_.opened = true;
    for (const auto& [key, field] : {std::pair{"title", &out_.title}, std::pair{"comment", &out_.comment}}) {
      if (const AVDictionaryEntry* e = av_dict_get(file_->metadata, key, nullptr, 0)) *field = e->value;
    }
    if (OpenDecoder(file_, AVMEDIA_TYPE_VIDEO, video_, out_.video)) {
      const AVStream* s = file_->streams[video_.index];
      out_.framesPerSecond = av_q2d(s->r_frame_rate.num ? s->r_frame_rate : s->avg_frame_rate);
    }
    OpenDecoder(file_, AVMEDIA_TYPE_AUDIO, audio_, out_.audio);
    while (av_read_frame(file_, packet_) >= 0) {
      if (packet_->stream_index == video_.index) {
        // Key frames are counted from packet flags, frames from decoder output.
        out_.keyFrames += (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        Decode(video_, packet_);
      }
      if (packet_->stream_index == audio_.index) Decode(audio_, packet_);
      av_packet_unref(packet_);
    }
    // A null packet starts draining: decoders hold frames back for reordering, and without this
    // the last ones would be missing from the count.
    if (video_.ctx) Decode(video_, nullptr);
    if (audio_.ctx) Decode(audio_, nullptr);
  }

 private:
  void Decode(Decoder& d, const AVPacket* p) {
    if (avcodec_send_packet(d.ctx, p) < 0) ++out_.errors;
    // A packet can yield no frame or several, so frames are taken until the decoder asks for more
    // input (EAGAIN) or is drained (EOF).
    while (true) {
      const int err = avcodec_receive_frame(d.ctx, frame_);
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
      if (err < 0) {
        ++out_.errors;
        return;
      }
      // Timestamps count in the stream's time base: 512 at 1/12800 is 0.04 s.
      const double seconds = frame_->best_effort_timestamp * av_q2d(file_->streams[d.index]->time_base);
      if (&d == &video_) Picture(seconds);
      else Sound(seconds);
      av_frame_unref(frame_);
    }
  }

  void Picture(double seconds) {
    ++out_.frames;
    // Within half a frame's duration counts as a hit. At 25 frames per second that is 0.02 s, so
    // asking for 1.0 takes the frame at 1.00 and not those at 0.96 or 1.04.
    if (pictureAt_ < 0 || std::fabs(seconds - pictureAt_) >= 0.5 / out_.framesPerSecond) return;
    const int w = frame_->width, h = frame_->height;
    // Size stays the same, so only the pixel format changes; the context is reused while its
    // parameters match.
    scaler_ = sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(frame_->format), w, h,
                                   AV_PIX_FMT_0RGB32, SWS_POINT, nullptr, nullptr, nullptr);
    out_.picture.assign(static_cast<std::size_t>(w) * h, 0);
    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(out_.picture.data())};
    const int lines[1] = {4 * w};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, planes, lines);
    // From planar RGB the unused byte comes out as FFh.
    for (std::uint32_t& pixel : out_.picture) pixel &= 0xFFFFFF;
  }

  void Sound(double seconds) {
    // The first audio frame sets the start time and the conversion. Input and output rates are
    // equal, so just the sample format and layout in memory change.
    if (!resampler_) {
      out_.soundStartSeconds = seconds;
      swr_alloc_set_opts2(&resampler_, &frame_->ch_layout, AV_SAMPLE_FMT_S16, frame_->sample_rate,
                          &frame_->ch_layout, static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0,
                          nullptr);
      swr_init(resampler_);
    }
    const std::size_t channels = static_cast<std::size_t>(frame_->ch_layout.nb_channels);
    const std::size_t at = out_.samples.size();
    // Room is made for the full frame, then cut to what was converted: 1024 stereo samples take
    // 2048 entries. A failed conversion adds none.
    out_.samples.resize(at + static_cast<std::size_t>(frame_->nb_samples) * channels);
    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(out_.samples.data() + at)};
    const int made = swr_convert(resampler_, planes, frame_->nb_samples,
                                 const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
    out_.samples.resize(at + static_cast<std::size_t>(std::max(made, 0)) * channels);
  }

  DecodedVideo& out_;
  double pictureAt_;
  AVFormatContext* file_ = nullptr;
  AVPacket* packet_ = av_packet_alloc();
  AVFrame* frame_ = av_frame_alloc();
  Decoder video_;
  Decoder audio_;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
};

}  // namespace

DecodedVideo DecodeVideo(const std::string& path, double pictureAt) {
  av_log_set_level(AV_LOG_QUIET);
  DecodedVideo out;
  // The temporary Reader writes into out by reference and releases everything at the end of this
  // statement.
  Reader(out, pictureAt).Run(path);
  return out;
}

}  // namespace testing_support
#endif
