// Videos of real runs, read back through the same libraries: the lossless
// file holds every pixel of the screen and every sample of the sound, the
// shared formats decode cleanly and sound like the recording, every way a
// run ends leaves a finished file, refusals and write failures are told in
// one line, and a film cut short by a full disk plays up to the cut.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/types.h"
#include "composer/mod_composer.h"
#include "tests/support/picture.h"
#include "tests/support/run_program.h"
#include "tests/support/video_reader.h"

namespace {

using testing_support::DecodedVideo;
using testing_support::DecodeVideo;
using testing_support::DemoModulePath;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::WavFile;

// Counts line ends, so a last line without a newline is not counted.
int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

#ifdef TONVALA_HAVE_FFMPEG

// Seconds of virtual time the run took, from its report.
double RunSeconds(const std::string& report) {
  // The ticks are counted at PIT_HZ a second. std::stod throws on text that is no number, which
  // fails the test.
  return std::stod(testing_support::ReportValue(report, "virtual_ticks")) / platform::PIT_HZ;
}

// One note on one channel, two rows a tick apart: a song of about three seconds.
std::string WriteShortSong(const std::string& dir) {
  composer::ModuleSpec song;
  song.title = "short";
  composer::ComposerSample sample;
  sample.name = "saw";
  // One rising ramp from -128 to 124 in steps of 4.
  for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<std::int8_t>(i * 4 - 128));
  // 32 words are the 64 bytes of the sample, so the whole ramp repeats.
  sample.repeatLengthWords = 32;
  song.samples.push_back(sample);
  song.patterns.resize(1);
  // Effect 0xF sets the speed to 2. At 2/50 s a row, the 64 rows last 2.56 s, which leaves room
  // for the tests that end a run at 1.5 s.
  song.patterns[0].rows[0][0] = {1, composer::NotePeriod("C-2"), 0x0F, 2};
  composer::WriteModuleFile(dir + "/SHORT.MOD", composer::ComposeModule(song));
  // The name has neither directory nor extension, so callers run the program with `dir` as its
  // working directory.
  return "SHORT";
}

// The decoded sound against the WAV: the best normalised correlation of the
// two mono mixes, over shifts of up to 60 ms, in a second from 1.5 s into
// the WAV. The decoded sound is read at the WAV's rate.
double SoundCorrelation(const DecodedVideo& video, const WavFile& wav) {
  const std::string& data = wav.data;
  const int rate = static_cast<int>(wav.rate);
  const int channels = video.audio.channels;
  // The WAV holds unsigned 8-bit stereo: two bytes a frame, each 128 at silence, so subtracting
  // 256 centres their sum on zero.
  auto wavAt = [&](std::size_t i) { return (static_cast<unsigned char>(data[2 * i]) + static_cast<unsigned char>(data[2 * i + 1])) - 256.0; };
  auto decodedAt = [&](double seconds) {
    const double pos = seconds * video.audio.sampleRate;
    const auto i = static_cast<std::size_t>(std::max(0.0, pos));
    // Past the end the decoded sound reads as silence, which lowers the score instead of reading
    // outside the samples.
    if ((i + 1) * channels >= video.samples.size()) return 0.0;
    double v = 0;
    for (int c = 0; c < channels; ++c) v += video.samples[i * channels + c];
    return v;
  };
  const std::size_t first = static_cast<std::size_t>(1.5 * rate);
  const std::size_t count = static_cast<std::size_t>(rate);
  // The window ends 2.5 s into the WAV; a shorter recording scores 0 and so fails the caller's
  // check.
  if (data.size() < 2 * (first + count)) return 0;
  double best = 0;
  // Lossy formats may delay the sound a little, hence the search. At 44100 Hz the shifts run from
  // -2646 to 2646 frames; stepping by 2 here and below quarters the work.
  for (int shift = -rate * 60 / 1000; shift <= rate * 60 / 1000; shift += 2) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = first; i < first + count; i += 2) {
      const double a = wavAt(i);
      const double b = decodedAt(static_cast<double>(static_cast<long>(i) + shift) / rate);
      ab += a * b;
      aa += a * a;
      bb += b * b;
    }
    // Dividing by both energies makes the score independent of loudness. A silent side is skipped,
    // as it would divide by zero. Since `best` starts at 0, inverted sound scores 0.
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

struct Filmed {
  testing_support::ProgramRun run;
  DecodedVideo video;
  WavFile wav;
  std::string report;
  std::string dir;
};

// Runs the program with film, WAV and report going to a fresh directory, then reads all three
// back. It checks nothing itself, so callers look at run.exitCode before trusting the rest.
// Options go in front because display and module come last on the command line.
Filmed Film(const std::string& name, std::vector<std::string> args, const std::string& display, double pictureAt,
            const std::string& module = DemoModulePath(), const RunOptions& options = {}) {
  Filmed f;
  f.dir = testing_support::MakeTempDir("video");
  args.insert(args.begin(), {"--video=" + f.dir + "/" + name, "--wav=" + f.dir + "/out.wav",
                             "--report=" + f.dir + "/report.txt"});
  args.push_back(display);
  args.push_back(module);
  RunOptions run = options;
  // A caller's own working directory is kept, for instance to find the short song there; the
  // outputs have absolute paths and do not depend on it.
  if (run.workDir.empty()) run.workDir = f.dir;
  f.run = RunProgram(TONVALA_EXE, args, run);
  f.video = DecodeVideo(f.dir + "/" + name, pictureAt);
  f.wav = testing_support::ReadWav(ReadFile(f.dir + "/out.wav"));
  f.report = ReadFile(f.dir + "/report.txt");
  return f;
}

void ExpectWholeFrames(const Filmed& f, int fps, const std::string& tag) {
  // One frame of slack covers the rounding at the end: 5 s at 25 fps may give 124 to 126 frames.
  EXPECT_NEAR(static_cast<double>(f.video.frames), RunSeconds(f.report) * fps, 1.0) << tag;
  EXPECT_NEAR(f.video.framesPerSecond, fps, 0.01) << tag;
}

#ifdef TONVALA_HAVE_PNG
struct LosslessCase {
  std::string display;
  double at;
  int fps;
  int top;  // where the screen's first row sits in the frame
};

TEST(Video, TheLosslessFileHoldsEveryPixelAndEverySample) {
  for (const LosslessCase& c : {LosslessCase{"01111000", 4.5, 60, 0}, LosslessCase{"01110000", 2.0, 60, 40},
                                LosslessCase{"01111000", 3.0, 25, 0}}) {
    const std::string tag = c.display + " @" + std::to_string(c.at) + " fps " + std::to_string(c.fps);
    const std::string shot = testing_support::MakeTempDir("shot") + "/shot.png";
    const Filmed f = Film("film.mkv",
                          {"--video-fps=" + std::to_string(c.fps), "--time-limit=5",
                           "--screenshot-at=" + std::to_string(c.at) + ":" + shot},
                          c.display, c.at);
    ASSERT_EQ(f.run.exitCode, 124) << tag << f.run.err;
    EXPECT_EQ(f.run.err, "") << tag;
    EXPECT_EQ(f.video.errors, 0) << tag;
    EXPECT_EQ(f.video.video.codec, "zmbv") << tag;
    // A player seeks to any second.
    EXPECT_GE(f.video.keyFrames, static_cast<std::int64_t>(RunSeconds(f.report))) << tag;
    EXPECT_EQ(f.video.video.width, 640) << tag;
    EXPECT_EQ(f.video.video.height, 480) << tag;
    EXPECT_EQ(f.video.audio.codec, "flac") << tag;
    EXPECT_EQ(f.video.audio.sampleRate, static_cast<int>(f.wav.rate)) << tag;
    EXPECT_EQ(f.video.audio.channels, 2) << tag;
    ExpectWholeFrames(f, c.fps, tag);

    const testing_support::Picture picture = testing_support::ReadPng(shot);
    ASSERT_EQ(f.video.picture.size(), 640u * 480u) << tag;
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = y >= c.top && y < c.top + picture.height;
        const std::uint32_t expected = inside ? picture.At(x, y - c.top) : 0;
        wrong += f.video.picture[static_cast<std::size_t>(y) * 640 + x] != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << tag;

    const std::string& data = f.wav.data;
    ASSERT_EQ(f.video.samples.size(), data.size()) << tag;
    long firstDifferent = -1;
    for (std::size_t i = 0; i < data.size() && firstDifferent < 0; ++i) {
      if ((f.video.samples[i] >> 8) + 128 != static_cast<unsigned char>(data[i]) || (f.video.samples[i] & 0xFF))
        firstDifferent = static_cast<long>(i);
    }
    EXPECT_EQ(firstDifferent, -1) << tag;
  }
}
#endif

TEST(Video, FilmingChangesNothingThatIsPlayed) {
  const std::string dir = testing_support::MakeTempDir("plain");
  const auto plain =
      RunProgram(TONVALA_EXE, {"--wav=" + dir + "/plain.wav", "--time-limit=4", "01111000", DemoModulePath()});
  ASSERT_EQ(plain.exitCode, 124) << plain.err;
  const Filmed f = Film("film.mkv", {"--time-limit=4"}, "01111000", -1);
  ASSERT_EQ(f.run.exitCode, 124) << f.run.err;
  // Without this, two empty recordings would compare equal below.
  ASSERT_TRUE(f.wav.valid);
  // EXPECT_EQ would print both recordings as text on a failure.
  EXPECT_TRUE(testing_support::ReadWav(ReadFile(dir + "/plain.wav")).data == f.wav.data);
}

struct SharedCase {
  std::string name;
  std::string videoCodec;
  std::string audioCodec;
  int audioRate;
};

TEST(Video, SharedFormatsDecodeCleanlyAndSoundLikeTheRecording) {
  // The audio rate is the codec's, not necessarily the WAV's, so SoundCorrelation looks samples up
  // by time. Four seconds cover its window, which ends at 2.5 s.
  for (const SharedCase& c : {SharedCase{"film.mp4", "h264", "aac", 44100}, SharedCase{"film.webm", "vp9", "opus", 48000}}) {
    const Filmed f = Film(c.name, {"--time-limit=4"}, "01111000", -1);
    ASSERT_EQ(f.run.exitCode, 124) << c.name << f.run.err;
    EXPECT_EQ(f.run.err, "") << c.name;
    EXPECT_EQ(f.video.errors, 0) << c.name;
    EXPECT_EQ(f.video.video.codec, c.videoCodec) << c.name;
    EXPECT_EQ(f.video.video.format, "yuv420p") << c.name;
    EXPECT_EQ(f.video.video.width, 640) << c.name;
    EXPECT_EQ(f.video.audio.codec, c.audioCodec) << c.name;
    EXPECT_EQ(f.video.audio.sampleRate, c.audioRate) << c.name;
    ExpectWholeFrames(f, 60, c.name);
    EXPECT_GT(SoundCorrelation(f.video, f.wav), 0.9) << c.name;
  }
}

// A `signal` of 0 sends none; the run then ends through `args` or with the song.
struct EndCase {
  std::string how;
  std::vector<std::string> args;
  int signal;
  int exitCode;
};

TEST(Video, EveryEndOfARunLeavesAFinishedFile) {
  // The signal is sent after 1.5 s of real waiting, so that run plays in real time; otherwise the
  // 2.56 s song could be over first. Its status of 128 + SIGTERM also shows that the program
  // caught the signal and exited by itself: a process killed by it would give -1.
  for (const EndCase& c : {EndCase{"song's end", {}, 0, 0}, EndCase{"stop key", {"--keys=esc@1.5"}, 0, 128},
                           EndCase{"time limit", {"--time-limit=1.5"}, 0, 124},
                           EndCase{"signal", {"--real-time", "--no-audio", "--no-window"}, SIGTERM, 128 + SIGTERM}}) {
    const std::string dir = testing_support::MakeTempDir("end");
    RunOptions options;
    options.workDir = dir;
    options.signal = c.signal;
    options.signalAfterSeconds = 1.5;
    const Filmed f = Film("film.mkv", c.args, "01111000", -1, WriteShortSong(dir), options);
    EXPECT_EQ(f.run.exitCode, c.exitCode) << c.how << f.run.err;
    EXPECT_EQ(f.video.errors, 0) << c.how;
    EXPECT_EQ(f.video.audio.codec, "flac") << c.how;
    // Rules out a film that is finished but almost empty: 20 frames are a third of a second.
    EXPECT_GT(f.video.frames, 20) << c.how;
    ExpectWholeFrames(f, 60, c.how);
    // Equal counts show that no sound was left in the encoder when the run ended.
    EXPECT_EQ(f.video.samples.size(), f.wav.data.size()) << c.how;
  }
}

// As with the other outputs: said once, the run plays on, and its status is 1.
TEST(Video, AWriteFailureIsToldOnceAndTheRunGoesOn) {
  const std::string dir = testing_support::MakeTempDir("full");
  RunOptions options;
  options.workDir = dir;
  options.fileSizeLimit = 60000;
  const auto run = RunProgram(TONVALA_EXE, {"--video=film.mkv", "--report=report.txt", "01111000", WriteShortSong(dir)},
                              options);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err.find("tonvala: cannot write film.mkv: "), 0u) << run.err;
  EXPECT_EQ(LineCount(run.err), 1) << run.err;
  const std::string report = ReadFile(dir + "/report.txt");
  EXPECT_GT(RunSeconds(report), 2.0);
  EXPECT_EQ(testing_support::ReportValue(report, "exit_code"), "0");
  // What reached the file plays: only the packet the cut went through, in
  // each stream, may be refused.
  const DecodedVideo cut = DecodeVideo(dir + "/film.mkv");
  ASSERT_TRUE(cut.opened);
  EXPECT_LE(cut.errors, 2);
  EXPECT_GT(cut.frames, 30);
}

#ifdef TONVALA_HAVE_PNG
struct SizeCase {
  std::string size;
  std::string display;
  int width, height;  // of the frame
  int scale;
};

// The screen scaled by a whole number with sharp pixels, in the middle of
// the frame on black, every pixel as the screenshot has it.
TEST(Video, AFrameSizeScalesTheScreenByAWholeNumber) {
  for (const SizeCase& c : {SizeCase{"1080p", "01111000", 1920, 1080, 2}, SizeCase{"720p", "01111000", 1280, 720, 1},
                            SizeCase{"1080p", "01110000", 1920, 1080, 2}, SizeCase{"1600x1200", "01111000", 1600, 1200, 2}}) {
    const std::string tag = c.size + " " + c.display;
    const std::string shot = testing_support::MakeTempDir("shot") + "/shot.png";
    const Filmed f = Film("film.mkv", {"--video-size=" + c.size, "--time-limit=3", "--screenshot-at=2.5:" + shot},
                          c.display, 2.5);
    ASSERT_EQ(f.run.exitCode, 124) << tag << f.run.err;
    EXPECT_EQ(f.video.errors, 0) << tag;
    ASSERT_EQ(f.video.video.width, c.width) << tag;
    ASSERT_EQ(f.video.video.height, c.height) << tag;
    const testing_support::Picture picture = testing_support::ReadPng(shot);
    const int left = (c.width - picture.width * c.scale) / 2;
    const int top = (c.height - picture.height * c.scale) / 2;
    ASSERT_EQ(f.video.picture.size(), static_cast<std::size_t>(c.width) * c.height) << tag;
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int sx = x - left, sy = y - top;
        const bool inside = sx >= 0 && sy >= 0 && sx < picture.width * c.scale && sy < picture.height * c.scale;
        const std::uint32_t expected = inside ? picture.At(sx / c.scale, sy / c.scale) : 0;
        wrong += f.video.picture[static_cast<std::size_t>(y) * c.width + x] != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << tag;
  }
  const Filmed mp4 = Film("film.mp4", {"--video-size=720p", "--time-limit=2"}, "01111000", -1);
  EXPECT_EQ(mp4.video.errors, 0);
  EXPECT_EQ(mp4.video.video.width, 1280);
  EXPECT_EQ(mp4.video.video.height, 720);
}
#endif

// The module's title as the program shows it, decoded from code page 437,
// and the module's file name.
TEST(Video, TheFilmIsNamedAfterTheModule) {
  const std::string dir = testing_support::MakeTempDir("title");
  composer::ModuleSpec song;
  song.title = std::string("Caf\x82 \x01 \x9C") + '\0';
  song.patterns.resize(1);
  composer::WriteModuleFile(dir + "/TITLED.MOD", composer::ComposeModule(song));
  for (const char* name : {"film.mkv", "film.mp4", "film.webm"}) {
    const Filmed f = Film(name, {"--time-limit=1"}, "01111000", -1, dir + "/TITLED.MOD");
    EXPECT_EQ(f.video.title, "Caf\u00E9 \u263A \u00A3") << name;
    EXPECT_EQ(f.video.comment, "TITLED.MOD") << name;
  }
}

// The lossless film's memory does not grow with the song: its pictures go
// through short queues to at most four encoders of about 8 MB each. How many
// of them run at once depends on the machine's load, so the margin holds
// them all; a film whose memory grew with its length would take hundreds of
// megabytes more in the 32 further seconds.
TEST(Video, ALongerFilmTakesNoMoreMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make the program's memory another figure";
#endif
  long peak[2] = {};
  for (int n = 0; n < 2; ++n) {
    const std::string dir = testing_support::MakeTempDir("memory");
    const auto run = RunProgram(TONVALA_EXE, {"--video=" + dir + "/film.mkv", "--time-limit=" + std::to_string(8 + 32 * n),
                                              "01111000", DemoModulePath()});
    ASSERT_EQ(run.exitCode, 124) << run.err;
    peak[n] = run.peakKilobytes;
  }
  EXPECT_LE(peak[0], 150 * 1024);
  EXPECT_LE(peak[1], 150 * 1024);
  EXPECT_LE(peak[1], peak[0] + 40 * 1024);
}

// The four bytes of a box's size and then its type, from the file's start.
std::vector<std::string> TopBoxes(const std::string& bytes, std::size_t count) {
  std::vector<std::string> types;
  for (std::size_t at = 0; types.size() < count && at + 8 <= bytes.size();) {
    const std::uint32_t size = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 24 |
                                                          static_cast<unsigned char>(bytes[at + 1]) << 16 |
                                                          static_cast<unsigned char>(bytes[at + 2]) << 8 |
                                                          static_cast<unsigned char>(bytes[at + 3]));
    types.push_back(bytes.substr(at + 4, 4));
    if (size < 8) break;
    at += size;
  }
  return types;
}

// An .mp4 carries its index at the front and comes in fragments: cut off by
// a full disk, it still plays up to near the cut.
TEST(Video, AnMp4StartsWithItsIndexAndACutOnePlaysUpToTheCut) {
  const std::string dir = testing_support::MakeTempDir("mp4");
  const Filmed whole = Film("film.mp4", {"--time-limit=8"}, "01111000", -1);
  ASSERT_EQ(whole.run.exitCode, 124) << whole.run.err;
  const std::string bytes = ReadFile(whole.dir + "/film.mp4");
  const std::vector<std::string> boxes = TopBoxes(bytes, 3);
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "ftyp");
  EXPECT_EQ(boxes[1], "moov");
  EXPECT_EQ(boxes[2], "moof");

  // Cut at half the whole file's size: the cut file decodes to about the
  // first half of the frames, less at most the last fragment's second.
  RunOptions options;
  options.workDir = dir;
  options.fileSizeLimit = static_cast<long>(bytes.size() / 2);
  const auto run = RunProgram(TONVALA_EXE, {"--video=film.mp4", "--time-limit=8", "01111000", DemoModulePath()}, options);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const DecodedVideo cut = DecodeVideo(dir + "/film.mp4");
  ASSERT_TRUE(cut.opened);
  // Only the packet the cut went through, in each stream, may be refused.
  EXPECT_LE(cut.errors, 2);
  EXPECT_EQ(cut.video.codec, "h264");
  EXPECT_GT(cut.frames, whole.video.frames / 2 - 2 * 60);
  EXPECT_LE(cut.frames, whole.video.frames / 2 + 60);
  EXPECT_GT(cut.samples.size(), 0u);

  // Killed after three seconds of a run at the wall clock's pace: all but
  // the last fragment's second or so plays.
  RunOptions kill;
  kill.workDir = testing_support::MakeTempDir("killed");
  kill.signal = SIGKILL;
  kill.signalAfterSeconds = 3.0;
  const auto killed = RunProgram(TONVALA_EXE, {"--video=film.mp4", "--real-time", "--no-audio", "--no-window", "01111000",
                                               DemoModulePath()},
                                 kill);
  EXPECT_EQ(killed.signal, SIGKILL);
  const DecodedVideo rest = DecodeVideo(kill.workDir + "/film.mp4");
  ASSERT_TRUE(rest.opened);
  EXPECT_LE(rest.errors, 2);
  EXPECT_GE(rest.frames, 60);
}

#endif  // TONVALA_HAVE_FFMPEG

// An extension that names no format is a command line the host does not
// understand (the refused option and the hint to --help); a file the
// libraries cannot write is one line. Neither lets the program run.
TEST(Video, RefusalsAreToldBeforeTheRun) {
  struct Refusal {
    std::string file;
    int exitCode;
    std::string message;
    int lines;
  };
  const std::string dir = testing_support::MakeTempDir("refuse");
#ifdef TONVALA_HAVE_FFMPEG
  // With FFmpeg built in, a missing directory makes the file unwritable; without it, even a path
  // in an existing directory is refused.
  const Refusal unwritable{"/nonexistent-dir/film.mkv", 1, "tonvala: cannot write /nonexistent-dir/film.mkv: ", 1};
#else
  const Refusal unwritable{dir + "/film.mkv", 1, "tonvala: cannot write " + dir + "/film.mkv: ", 1};
#endif
  for (const Refusal& c : {Refusal{dir + "/film.avi", 2, "tonvala: invalid value in '--video=" + dir + "/film.avi'", 2},
                           unwritable}) {
    // The text dump is requested only as evidence: it would have content had the program run.
    const auto run = RunProgram(TONVALA_EXE,
                                {"--video=" + c.file, "--text-dump=" + dir + "/dump.txt", "00000000", DemoModulePath()});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.file << run.err;
    EXPECT_EQ(run.err.find(c.message), 0u) << run.err;
    EXPECT_EQ(LineCount(run.err), c.lines) << run.err;
    EXPECT_EQ(ReadFile(dir + "/dump.txt"), "") << "the program did not run";
  }
}

}  // namespace
