#include "services/cache.h"

#include "platform/paths.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <random>
#include <system_error>

namespace veld {
namespace fs = std::filesystem;

std::optional<fs::path> data_folder_path(const platform::Environment& env) {
  auto folder = platform::app_data_folder(env);
  if (!folder) return std::nullopt;
  platform::make_private_folder(*folder);
  return folder;
}

fs::path cache_folder_path(const platform::Environment& env) {
  auto folder = platform::app_data_folder(env);
  if (!folder) {
    // No per-user folder: a "cache" beside the working folder, whose owner
    // decides who may read it.
    std::error_code ignored;
    fs::create_directories("cache", ignored);
    return "cache";
  }
  platform::make_private_folder(*folder);
  platform::make_private_folder(*folder / "cache");
  return *folder / "cache";
}

namespace {

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;  // the initial words with k0 = k1 = 0

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();  // c = 1
    v0 ^= m;
  }
};

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t m = 0;
  for (int i = 7; i >= 0; --i) m = (m << 8) | p[i];
  return m;
}

}  // namespace

std::uint64_t url_hash64(std::string_view text) {
  SipState s;
  const std::uint64_t length = text.size() + 1;  // the text, then 0xFF
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) s.compress(load_le64(bytes + pos));
  unsigned char tail[8] = {};
  std::size_t rest = text.size() - pos;
  std::memcpy(tail, bytes + pos, rest);
  tail[rest++] = 0xFF;
  if (rest == 8) {
    s.compress(load_le64(tail));
    std::memset(tail, 0, sizeof tail);
    rest = 0;
  }
  std::uint64_t last = load_le64(tail) | (length << 56);
  s.compress(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();  // d = 3
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

bool is_hash_hex(std::string_view text) {
  if (text.empty() || text.size() > 16) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::filesystem::path data_file_path(const platform::Environment& env, std::string_view name) {
  auto folder = data_folder_path(env);
  return folder ? *folder / name : std::filesystem::path(name);
}

std::string hash_hex(std::uint64_t hash) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[hash & 0xF]);
    hash >>= 4;
  } while (hash != 0);
  return out;
}

std::string cache_file_name(std::string_view prefix, std::string_view url) {
  std::string name(prefix);
  name += hash_hex(url_hash64(url));
  name += ".m3u";
  return name;
}

fs::path guide_cache_path(const fs::path& cache_folder, std::string_view url) {
  return cache_folder / (std::string("epg_") + hash_hex(url_hash64(url)) + ".xml");
}

namespace {

// Only one instance runs, so a download's leftovers at start-up are a dead
// run's.
void tidy_download_folder(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    std::error_code ignored;
    // symlink_status: a link is judged as itself, never by its target.
    if (!fs::is_regular_file(entry.symlink_status(ignored))) continue;
    if (entry.path().extension() == ".curl" || entry.path().extension() == ".part")
      fs::remove(entry.path(), ignored);
    else
      platform::make_private_file(entry.path());
  }
}

}  // namespace

void tidy_cache_folder(const platform::Environment& env) {
  // Without a per-user folder downloads go to a "cache" relative to the
  // working folder, which may hold anyone's files: left alone.
  const auto folder = platform::app_data_folder(env);
  if (!folder) return;
  const fs::path cache = *folder / "cache";
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(cache, error))) return;
  // Earlier versions made both folders open to everyone.
  platform::make_private_folder(*folder);
  platform::make_private_folder(cache);
  tidy_download_folder(cache);
  // The channel logos' downloads, in a folder of their own.
  if (fs::is_directory(fs::symlink_status(cache / "logos", error))) tidy_download_folder(cache / "logos");
}

fs::path unique_path_beside(const fs::path& destination, std::string_view extension) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  fs::path temporary = destination;
  temporary += ".";
  temporary += hash_hex(random());
  temporary += "-";
  temporary += std::to_string(++counter);
  temporary += extension;
  return temporary;
}

}  // namespace veld
