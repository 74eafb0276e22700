// What tonvala-install reads from and writes into a program's install block,
// and how it chooses the values for an output rate. Pure functions: no files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace installer {

inline constexpr char MARKER[] = "Install:";
inline constexpr std::size_t MARKER_SIZE = 8;
// The installer rewrites only the bytes after the marker.
inline constexpr std::size_t BODY_SIZE = 48;

// The three values the players' builds differ in (offsets 8 to 15).
struct InstallValues {
  std::uint16_t divisorWord = 0;   // offset 8: the card's timer divisor for the rate
  std::uint16_t outputRate = 0;    // offset 10, in Hz (stereo frames per second)
  std::uint32_t stepConstant = 0;  // offsets 12 (high word) and 14 (low word)
  bool operator==(const InstallValues&) const = default;
};

// Where the marker is: its one offset, or why the file cannot be installed.
struct MarkerSearch {
  std::optional<std::size_t> offset;
  std::string problem;  // empty when offset is set
};
MarkerSearch FindMarker(std::span<const std::uint8_t> file);

InstallValues ReadValues(std::span<const std::uint8_t> body);
void WriteValues(const InstallValues& values, std::span<std::uint8_t> body);

// The divisor the player's card engine derives from an output rate (stereo).
std::uint16_t CardDivisor(std::uint32_t outputRate);
// Frames per second the card plays with that divisor in stereo.
double CardRate(std::uint16_t divisor);
// 256 times the nearest whole number to the Amiga clock x 256 / rate: the
// resampling step constant that keeps pitch at this output rate.
std::uint32_t StepConstantFor(std::uint32_t outputRate);
// Periods up to this one are too high to resample at the installed rate and
// stand still (the step table holds no step for them).
std::uint16_t HighestSilentPeriod(std::uint32_t stepConstant);

// Accepted rates: the card makes them to within this fraction of pitch.
inline constexpr double RATE_TOLERANCE = 0.005;
// Below this rate even the lowest note of the period table stands still.
inline constexpr std::uint32_t LOWEST_RATE = 4182;
std::uint32_t HighestRate();

// The outcome of asking for a rate: the values to install, or a refusal.
struct RatePlan {
  std::optional<InstallValues> values;
  double cardRate = 0;         // what the card plays for the values (or would play)
  std::string refusal;         // one line, empty when values is set
};
RatePlan PlanRate(std::uint32_t requestedRate);

// One rate the card can make: the rate to ask for, its divisor, the true rate.
struct CardRateChoice {
  std::uint32_t rate = 0;
  std::uint16_t divisor = 0;
  double cardRate = 0;
};
// The rates the card makes nearest to `near` from below and from above
// (one entry when `near` is made exactly or lies outside the range).
std::vector<CardRateChoice> RatesNear(std::uint32_t near);

// The lines tonvala-install prints for an installed block and for --list.
std::vector<std::string> DescribeValues(const InstallValues& values);
std::vector<std::string> ListRates(std::span<const std::uint32_t> nearRates);

}  // namespace installer
