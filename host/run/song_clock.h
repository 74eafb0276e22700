// Where the song stands within its course, for the status line: the course
// says where each row first begins, so a jump by a key (+, -, ahead, back)
// or the song's own repeat moves the time as it moves the song. Time played
// in a row the course never saw counts on from the row before.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>

#include "host/run/song_course.h"

namespace host {

class SongClock {
 public:
  // `passes`: the passes a run of --loops=N plays; none for one that plays
  // for ever (the time then counts within the present pass).
  SongClock(SongCourse course, std::optional<unsigned> passes) : course_(std::move(course)), passes_(passes) {}
  // A key for the program moves the song: the next change of row is its jump,
  // not the song's repeat.
  void KeyTyped() { keyTyped_ = true; }
  // The program plays `order`/`row` after the card has played `frames`.
  void Observe(std::uint8_t order, std::uint8_t row, std::uint64_t frames);

  double Elapsed() const;
  double Total() const;  // 0: not known
  unsigned Pass() const { return pass_; }
  bool Repeats() const { return course_.known && course_.loops; }
  std::optional<unsigned> passes() const { return passes_; }

 private:
  std::uint64_t LastRowFrame() const;
  SongCourse course_;
  std::optional<unsigned> passes_;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> row_;
  std::uint64_t rowCourseFrame_ = 0;  // where the present row stands in the course
  std::uint64_t rowPlayedFrame_ = 0;  // and the card's frames when it began
  std::uint64_t frames_ = 0;
  unsigned pass_ = 1;
  bool keyTyped_ = false;
};

}  // namespace host
