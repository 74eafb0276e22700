/*
 * Gathers what a film needs from the options, and its title from the first bytes of the module on
 * disk. FilmFor has TitleBytesOf read the raw bytes and ModuleTitle turn them into text; a module
 * that cannot be opened gives an empty title and no error.
 */
#include "host/outputs/film_settings.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "host/screen/cp437.h"

namespace host {

namespace {

constexpr std::size_t TITLE_BYTES = 20;

// The program opens the name as given, else with ".MOD" added.
std::vector<std::uint8_t> TitleBytesOf(const std::string& module) {
  std::vector<std::uint8_t> bytes(TITLE_BYTES);
  for (const std::string& name : {module, module + ".MOD"}) {
    std::ifstream in(name, std::ios::binary);
    if (!in) continue;
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the title leaves only the bytes it really had.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  }
  return {};
}

}  // namespace

std::string ModuleTitle(std::span<const std::uint8_t> titleBytes) {
  std::span<const std::uint8_t> shown = titleBytes.first(std::min(titleBytes.size(), TITLE_BYTES));
  // "1%aSong" becomes "Song".
  if (shown.size() >= 3 && shown[1] == '%' && shown[2] == 'a') shown = shown.subspan(3);
  std::string text;
  std::size_t kept = 0;  // bytes of text up to its last non-blank character
  for (const std::uint8_t b : shown) {
    if (b == '$') break;
    const std::uint8_t c = b == 0 ? ' ' : b;
    if (c == ' ' && text.empty()) continue;
    text += Cp437ToUtf8(c);
    if (c != ' ') kept = text.size();
  }
  // Cuts trailing blanks. The mark counts UTF-8 bytes, since one character may take several: "AB
  // " has 4 bytes, kept is 2, and "AB" remains.
  text.resize(kept);
  return text;
}

VideoFilm FilmFor(const HostOptions& options) {
  VideoFilm film;
  film.framesPerSecond = options.videoFps;
  film.withAudio = options.pc.card.present;
  film.width = options.videoWidth;
  film.height = options.videoHeight;
  if (options.tail.size() >= 2) {
    film.title = ModuleTitle(TitleBytesOf(options.tail[1]));
    film.fileName = std::filesystem::path(options.tail[1]).filename().string();
  }
  return film;
}

}  // namespace host
