/*
 * Records where a song's rows begin and derives from that the length of a pass and the end of a
 * recording. CourseWatch::RowStarts takes row starts in playing order until it returns true, or
 * SongEnded closes the course; after that the pass fields hold what EndFrame and the text
 * functions work with. The block size and frame rate are not derived here: they are set through
 * the mutable course().
 */
#include "host/run/song_course.h"

#include <cmath>
#include <cstdio>

namespace host {

std::uint64_t SongCourse::EndFrame(unsigned passes) const {
  const std::uint64_t loopLength = passFrames - loopFrame;
  // With passFrames 1000, loopFrame 200 and 3 passes this is 1000 + 2 * 800 = 2600; 0 passes count
  // as 1.
  const std::uint64_t repeatAt = passFrames + (passes > 1 ? passes - 1 : 0) * loopLength;
  if (blockFrames == 0) return repeatAt;
  // Blocks of 512 turn 2600 into 6 * 512 = 3072; a repeat exactly on a block boundary still takes
  // in the whole block that starts there.
  return (repeatAt / blockFrames + 1) * blockFrames;
}

std::optional<std::uint64_t> SongCourse::RowFrame(std::uint8_t order, std::uint8_t row) const {
  for (const RowStart& start : rowStarts) {
    if (start.order == order && start.row == row) return start.frames;
  }
  return std::nullopt;
}

bool CourseWatch::RowStarts(std::uint8_t order, std::uint8_t row, std::uint16_t speed, std::uint64_t frames) {
  std::uint32_t* link = &(*firstState_)[order * 256u + row];
  if (*link == 0) course_.rowStarts.push_back({order, row, frames});
  while (*link != 0 && states_[*link - 1].speed != speed) link = &states_[*link - 1].next;
  if (*link == 0) {
    states_.push_back({frames, speed, 0});
    *link = static_cast<std::uint32_t>(states_.size());
    return false;
  }
  // A state first seen at frame 200 and back at 1000 gives a pass of 1000 frames, of which the
  // last 800 repeat.
  course_.known = true;
  course_.loops = true;
  course_.passFrames = frames;
  course_.loopFrame = states_[*link - 1].frames;
  course_.loopOrder = order;
  course_.loopRow = row;
  return true;
}

void CourseWatch::SongEnded(std::uint64_t frames) {
  course_.known = true;
  course_.loops = false;
  course_.passFrames = frames;
}

std::string CourseLines(const SongCourse& course) {
  if (!course.known) return "course=unknown\n";
  char text[400];
  int n = std::snprintf(text, sizeof text, "course=%s\npass_frames=%llu\npass_seconds=%.3f\nframe_rate=%.6f\n",
                        course.loops ? "repeats" : "ends", static_cast<unsigned long long>(course.passFrames),
                        course.Seconds(course.passFrames), course.frameRate);
  if (course.loops) {
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                  "loop_position=%02x\nloop_row=%02x\nloop_frames=%llu\nloop_seconds=%.3f\n", course.loopOrder,
                  course.loopRow, static_cast<unsigned long long>(course.loopFrame), course.Seconds(course.loopFrame));
  }
  return text;
}

std::string ClockText(double seconds) {
  // Cutting to whole tenths first keeps the fields in step: 59.97 becomes 599 tenths and reads
  // 0:59.9, not 0:60.0.
  const double tenths = std::floor(seconds * 10);
  const long whole = static_cast<long>(tenths / 10);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", whole / 60, whole % 60, static_cast<long>(tenths) % 10);
  return text;
}

std::string RepeatLine(const SongCourse& course, unsigned passes) {
  char text[200];
  std::snprintf(text, sizeof text,
                "the song repeats from position %02x row %02x (at %s) after %s; %u pass%s written, "
                "--loops=N for more\n",
                course.loopOrder, course.loopRow, ClockText(course.Seconds(course.loopFrame)).c_str(),
                ClockText(course.Seconds(course.passFrames)).c_str(), passes, passes == 1 ? "" : "es");
  return text;
}

}  // namespace host
