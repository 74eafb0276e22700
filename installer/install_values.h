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
  std::uint16_t divisorWord = 0;   // offset 8: the build's own default divisor, which names the build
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

// What a build ships with: its rate, the divisor the card gets for it (also
// the word at offset 8 that names the build) and its name. The installer
// keeps the word at 8, so that a program installed for another rate still
// says which build it is, and chooses the rate it writes so that a row
// lasts as long as with the build's defaults.
struct BuildDefaults {
  std::uint16_t outputRate = 0;
  std::uint16_t divisor = 0;
  const char* name = "";
};
inline constexpr BuildDefaults LARGE_BUILD{42607, 14, "tonvala"};
inline constexpr BuildDefaults SMALL_BUILD{33125, 18, "tonvala-s"};
// The build a block belongs to, by its word at 8; an unknown word (a file
// from elsewhere) is taken for tonvala.
const BuildDefaults& BuildOf(const InstallValues& values);

// Samples per sub-tick at `speed` for an output rate, as the player's tick
// table holds them: rate x speed / 250, rounded down to an even count.
std::uint16_t TickEntry(std::uint32_t outputRate, unsigned speed);
// The speeds songs commonly play at, over which the tempo is judged.
inline constexpr unsigned COMMON_SPEED_LOW = 3;
inline constexpr unsigned COMMON_SPEED_HIGH = 8;
// How much faster than the nominal speed/50 seconds a row plays at `speed`
// when the card plays the values (its true rate), as a fraction.
double TempoDeviation(const InstallValues& values, unsigned speed);

// The outcome of asking for a rate: the values to install, or a refusal.
struct RatePlan {
  std::optional<InstallValues> values;
  double cardRate = 0;         // what the card plays for the values (or would play)
  std::string refusal;         // one line, empty when values is set
};
// The written OutputRate is the one, among those that give the card the
// requested rate's divisor, whose sub-ticks come closest to the build's
// defaults at the common speeds (the worst of them, then all speeds, then
// the nearest to the request); StepConstant follows from it by the pitch
// formula.
RatePlan PlanRate(std::uint32_t requestedRate, const BuildDefaults& build = LARGE_BUILD);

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
