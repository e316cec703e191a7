// Reading a file at given offsets, from several threads at once, as a large
// playlist is read.
#include "platform/input_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace veld::platform {
namespace {

TEST(InputFile, ReadsAtOffsetsFromSeveralThreadsAndStopsAtTheEnd) {
  testing::TempDir temp;
  const auto path = temp.path() / "lista.m3u";
  std::string text;
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) text += "#EXTINF:-1,Canal " + std::to_string(i) + "\n";
  std::ofstream(path, std::ios::binary) << text;
  auto opened = InputFile::open(path);
  ASSERT_TRUE(std::holds_alternative<InputFile>(opened));
  InputFile& file = std::get<InputFile>(opened);
  ASSERT_EQ(std::get<std::uint64_t>(file.size()), text.size());

  // Each thread reads its own pieces; none moves where the others read.
  constexpr std::size_t threads = 8, piece = 100000;
  std::vector<std::string> got(threads);
  {
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < threads; ++t)
      readers.emplace_back([&, t] {
        for (std::uint64_t at = t * piece; at < text.size(); at += threads * piece) {
          std::string buffer(piece, '\0');
          const auto read = file.read_at(buffer.data(), piece, at);
          if (!std::holds_alternative<std::size_t>(read)) return;
          buffer.resize(std::get<std::size_t>(read));
          if (buffer != text.substr(at, piece)) return;
        }
        got[t] = "ok";
      });
    for (std::thread& reader : readers) reader.join();
  }
  for (std::size_t t = 0; t < threads; ++t) EXPECT_EQ(got[t], "ok") << t;

  // Past the end: what is there, then nothing.
  char tail[64];
  const auto near_end = file.read_at(tail, sizeof tail, text.size() - 10);
  ASSERT_TRUE(std::holds_alternative<std::size_t>(near_end));
  EXPECT_EQ(std::string(tail, std::get<std::size_t>(near_end)), text.substr(text.size() - 10));
  const auto beyond = file.read_at(tail, sizeof tail, text.size() + 100);
  ASSERT_TRUE(std::holds_alternative<std::size_t>(beyond));
  EXPECT_EQ(std::get<std::size_t>(beyond), 0u);
  // The plain read still begins at the start.
  const auto first = file.read(tail, 8);
  ASSERT_TRUE(std::holds_alternative<std::size_t>(first));
  EXPECT_EQ(std::string(tail, 8), "#EXTINF:");
}

}  // namespace
}  // namespace veld::platform
