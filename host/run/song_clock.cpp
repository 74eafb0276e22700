#include "host/run/song_clock.h"

#include <algorithm>

namespace host {

std::uint64_t SongClock::LastRowFrame() const {
  std::uint64_t last = 0;
  for (const SongCourse::RowStart& start : course_.rowStarts) last = std::max(last, start.frames);
  return last;
}

void SongClock::Observe(std::uint8_t order, std::uint8_t row, std::uint64_t frames) {
  frames_ = frames;
  const std::pair<std::uint8_t, std::uint8_t> now{order, row};
  if (row_ == now) return;
  const std::uint64_t before = rowCourseFrame_ + (frames - rowPlayedFrame_);
  const std::optional<std::uint64_t> at = course_.RowFrame(order, row);
  // The song's own repeat: from the pass's last row to the row it repeats from.
  const bool repeat = !keyTyped_ && row_ && Repeats() && now == std::make_pair(course_.loopOrder, course_.loopRow) &&
                      rowCourseFrame_ == LastRowFrame();
  if (repeat) ++pass_;
  rowCourseFrame_ = at ? *at : before;
  rowPlayedFrame_ = frames;
  row_ = now;
  keyTyped_ = false;
}

double SongClock::Elapsed() const {
  std::uint64_t frames = rowCourseFrame_ + (frames_ - rowPlayedFrame_);
  // The program takes up a row a little before it is heard, so the time
  // in the pass's last row would run past the pass's end until the next
  // row is taken up; it stops there.
  if (course_.known) frames = std::min(frames, course_.passFrames);
  if (passes_ && Repeats()) frames += (pass_ - 1) * (course_.passFrames - course_.loopFrame);
  return course_.Seconds(frames);
}

double SongClock::Total() const {
  if (!course_.known) return 0;
  if (passes_ && Repeats()) {
    return course_.Seconds(course_.passFrames + (*passes_ - 1) * (course_.passFrames - course_.loopFrame));
  }
  return course_.Seconds(course_.passFrames);
}

}  // namespace host
