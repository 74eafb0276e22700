// libFuzzer entry for the video writer's input: screens of any size and
// content, repeats and sound at any rate, in the order the input says, into
// the format and frame it picks; the file is then decoded back. Every film
// decodes without an error to as many frames as went in, and the lossless
// one's last picture is the last screen, scaled and placed as the writer
// promises.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/native/video/video_writer.h"
#include "tests/support/video_reader.h"

namespace {

constexpr int MAX_STEPS = 48;
constexpr const char* EXTENSIONS[] = {".mkv", ".mp4", ".webm"};
constexpr int SIZES[][2] = {{640, 480}, {1280, 720}, {656, 492}, {1920, 1080}};
constexpr int SCREENS[][2] = {{640, 480}, {640, 400}, {320, 200}, {720, 400}, {656, 492}, {1, 1}, {0, 0}};

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A colour of the noise: any, or for the lossless film one of 255, which
// with black fill a palette as the machine's screens never do.
std::uint32_t Noise(std::uint32_t x, bool lossless) {
  if (!lossless) return (x >> 8) & 0xFFFFFF;
  return (((x >> 8) % 255 + 1) * 2654435761u >> 8) & 0xFFFFFF;
}

// A screen of a few coloured bands and noise, from two bytes of the input.
host::ScreenImage Screen(Bytes& in, bool lossless) {
  const auto& size = SCREENS[in.Next() % std::size(SCREENS)];
  const std::uint8_t seed = in.Next();
  host::ScreenImage image{size[0], size[1], {}};
  image.pixels.resize(static_cast<std::size_t>(size[0]) * size[1]);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (seed & 1) x = x * 1103515245 + 12345;
    image.pixels[i] = (seed & 1) ? Noise(x, lossless) : static_cast<std::uint32_t>((i / 4096) * 0x112233u + seed) & 0xFFFFFF;
  }
  return image;
}

// What the writer promises for a screen: scaled by the largest whole number
// that fits (at least 1), in the middle, on black.
std::vector<std::uint32_t> Expected(const host::ScreenImage& s, int w, int h) {
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(w) * h, 0);
  if (s.width <= 0 || s.height <= 0) return frame;
  const int k = std::max(1, std::min(w / s.width, h / s.height));
  const int sw = std::min(s.width * k, w), sh = std::min(s.height * k, h);
  const int left = (w - sw) / 2, top = (h - sh) / 2;
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      frame[static_cast<std::size_t>(y + top) * w + x + left] = s.pixels[static_cast<std::size_t>(y / k) * s.width + x / k];
    }
  }
  return frame;
}

std::string ScratchDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/fuzz-video-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t formatByte = in.Next();
  const std::string path = ScratchDir() + "/film" + EXTENSIONS[formatByte % std::size(EXTENSIONS)];
  const bool lossless = formatByte % std::size(EXTENSIONS) == 0;
  const auto& frameSize = SIZES[in.Next() % std::size(SIZES)];
  host::VideoFilm film;
  film.width = frameSize[0];
  film.height = frameSize[1];
  film.framesPerSecond = 1 + in.Next() % 240;
  film.withAudio = in.Next() & 1;
  film.title = "fuzz \xE2\x98\xBA";
  film.fileName = "FUZZ.MOD";

  std::int64_t frames = 0;
  host::ScreenImage last;
  bool anyScreen = false;
  {
    host::VideoWriter writer(path, film);
    if (!writer.opened()) std::abort();
    double soundStart = 0;
    for (int step = 0; step < MAX_STEPS && !in.empty(); ++step) {
      switch (in.Next() % 3) {
        case 0: {
          host::ScreenImage s = Screen(in, lossless);
          last = s;
          anyScreen = true;
          writer.AddFrame(std::move(s));
          ++frames;
          break;
        }
        case 1:
          writer.RepeatFrame();
          ++frames;
          break;
        default: {
          const int channels = 1 + in.Next() % 2;
          const int rate = 4000 + in.Next() * 200;
          std::vector<std::uint8_t> sound(static_cast<std::size_t>(in.Next()) * 16 * channels);
          for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::uint8_t>(i * 7 + rate);
          writer.AddAudio(sound, channels, rate, soundStart);
          soundStart += 0.01;
          break;
        }
      }
    }
    writer.Close();
    if (!writer.ok()) std::abort();
  }
  if (frames == 0) return 0;
  const double lastAt = static_cast<double>(frames - 1) / film.framesPerSecond;
  const testing_support::DecodedVideo video = testing_support::DecodeVideo(path, lossless ? lastAt : -1);
  if (!video.opened || video.errors != 0 || video.frames != frames) std::abort();
  if (video.video.width != film.width || video.video.height != film.height) std::abort();
  if (lossless && video.picture != Expected(anyScreen ? last : host::ScreenImage{}, film.width, film.height)) std::abort();
  return 0;
}
