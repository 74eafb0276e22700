// One line on standard error that tells how far a batch has come: modules
// done of all, the one the batch now waits for, the time so far. It is
// drawn only when standard error is a terminal, and put aside for every
// line written above it.
#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace host {

class ProgressLine {
 public:
  explicit ProgressLine(std::size_t total);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows the state now; `current` is empty once nothing runs.
  void Show(std::size_t done, const std::string& current);
  // Writes `text` (whole lines) where the line stood, then draws it again.
  void WriteAbove(const std::string& text);
  // Takes the line away for good.
  void Clear();

 private:
  void Draw();

  bool shown_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::string current_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point drawnAt_{};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace host
