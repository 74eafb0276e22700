#include "host/run/module_guess.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace host {

namespace {

// Where each layout keeps its song length (the order list follows one byte
// later) and how long its header is.
struct Layout {
  std::size_t songLengthAt;
  std::size_t headerBytes;
};
constexpr Layout FIFTEEN_SAMPLES{470, 600};
constexpr Layout THIRTY_ONE_SAMPLES{950, 1084};
constexpr std::size_t SIGNATURE_AT = 1080;
constexpr std::array<std::string_view, 4> SIGNATURES = {"M.K.", "M!K!", "FLT4", "4CHN"};
constexpr unsigned MAX_SONG_LENGTH = 128;
constexpr std::uint8_t FIRST_BAD_ORDER = 128;

bool HasSignature(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < SIGNATURE_AT + 4) return false;
  const std::string_view at(reinterpret_cast<const char*>(bytes.data() + SIGNATURE_AT), 4);
  return std::find(SIGNATURES.begin(), SIGNATURES.end(), at) != SIGNATURES.end();
}

// A song of 1 to 128 positions whose order entries name patterns, in a
// header that holds at least one zero byte: every module's does (the
// padding of its names, unused samples, the order entries after the song),
// a text never does.
bool HoldsASong(std::span<const std::uint8_t> bytes, Layout layout) {
  if (bytes.size() < layout.headerBytes) return false;
  const unsigned length = bytes[layout.songLengthAt];
  if (length == 0 || length > MAX_SONG_LENGTH) return false;
  const auto orders = bytes.subspan(layout.songLengthAt + 2, length);
  if (std::any_of(orders.begin(), orders.end(), [](std::uint8_t o) { return o >= FIRST_BAD_ORDER; })) return false;
  const auto header = bytes.first(layout.headerBytes);
  return std::find(header.begin(), header.end(), 0) != header.end();
}

}  // namespace

std::string WhyNoModule(std::span<const std::uint8_t> bytes, std::uint64_t fileSize) {
  if (fileSize == 0) return "an empty file";
  if (fileSize < FIFTEEN_SAMPLES.headerBytes) return "too short for a module's header";
  if (HasSignature(bytes) || HoldsASong(bytes, THIRTY_ONE_SAMPLES) || HoldsASong(bytes, FIFTEEN_SAMPLES)) return {};
  return "its header holds no song";
}

std::string WhyFileIsNoModule(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // The program's own read error tells of a file that does not open.
  if (!file) return {};
  std::array<std::uint8_t, MODULE_GUESS_BYTES> bytes{};
  file.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  const auto got = static_cast<std::size_t>(file.gcount());
  file.clear();
  file.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(file.tellg(), 0));
  return WhyNoModule(std::span<const std::uint8_t>(bytes.data(), got), size);
}

}  // namespace host
