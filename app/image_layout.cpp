/*
 * Describes the program image to the loader, with the title picture as its one filled area.
 */
#include "app/image_layout.h"

#include <algorithm>
#include <cstddef>

extern const std::uint8_t TitlePictureFile[];
extern const std::size_t TitlePictureFileSize;

platform::ProgramImage BuildProgramImage() {
  platform::ProgramImage image;
  image.paragraphs = IMAGE_PARAGRAPHS;
  // A longer picture would run into the decoder's paragraphs.
  const std::size_t length = std::min<std::size_t>(TitlePictureFileSize, TITLE_PICTURE_BYTES);
  image.areas.push_back({std::uint32_t{IMAGE_PICTURE_PARA} * 16, {TitlePictureFile, length}});
  return image;
}
