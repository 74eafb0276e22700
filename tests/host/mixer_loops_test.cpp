// The face's choice of the mixer's loops, which the page's measurements
// make: by name among the forms this processor runs, and nothing else.
#include <gtest/gtest.h>

#include <string>

#include "host/face/player.h"

namespace {

class MixerLoops : public ::testing::Test {
 protected:
  void SetUp() override { chosen_ = host::player::MixerLoops(); }
  void TearDown() override { host::player::UseMixerLoops(chosen_.c_str()); }
  std::string chosen_;
};

TEST_F(MixerLoops, ThePortableLoopsAndBackByName) {
  ASSERT_TRUE(host::player::UseMixerLoops("portable"));
  EXPECT_STREQ(host::player::MixerLoops(), "portable");
  ASSERT_TRUE(host::player::UseMixerLoops(chosen_.c_str()));
  EXPECT_EQ(host::player::MixerLoops(), chosen_);
}

TEST_F(MixerLoops, AnyOtherNameChangesNothing) {
  for (const char* name : {"", "Portable", "portable ", "simd", "none"}) {
    EXPECT_FALSE(host::player::UseMixerLoops(name)) << '"' << name << '"';
    EXPECT_EQ(host::player::MixerLoops(), chosen_) << '"' << name << '"';
  }
}

}  // namespace
