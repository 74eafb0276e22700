// The WAV file on disk while a recording goes on: whole blocks that end on
// 128 KiB boundaries of the file, each announced by the header before it.
#include "host/outputs/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"

namespace {

constexpr std::size_t BLOCK = 128 * 1024;
constexpr double RATE = 22050;

TEST(WavBlocks, TheFileOnDiskEndsOnABlockBoundaryAndAnnouncesAllItHolds) {
  const std::string path = testing_support::MakeTempDir("wav-blocks") + "/w.wav";
  host::WavWriter wav(path);
  ASSERT_TRUE(wav.ok()) << wav.error();
  // Pieces of an odd size, as the card hands them over, with bytes that
  // tell where each one sits.
  const std::size_t piece = 3001 * 2;
  std::size_t sent = 0;
  std::vector<std::uint8_t> bytes(piece);
  struct Moment {
    std::size_t sent;  // sound handed over so far, at least
    std::size_t file;  // the file's length on disk then
  };
  for (const Moment m : {Moment{BLOCK, BLOCK}, Moment{2 * BLOCK + 10000, 2 * BLOCK}, Moment{5 * BLOCK, 5 * BLOCK}}) {
    while (sent < m.sent) {
      for (std::size_t i = 0; i < piece; ++i) bytes[i] = static_cast<std::uint8_t>((sent + i) % 251);
      wav.Write(bytes, 2, RATE);
      sent += piece;
    }
    const testing_support::WavFile file = testing_support::ReadWav(testing_support::ReadFile(path));
    EXPECT_TRUE(file.valid) << m.sent;
    EXPECT_EQ(host::WavWriter::HEADER_BYTES + file.data.size(), m.file) << m.sent;
    EXPECT_EQ(file.dataSize, file.data.size()) << m.sent;
  }
  wav.Close();
  ASSERT_TRUE(wav.ok()) << wav.error();
  const testing_support::WavFile file = testing_support::ReadWav(testing_support::ReadFile(path));
  EXPECT_TRUE(file.valid);
  ASSERT_EQ(file.data.size(), sent);
  EXPECT_EQ(file.dataSize, sent);
  bool inOrder = true;
  for (std::size_t i = 0; i < sent; ++i) inOrder &= static_cast<std::uint8_t>(file.data[i]) == i % 251;
  EXPECT_TRUE(inOrder);
}

}  // namespace
