// Every test of the player starts as the program does after its reset: all
// program records at their start values, whatever the test before it left.
// A record that the reset misses shows up as a test that fails when the
// tests run shuffled in one process.
#include <gtest/gtest.h>

#include "app/program_reset.h"

namespace {

class CleanStart : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ResetProgramState(); }
};

const bool CLEAN_START_LISTENING = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CleanStart);
  return true;
}();

}  // namespace
