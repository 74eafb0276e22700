// How the installer chooses the values of the install block, checked against
// the block this build carries and against the card engine's own divisor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "app/build_config.h"
#include "app/install_block.h"
#include "card/detect.h"
#include "card/pcm.h"
#include "installer/install_values.h"
#include "platform/machine.h"

namespace {

// Copies what follows the marker in the build's install block. Each call returns a fresh vector,
// so a test can overwrite its copy and still compare it with the block as built.
std::vector<std::uint8_t> BlockBody() {
  std::vector<std::uint8_t> body(installer::BODY_SIZE);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = InstallBlock[installer::MARKER_SIZE + i];
  return body;
}

TEST(InstallValues, TheBuildsDefaultsAreWhatTheInstallerWritesForTheirRate) {
  // The step constant is stored as two 16-bit words: 0x0054 and 0x0300 make 0x00540300.
  const installer::InstallValues defaults{DEFAULT_INSTALL_RESERVED, DEFAULT_OUTPUT_RATE,
                                          (std::uint32_t{DEFAULT_STEP_HIGH} << 16) | DEFAULT_STEP_LOW};
  EXPECT_EQ(installer::ReadValues(BlockBody()), defaults);
  const installer::RatePlan plan = installer::PlanRate(DEFAULT_OUTPUT_RATE, installer::BuildOf(defaults));
  ASSERT_TRUE(plan.values) << plan.refusal;
  EXPECT_EQ(installer::BuildOf(defaults).name, std::string_view(PROGRAM_NAME));
  EXPECT_EQ(*plan.values, defaults);

  // Different values go in first, so a byte that this write changes and the next one fails to put
  // back shows up in the comparison.
  std::vector<std::uint8_t> body = BlockBody();
  installer::WriteValues(installer::InstallValues{0x1234, 22050, 0x00A25600}, body);
  installer::WriteValues(defaults, body);
  EXPECT_EQ(body, BlockBody()) << "writing the defaults back restores every byte";
}

// The rate written is the one whose sub-ticks come nearest the build's at
// the card's true rate: the worst of the common speeds is no further off
// than with the rate asked for, and any rate of the same divisor.
TEST(InstallValues, TheRateWrittenGivesSubTicksNearestTheBuildsDefaults) {
  // Rate and step are zero here, which leaves BuildOf only the reserved word to tell the build by.
  const installer::BuildDefaults& build = installer::BuildOf({DEFAULT_INSTALL_RESERVED, 0, 0});
  const double buildRate = installer::CardRate(build.divisor);
  // The largest relative error in sub-tick length over the common speeds. A tick entry divided by
  // the card's true rate gives a duration; one 0.998 times as long as the build's counts as 0.002
  // off.
  const auto worst = [&](std::uint32_t rate) {
    const double cardRate = installer::CardRate(installer::CardDivisor(rate));
    double off = 0;
    for (unsigned speed = installer::COMMON_SPEED_LOW; speed <= installer::COMMON_SPEED_HIGH; ++speed) {
      const double wanted = installer::TickEntry(build.outputRate, speed) / buildRate;
      off = std::max(off, std::abs(installer::TickEntry(rate, speed) / cardRate / wanted - 1));
    }
    return off;
  };
  for (std::uint32_t asked : {4182u, 11025u, 22050u, 33075u, 42607u}) {
    const installer::RatePlan plan = installer::PlanRate(asked, build);
    ASSERT_TRUE(plan.values) << asked;
    const std::uint32_t written = plan.values->outputRate;
    // The written rate may differ from the one asked for, but the card must run at the same speed
    // for both.
    EXPECT_EQ(installer::CardDivisor(written), installer::CardDivisor(asked)) << asked;
    EXPECT_EQ(plan.values->stepConstant, installer::StepConstantFor(written)) << asked;
    // The window includes the asked rate itself. Rates with another divisor are skipped, and 1e-12
    // absorbs floating-point rounding between equally good rates.
    for (std::uint32_t other = asked - 300; other <= asked + 300; ++other) {
      if (installer::CardDivisor(other) != installer::CardDivisor(asked)) continue;
      EXPECT_LE(worst(written), worst(other) + 1e-12) << asked << " written as " << written << ", " << other;
    }
  }
  EXPECT_EQ(installer::PlanRate(build.outputRate, build).values->outputRate, build.outputRate);
}

TEST(InstallValues, TheDivisorIsTheOneTheCardEngineComputes) {
  platform::Machine machine;
  // The engine takes twice the rate, returns false on success and leaves the divisor in its shadow
  // word. Doubled, 32767 still fits in 16 bits (65534) and 32768 no longer does (65536).
  for (std::uint32_t rate : {4182u, 11025u, 22050u, 32767u, 32768u, 33125u, 42607u, 44100u}) {
    ASSERT_FALSE(ComputeRateDivisor(rate * 2)) << rate;
    EXPECT_EQ(installer::CardDivisor(rate), ShadowWord(SHADOW_RATE_DIVISOR)) << rate;
  }
  // Fixed results as well, since the two computations could agree on a wrong divisor.
  EXPECT_EQ(installer::CardDivisor(42607), 14);
  EXPECT_EQ(installer::CardDivisor(33125), 18);
  EXPECT_EQ(installer::CardDivisor(22050), 27);
}

TEST(InstallValues, StepConstantKeepsThePitch) {
  // The step grows as the rate falls, so that rate times step stays nearly constant: 22050 has
  // 0x00A25600, and half that rate has 0x0144AD00, double but for rounding.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {42607, 0x00540300}, {33125, 0x006C1000}, {22050, 0x00A25600}, {11025, 0x0144AD00}, {42613, 0x00540000}};
  for (auto [rate, step] : cases) EXPECT_EQ(installer::StepConstantFor(rate), step) << rate;
  // Below the lowest rate even C-1 (period 856) gets no step; at it, it does.
  EXPECT_LT(installer::HighestSilentPeriod(installer::StepConstantFor(installer::LOWEST_RATE)), 856);
  // One less is already too low, which pins LOWEST_RATE as the exact limit.
  EXPECT_GE(installer::HighestSilentPeriod(installer::StepConstantFor(installer::LOWEST_RATE - 1)), 856);
}

TEST(InstallValues, RatesAreAcceptedWhereTheCardPlaysThemInTune) {
  const std::uint32_t accepted[] = {4182, 11025, 22050, 33075, 33125, 42607, 42613};
  for (std::uint32_t rate : accepted) {
    const installer::RatePlan plan = installer::PlanRate(rate);
    ASSERT_TRUE(plan.values) << rate << ": " << plan.refusal;
    EXPECT_NEAR(plan.cardRate / rate, 1.0, installer::RATE_TOLERANCE) << rate;
  }
  // 4181 and 42614 lie just outside the limits. 40000 lies between accepted rates and is still
  // refused, so a range check alone is not enough.
  const std::uint32_t refused[] = {0, 10, 4181, 40000, 42614, 44100, 44101, 65535};
  for (std::uint32_t rate : refused) {
    const installer::RatePlan plan = installer::PlanRate(rate);
    EXPECT_FALSE(plan.values) << rate;
    // The test relies on this wording, so a reworded refusal must keep the phrase.
    EXPECT_NE(plan.refusal.find("cannot make"), std::string::npos) << rate;
  }
  EXPECT_EQ(installer::HighestRate(), 42613u);
}

TEST(InstallValues, TheRatesNearOneAreTheCardsNeighboursOfIt) {
  for (std::uint32_t near : {1000u, 8000u, 11025u, 22050u, 33075u, 44100u, 50000u}) {
    const auto choices = installer::RatesNear(near);
    ASSERT_FALSE(choices.empty()) << near;
    for (const installer::CardRateChoice& c : choices) {
      // A choice carries both a rate to ask for and the card's true rate; the first must lead to
      // the stated divisor and be accepted by PlanRate.
      EXPECT_EQ(installer::CardDivisor(c.rate), c.divisor) << near;
      EXPECT_TRUE(installer::PlanRate(c.rate).values) << near;
    }
    if (choices.size() == 2) {
      // Two choices enclose the wanted rate, slower one first, with adjacent divisors. A wanted
      // rate out of range is clamped before comparing: 50000 counts as 42613.
      const std::uint32_t inRange = std::clamp(near, installer::LOWEST_RATE, installer::HighestRate());
      EXPECT_EQ(choices[0].divisor, choices[1].divisor + 1) << near;
      EXPECT_LE(choices[0].cardRate, inRange) << near;
      EXPECT_GE(choices[1].cardRate, inRange) << near;
    }
  }
}

}  // namespace
