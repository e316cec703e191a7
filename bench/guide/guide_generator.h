// A deterministic generator of realistic XMLTV guides for the benchmarks: a
// <tv> with <channel> elements, then per channel and day a full schedule of
// <programme> elements with Brazilian times and offsets, Portuguese titles,
// descriptions, categories, episode numbers and the usual entities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace veld::bench {

struct GuideShape {
  std::size_t channels = 2000;
  int days = 7;
  std::uint64_t seed = 20261220;
};

// Writes the guide to `path` (streamed, so any size fits); returns its size
// in bytes. 2,000 channels × 7 days come to about 100 MB.
std::uint64_t write_guide(const std::filesystem::path& path, const GuideShape& shape);

// Writes a gzip file whose text is `head`, then `spaces` spaces, then `tail`:
// a few MB that decompress to GiBs. The spaces are deflated one MiB at a time
// after a full flush, which makes every MiB compress to the same bytes, so
// they are written, not compressed, and the file takes seconds to make.
// Returns the file's size, 0 on failure.
std::uint64_t write_gzip_bomb(const std::filesystem::path& path, std::string_view head, std::uint64_t spaces,
                              std::string_view tail);

}  // namespace veld::bench
