// tonvala-video.so: the video writer, the program's only tie to FFmpeg's
// libraries, handed to the program as a VideoSink.
#include "host/native/library_entries.h"
#include "host/native/video/video_writer.h"

namespace host {

namespace {
// Forwards every call to the VideoWriter it owns, so that the program needs only the VideoSink
// interface and no symbol of the writer.
class WriterInLibrary final : public VideoSink {
 public:
  WriterInLibrary(const std::string& path, const VideoFilm& film) : writer_(path, film) {}
  bool opened() const override { return writer_.opened(); }
  bool ok() const override { return writer_.ok(); }
  const std::string& error() const override { return writer_.error(); }
  void AddFrame(ScreenImage image) override { writer_.AddFrame(std::move(image)); }
  void RepeatFrame() override { writer_.RepeatFrame(); }
  void AddAudio(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond,
                double startSeconds) override {
    writer_.AddAudio(bytes, channels, framesPerSecond, startSeconds);
  }
  void Close() override { writer_.Close(); }

 private:
  VideoWriter writer_;
};

// Success is not checked here: the caller has to ask opened() and, on failure, error().
std::unique_ptr<VideoSink> Open(const std::string& path, const VideoFilm& film) {
  return std::make_unique<WriterInLibrary>(path, film);
}

// Static storage, so the table can be handed out by address.
constexpr VideoEntries ENTRIES{LIBRARY_INTERFACE, VideoWriter::Refusal, Open};
}  // namespace

}  // namespace host

// The pointer, and any sink made through it, must not be used after the library is unloaded, since
// their code and tables live in it.
TONVALA_LIBRARY_ENTRY const host::VideoEntries* TonvalaVideoEntries() { return &host::ENTRIES; }
