/*
 * Finds a program's install block, reads and rewrites its values, and works out which values suit
 * a requested output rate. Planning goes from the request to the card's divisor, on to the rate
 * the card really plays, then through a tolerance check to a search for the rate whose tick table
 * best keeps the build's tempo. Suggestions go the other way, from divisors back to rates.
 * FindMarker takes the whole file, while reading and writing take just the bytes after the marker.
 */
#include "installer/install_values.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/install_block.h"
#include "card/pcm.h"

namespace installer {

namespace {

constexpr std::uint64_t AMIGA_CLOCK = 3579545;
// The period table's highest note (B-3).
constexpr std::uint16_t HIGHEST_NOTE_PERIOD = 113;
// Offsets within the block, counted from the first byte of the marker.
constexpr std::size_t DIVISOR_WORD_OFFSET = 8;

// FindMarker checks for INSTALL_BLOCK_SIZE bytes, while callers cut out BODY_SIZE after the
// marker; the two must agree (8 + 48 = 56), or the body could run past the checked bytes.
static_assert(MARKER_SIZE + BODY_SIZE == INSTALL_BLOCK_SIZE);

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Block offsets count the marker but `body` starts after it, so offset 10 is body[2]; offsets
// below 8 would wrap around. The low byte comes first.
std::uint16_t Word(std::span<const std::uint8_t> body, std::size_t blockOffset) {
  const std::size_t at = blockOffset - MARKER_SIZE;
  return static_cast<std::uint16_t>(body[at] | (body[at + 1] << 8));
}

void PutWord(std::span<std::uint8_t> body, std::size_t blockOffset, std::uint16_t value) {
  const std::size_t at = blockOffset - MARKER_SIZE;
  body[at] = static_cast<std::uint8_t>(value & 0xFF);
  body[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

bool EngineTakes(std::uint32_t rate) {
  const std::uint64_t timerRate = std::uint64_t{rate} * 2;
  return timerRate >= LOWEST_TIMER_RATE && timerRate <= HIGHEST_TIMER_RATE;
}

std::uint32_t Distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// How much faster the card plays than the block assumes: pitch and tempo alike.
double Deviation(std::uint32_t rate, double cardRate) { return cardRate / rate - 1.0; }

bool Accepted(std::uint32_t rate) {
  // The range checks come first: they keep zero away from the division in Deviation, and rates too
  // large to double in 32 bits away from CardDivisor.
  return rate >= LOWEST_RATE && EngineTakes(rate) &&
         std::abs(Deviation(rate, CardRate(CardDivisor(rate)))) <= RATE_TOLERANCE;
}

// The rate to ask for so that the card gets `divisor`: the true rate rounded
// down, which the engine's integer quotient maps back to the same divisor.
std::optional<CardRateChoice> ChoiceFor(std::uint16_t divisor) {
  if (divisor == 0) return std::nullopt;
  const auto rate = static_cast<std::uint32_t>((TIMER_CLOCK / 2) / divisor);
  // A rate is offered only if asking for it leads back to the same divisor and passes the
  // tolerance, so that PlanRate does not refuse what a refusal suggested.
  if (!Accepted(rate) || CardDivisor(rate) != divisor) return std::nullopt;
  return CardRateChoice{rate, divisor, CardRate(divisor)};
}

std::string DescribeChoices(const std::vector<CardRateChoice>& choices) {
  std::string text;
  for (const CardRateChoice& c : choices) {
    if (!text.empty()) text += " or ";
    text += Format("--rate=%u (divisor %u, the card plays %.3f Hz)", c.rate, c.divisor, c.cardRate);
  }
  return text;
}

// How far the sub-ticks at `rate` (on the card's true rate) are from the
// build's: the worst relative difference over the common speeds, then the
// sum over all speeds.
struct TickFit {
  double worstCommon = 0;
  double sumAll = 0;
};

constexpr unsigned SPEEDS = 32;
// The speed a song plays at until an effect sets another.
constexpr unsigned START_SPEED = 6;

TickFit FitOf(std::uint32_t rate, double cardRate, const BuildDefaults& build) {
  const double buildRate = CardRate(build.divisor);
  TickFit fit;
  for (unsigned speed = 1; speed < SPEEDS; ++speed) {
    // An entry divided by the card's true rate is the sub-tick's length in seconds, so rates with
    // different divisors can be compared. At 42607 Hz and speed 6 the entry is 1022; an entry of
    // 1020 at the same card rate would be off by 2/1022, about 0.2 %.
    const double wanted = TickEntry(build.outputRate, speed) / buildRate;
    const double off = std::abs(TickEntry(rate, speed) / cardRate / wanted - 1.0);
    fit.sumAll += off;
    if (speed >= COMMON_SPEED_LOW && speed <= COMMON_SPEED_HIGH) fit.worstCommon = std::max(fit.worstCommon, off);
  }
  return fit;
}

// Fits that differ by less than rounding noise are the same fit.
constexpr double FIT_EPSILON = 1e-12;

bool Better(const TickFit& a, const TickFit& b) {
  // The sum counts only when the worst cases tie. When neither fit is better than the other,
  // RateForTempo lets nearness decide.
  if (std::abs(a.worstCommon - b.worstCommon) > FIT_EPSILON) return a.worstCommon < b.worstCommon;
  return a.sumAll < b.sumAll - FIT_EPSILON;
}

// Among the rates that give the card `divisor`, the one whose sub-ticks fit
// the build's best; of equal fits, the one nearest to `requested`.
std::uint32_t RateForTempo(std::uint32_t requested, std::uint16_t divisor, const BuildDefaults& build) {
  const double cardRate = CardRate(divisor);
  // The card plays all candidates equally fast; what differs is how their tick entries round. The
  // request stays unless a strictly better fit turns up, since no rate is nearer to it than
  // itself.
  std::uint32_t best = requested;
  TickFit bestFit = FitOf(requested, cardRate, build);
  const auto lowest = static_cast<std::uint32_t>(TIMER_CLOCK / 2 / (divisor + 1) + 1);
  const auto highest = static_cast<std::uint32_t>(TIMER_CLOCK / 2 / divisor);
  for (std::uint32_t rate = std::max(lowest, LOWEST_RATE); rate <= highest; ++rate) {
    if (CardDivisor(rate) != divisor) continue;
    const TickFit fit = FitOf(rate, cardRate, build);
    const bool nearer = rate < requested ? requested - rate < Distance(best, requested)
                                         : rate - requested < Distance(best, requested);
    if (Better(fit, bestFit) || (!Better(bestFit, fit) && nearer)) {
      best = rate;
      bestFit = fit;
    }
  }
  return best;
}

std::string Refusal(std::uint32_t requested, const std::string& why, std::uint32_t near) {
  return Format("the card cannot make %u Hz: %s; nearest it makes: ", requested, why.c_str()) +
         DescribeChoices(RatesNear(near));
}

// The tempo the tick table really gives on the card: at the speed most
// songs start with, and the worst of the common speeds.
std::string TempoLine(const InstallValues& v) {
  double worst = 0;
  for (unsigned speed = COMMON_SPEED_LOW; speed <= COMMON_SPEED_HIGH; ++speed) {
    const double deviation = TempoDeviation(v, speed);
    if (std::abs(deviation) > std::abs(worst)) worst = deviation;
  }
  return Format("tempo          %+.3f %% at speed %u, %+.3f %% at worst of speeds %u-%u",
                100 * TempoDeviation(v, START_SPEED), START_SPEED, 100 * worst, COMMON_SPEED_LOW, COMMON_SPEED_HIGH);
}

}  // namespace

MarkerSearch FindMarker(std::span<const std::uint8_t> file) {
  const auto* begin = file.data();
  const auto* end = begin + file.size();
  const auto* marker = reinterpret_cast<const std::uint8_t*>(MARKER);
  const auto* first = std::search(begin, end, marker, marker + MARKER_SIZE);
  if (first == end) return {std::nullopt, "no install block (marker \"Install:\" not found)"};
  if (static_cast<std::size_t>(end - first) < INSTALL_BLOCK_SIZE) {
    return {std::nullopt, "the install block is cut off by the end of the file"};
  }
  // A second marker leaves it open which block the program uses, so neither is taken. Searching
  // from first + 1 skips just the match already found.
  if (std::search(first + 1, end, marker, marker + MARKER_SIZE) != end) {
    return {std::nullopt, "the marker \"Install:\" occurs more than once"};
  }
  return {static_cast<std::size_t>(first - begin), {}};
}

InstallValues ReadValues(std::span<const std::uint8_t> body) {
  InstallValues v;
  v.divisorWord = Word(body, DIVISOR_WORD_OFFSET);
  v.outputRate = Word(body, INSTALL_OUTPUT_RATE_OFFSET);
  // The high word comes first although each word has its low byte first: 0x00540300 is stored as
  // 54 00 00 03.
  v.stepConstant = (std::uint32_t{Word(body, INSTALL_STEP_HIGH_OFFSET)} << 16) | Word(body, INSTALL_STEP_LOW_OFFSET);
  return v;
}

void WriteValues(const InstallValues& values, std::span<std::uint8_t> body) {
  PutWord(body, DIVISOR_WORD_OFFSET, values.divisorWord);
  PutWord(body, INSTALL_OUTPUT_RATE_OFFSET, values.outputRate);
  PutWord(body, INSTALL_STEP_HIGH_OFFSET, static_cast<std::uint16_t>(values.stepConstant >> 16));
  PutWord(body, INSTALL_STEP_LOW_OFFSET, static_cast<std::uint16_t>(values.stepConstant & 0xFFFF));
}

const BuildDefaults& BuildOf(const InstallValues& values) {
  return values.divisorWord == SMALL_BUILD.divisor ? SMALL_BUILD : LARGE_BUILD;
}

std::uint16_t TickEntry(std::uint32_t outputRate, unsigned speed) {
  // Clearing the lowest bit makes the count even: 33125 x 6 / 250 is 795 and becomes 794.
  return static_cast<std::uint16_t>((outputRate * speed / 250) & ~1u);
}

double TempoDeviation(const InstallValues& values, unsigned speed) {
  const double nominal = speed / 250.0;
  // Both are seconds per sub-tick, and a shorter one means a faster song, hence nominal over
  // plays. The rate must be high enough for a nonzero entry.
  const double plays = TickEntry(values.outputRate, speed) / CardRate(CardDivisor(values.outputRate));
  return nominal / plays - 1.0;
}

std::uint16_t CardDivisor(std::uint32_t outputRate) { return RateDivisor(outputRate * 2); }

double CardRate(std::uint16_t divisor) { return static_cast<double>(TIMER_CLOCK) / divisor / 2.0; }

std::uint32_t StepConstantFor(std::uint32_t outputRate) {
  const std::uint64_t scaled = AMIGA_CLOCK * 256;
  // Adding half the rate rounds to the nearest whole number, and multiplying by 256 comes after,
  // so the low byte is zero. For 42607 Hz, 916363520 / 42607 rounds to 21507, and times 256 gives
  // 5505792 (0x00540300). A rate of zero would divide by zero; PlanRate turns it away beforehand.
  return static_cast<std::uint32_t>((scaled + outputRate / 2) / outputRate * 256);
}

std::uint16_t HighestSilentPeriod(std::uint32_t stepConstant) {
  // For periods up to the high word, stepConstant / period is 65536 or more. At 4182 Hz that word
  // is 855, at 4181 Hz it is 856.
  return static_cast<std::uint16_t>(stepConstant >> 16);
}

std::uint32_t HighestRate() {
  // The higher the rate, the farther apart the rates of neighbouring divisors lie, so the limit
  // itself may miss the tolerance. LOWEST_RATE ends the walk in any case.
  std::uint32_t rate = HIGHEST_TIMER_RATE / 2;
  while (rate > LOWEST_RATE && !Accepted(rate)) --rate;
  return rate;
}

RatePlan PlanRate(std::uint32_t requested, const BuildDefaults& build) {
  if (std::uint64_t{requested} * 2 > HIGHEST_TIMER_RATE) {
    return {std::nullopt, 0, Refusal(requested, Format("it takes at most %u Hz", HIGHEST_TIMER_RATE / 2), HighestRate())};
  }
  if (requested < LOWEST_RATE) {
    return {std::nullopt, 0,
            Refusal(requested, Format("below %u Hz even the lowest notes stand still", LOWEST_RATE), LOWEST_RATE)};
  }
  const std::uint16_t divisor = CardDivisor(requested);
  const double cardRate = CardRate(divisor);
  if (!Accepted(requested)) {
    return {std::nullopt, cardRate,
            Refusal(requested, Format("with divisor %u it would play %.3f Hz, %+.2f %% off pitch and tempo", divisor,
                                      cardRate, 100 * Deviation(requested, cardRate)),
                    requested)};
  }
  const std::uint32_t written = RateForTempo(requested, divisor, build);
  // The step constant must follow the written rate, not the request. The word at 8 comes from
  // `build`, so a block with an unknown word, taken for tonvala, gets 14.
  const InstallValues values{build.divisor, static_cast<std::uint16_t>(written), StepConstantFor(written)};
  return {values, cardRate, {}};
}

std::vector<CardRateChoice> RatesNear(std::uint32_t near) {
  const std::uint32_t clamped = std::clamp(near, LOWEST_RATE, HighestRate());
  const std::uint16_t atOrAbove = CardDivisor(clamped);  // the card plays at least `clamped` with it
  std::vector<CardRateChoice> choices;
  // A larger divisor plays slower, so one more gives the neighbour below. It is left out when the
  // card plays `clamped` exactly.
  if (CardRate(atOrAbove) > clamped) {
    if (const auto below = ChoiceFor(static_cast<std::uint16_t>(atOrAbove + 1))) choices.push_back(*below);
  }
  if (const auto at = ChoiceFor(atOrAbove)) choices.push_back(*at);
  return choices;
}

std::vector<std::string> DescribeValues(const InstallValues& v) {
  std::vector<std::string> lines;
  lines.push_back(Format("output rate    %u Hz", v.outputRate));
  lines.push_back(Format("step constant  0x%08X (%u)", v.stepConstant, v.stepConstant));
  lines.push_back(Format("word at 8      %u (%s)", v.divisorWord, BuildOf(v).name));
  if (!EngineTakes(v.outputRate)) {
    lines.push_back("card           refuses this rate and stays at 11025 Hz mono");
    return lines;
  }
  const std::uint16_t divisor = CardDivisor(v.outputRate);
  const double cardRate = CardRate(divisor);
  lines.push_back(Format("card           divisor %u, plays %.3f Hz", divisor, cardRate));
  // The exact constant would be the Amiga clock x 65536 / rate, so this is the ratio of played to
  // true pitch. With 5505792 and a card playing exactly 42607 Hz it is 0.99998.
  const double pitch = static_cast<double>(v.stepConstant) * cardRate / (static_cast<double>(AMIGA_CLOCK) * 65536.0);
  lines.push_back(Format("pitch          %+.3f %%", 100 * (pitch - 1.0)));
  if (v.outputRate != 0) lines.push_back(TempoLine(v));
  const std::uint16_t silent = HighestSilentPeriod(v.stepConstant);
  if (silent >= HIGHEST_NOTE_PERIOD) {
    lines.push_back(Format("highest notes  periods up to %u stand still at this rate", silent));
  }
  return lines;
}

std::vector<std::string> ListRates(std::span<const std::uint32_t> nearRates) {
  std::vector<std::string> lines{"near      --rate  divisor  card plays"};
  for (const std::uint32_t near : nearRates) {
    for (const CardRateChoice& c : RatesNear(near)) {
      lines.push_back(Format("%5u Hz  %6u  %7u  %.3f Hz", near, c.rate, c.divisor, c.cardRate));
    }
  }
  return lines;
}

}  // namespace installer
