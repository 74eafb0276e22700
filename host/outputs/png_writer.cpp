/*
 * Turns away an empty picture or an unusable library, then opens the output and hands its
 * descriptor to the library's writer.
 */
#include "host/outputs/png_writer.h"

#include <cstring>

#include "host/outputs/output_open.h"

namespace host {

std::string PngRefusal(const PictureFileLibrary* library) {
  if (library && library->write) return {};
  return "no PNG library" + (library ? " (" + library->problem + ")" : std::string());
}

std::string WritePng(const std::string& path, const ScreenImage& image, const PictureFileLibrary& library) {
  if (image.width == 0 || image.height == 0) return "no picture on the screen";
  if (std::string refusal = PngRefusal(&library); !refusal.empty()) return refusal;
  // Opening gives the name to a fresh file, so both refusals come first and leave an existing file
  // as it was.
  OutputFile output = OutputFile::Open(path);
  if (!output.ok()) return std::strerror(output.error());
  // The writer closes the file from here on.
  return library.write(output.Release(), image);
}

}  // namespace host
