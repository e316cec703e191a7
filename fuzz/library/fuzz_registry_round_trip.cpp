// The registry reader and writer over any bytes, with the real protection
// under a fixed key: what is written reads back as what was read, lines and
// fields that were kept come back byte for byte, a protected text that does
// not open stays as it was, and no URL is written in the clear.
#include "library/registry.h"
#include "platform/data_protection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The key the seeds' protected texts were made with: bytes 0 to 31.
std::string fixed_key() {
  std::string key(32, '\0');
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(i);
  return key;
}

// A folder of this process's own for the key file, removed at exit.
fs::path key_folder;

void remove_key_folder() {
  std::error_code ignored;
  fs::remove_all(key_folder, ignored);
}

veld::platform::DataProtection& protection() {
  static std::unique_ptr<veld::platform::SystemDataProtection> instance = [] {
    key_folder = fs::temp_directory_path() / ("veld-fuzz-registry-" + std::to_string(std::random_device{}()));
    fs::create_directories(key_folder);
    std::atexit(remove_key_folder);
    const fs::path key_file = key_folder / "veld.key";
    std::ofstream(key_file, std::ios::binary) << fixed_key();
    fs::permissions(key_file, fs::perms::owner_read | fs::perms::owner_write);
    return std::make_unique<veld::platform::SystemDataProtection>(key_file);
  }();
  return *instance;
}

bool same_field(const std::optional<std::string>& url_a, const std::optional<std::string>& stored_a,
                const std::optional<std::string>& url_b, const std::optional<std::string>& stored_b) {
  if (url_a != url_b) return false;
  // Without a URL the text is kept as stored; a URL is protected afresh.
  return url_a || stored_a == stored_b;
}

bool same(const veld::RegistryContents& a, const veld::RegistryContents& b) {
  if (a.entries.size() != b.entries.size() || a.kept_lines != b.kept_lines) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const veld::PlaylistEntry &x = a.entries[i], &y = b.entries[i];
    if (x.name != y.name || x.location != y.location || x.kept_fields != y.kept_fields ||
        !same_field(x.source_url, x.stored_source_url, y.source_url, y.stored_source_url) ||
        !same_field(x.epg_url, x.stored_epg_url, y.epg_url, y.stored_epg_url))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  veld::platform::DataProtection& keyed = protection();
  const veld::RegistryContents read = veld::parse_registry(text, keyed);
  const std::string written = veld::format_registry(read, keyed);
  const veld::RegistryContents again = veld::parse_registry(written, keyed);
  if (!same(read, again)) std::abort();
  if (veld::kept_line_count(read) != veld::kept_line_count(again)) std::abort();
  for (const veld::PlaylistEntry& entry : again.entries) {
    if (entry.source_url && !keyed.is_protected(entry.stored_source_url.value_or(""))) std::abort();
    if (entry.epg_url && !keyed.is_protected(entry.stored_epg_url.value_or(""))) std::abort();
  }
  // Every kept line is one of the input's lines, as it was.
  for (const veld::KeptRegistryLine& kept : read.kept_lines)
    if (text.find(kept.bytes) == std::string_view::npos) std::abort();
  return 0;
}
