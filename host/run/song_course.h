// How the player goes through a song, as seen by watching it play: the row
// starts in the order it plays them, until the song ends or a row comes back
// in a state already seen. A row's state is its order position, its pattern
// row and the speed it plays at: the next row and how long this one lasts
// follow from these and the pattern data alone (B, D and F act within the
// row that holds them and keep nothing for later rows), so a state seen
// twice means the song repeats from there for ever.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/zeroed_table.h"

namespace host {

struct SongCourse {
  bool known = false;   // false: the run ended before the song did (no card, a failure)
  bool loops = false;
  std::uint64_t passFrames = 0;  // card frames of one pass: up to the song's end or the first repeated row
  std::uint64_t loopFrame = 0;   // where the repeated row first began
  std::uint8_t loopOrder = 0, loopRow = 0;
  std::uint64_t blockFrames = 0;  // card frames of one output block
  double frameRate = 0;           // card frames per second
  // The row starts in the order they play, each order position and row
  // once, where it first begins.
  struct RowStart {
    std::uint8_t order, row;
    std::uint64_t frames;
  };
  std::vector<RowStart> rowStarts;

  // Where `order`/`row` first begins, in card frames.
  std::optional<std::uint64_t> RowFrame(std::uint8_t order, std::uint8_t row) const;
  double Seconds(std::uint64_t frames) const { return frameRate > 0 ? static_cast<double>(frames) / frameRate : 0; }
  // The frame after the block in which the repeated row of pass `passes`
  // begins: where a recording of that many passes ends.
  std::uint64_t EndFrame(unsigned passes) const;
};

// Collects the row starts of one watched run.
class CourseWatch {
 public:
  // A row begins `frames` card frames into the song; true once its state
  // was seen before (the course is then complete).
  bool RowStarts(std::uint8_t order, std::uint8_t row, std::uint16_t speed, std::uint64_t frames);
  // The song ended after `frames` card frames.
  void SongEnded(std::uint64_t frames);
  const SongCourse& course() const { return course_; }
  SongCourse& course() { return course_; }

 private:
  // The speeds a row has begun with, each as an index + 1 into states_ (0:
  // none); a row's first state is the one in firstState_, the others follow
  // it by `next`. A song's rows mostly begin at one speed, so a row start
  // costs a look at the row's own entry, not a search, and the tables hold
  // a few bytes a row: as two maps of nodes they were about a fortieth of a
  // whole render.
  struct State {
    std::uint64_t frames;
    std::uint16_t speed;
    std::uint32_t next;
  };
  std::vector<State> states_;
  platform::ZeroedTable<std::array<std::uint32_t, 256 * 256>> firstState_;  // by order * 256 + row
  SongCourse course_;
};

// The course as key=value lines, for --course.
std::string CourseLines(const SongCourse& course);
// "m:ss.s" for a time in seconds.
std::string ClockText(double seconds);
// The line that tells where a looping song repeats, after one pass was written.
std::string RepeatLine(const SongCourse& course, unsigned passes);

}  // namespace host
