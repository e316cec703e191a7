#include "library/registry.h"

#include "app/app_state.h"
#include "catalog/m3u_loader.h"
#include "platform/paths.h"
#include "text/text.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace veld {
namespace fs = std::filesystem;

std::optional<fs::path> data_folder_path(const platform::Environment& env) {
  auto folder = platform::app_data_folder(env);
  if (!folder) return std::nullopt;
  std::error_code ignored;
  fs::create_directories(*folder, ignored);
  return folder;
}

fs::path playlists_file_path(const platform::Environment& env) {
  auto folder = data_folder_path(env);
  return folder ? *folder / "playlists.txt" : fs::path("playlists.txt");
}

fs::path cache_folder_path(const platform::Environment& env) {
  auto folder = platform::app_data_folder(env);
  fs::path cache = folder ? *folder / "cache" : fs::path("cache");
  std::error_code ignored;
  fs::create_directories(cache, ignored);
  return cache;
}

namespace {

std::optional<std::string> read_url_field(std::string_view piece, platform::DataProtection& protection) {
  const std::string_view value = text::trim(piece);
  if (value.empty()) return std::nullopt;
  if (protection.is_protected(value)) return protection.unprotect(value);
  return std::string(value);
}

void write_url_field(std::string& out, const std::optional<std::string>& url,
                     platform::DataProtection& protection) {
  if (!url || url->empty()) return;
  // Without a working protection the URL is left out rather than written in
  // the clear.
  if (auto stored = protection.protect(*url)) out += *stored;
}

}  // namespace

std::vector<PlaylistEntry> parse_playlists(std::string_view text, platform::DataProtection& protection) {
  std::vector<PlaylistEntry> entries;
  if (!text::is_valid_utf8(text)) return entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
      const std::size_t bar = line.find('|', start);
      pieces.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    if (pieces.size() < 2) continue;
    PlaylistEntry entry;
    entry.name = text::trim(pieces[0]);
    entry.location = text::trim(pieces[1]);
    if (pieces.size() > 2) entry.source_url = read_url_field(pieces[2], protection);
    if (pieces.size() > 3) entry.epg_url = read_url_field(pieces[3], protection);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string format_playlists(const std::vector<PlaylistEntry>& entries, platform::DataProtection& protection) {
  std::string out;
  for (const PlaylistEntry& entry : entries) {
    out += entry.name;
    out += '|';
    out += entry.location;
    out += '|';
    write_url_field(out, entry.source_url, protection);
    out += '|';
    write_url_field(out, entry.epg_url, protection);
    out += '\n';
  }
  return out;
}

std::vector<PlaylistEntry> load_playlists(const platform::Environment& env, platform::DataProtection& protection) {
  std::ifstream in(playlists_file_path(env), std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return parse_playlists(text, protection);
}

void save_playlists(const std::vector<PlaylistEntry>& entries, const platform::Environment& env,
                    platform::DataProtection& protection) {
  const fs::path target = playlists_file_path(env);
  fs::path temporary = target;
  temporary += ".tmp";
  const std::string text = format_playlists(entries, protection);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return;
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) fs::remove(temporary, error);
}

void select_playlist(AppState& state, std::size_t index) {
  if (index >= state.playlists.size()) return;
  state.selected_playlist = index;
  load_playlist_file(state, state.playlists[index].location);
}

void add_or_update_playlist(AppState& state, const std::string& name, const fs::path& path,
                            const std::optional<std::string>& source_url) {
  const std::string location = path.string();
  std::size_t index = 0;
  while (index < state.playlists.size() && state.playlists[index].location != location) ++index;
  if (index < state.playlists.size()) {
    state.playlists[index].name = name;
    state.playlists[index].source_url = source_url;
  } else {
    state.playlists.push_back(PlaylistEntry{name, location, source_url, std::nullopt});
  }
  save_playlists(state.playlists, state.platform.environment, state.platform.data_protection);
  select_playlist(state, index);
}

void set_playlist_epg_url(AppState& state, std::size_t index, std::optional<std::string> url) {
  if (index >= state.playlists.size()) return;
  state.playlists[index].epg_url = std::move(url);
  save_playlists(state.playlists, state.platform.environment, state.platform.data_protection);
}

}  // namespace veld
