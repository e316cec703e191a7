#include "library/registry.h"

#include "library/library_state.h"
#include "platform/file_sync.h"
#include "platform/utf8_path.h"
#include "services/cache.h"
#include "text/text.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace veld {
namespace fs = std::filesystem;

fs::path playlists_file_path(const platform::Environment& env) {
  auto folder = data_folder_path(env);
  return folder ? *folder / "playlists.txt" : fs::path("playlists.txt");
}

namespace {

// A URL field as read: the plain URL, or the stored text of a protected value
// that cannot be opened with this user's key.
struct UrlField {
  std::optional<std::string> url;
  std::optional<std::string> unopened;
};

UrlField read_url_field(std::string_view piece, platform::DataProtection& protection) {
  const std::string_view value = text::trim(piece);
  if (value.empty()) return {};
  if (!protection.is_protected(value)) return {std::string(value), std::nullopt};
  if (auto plain = protection.unprotect(value)) return {std::move(plain), std::nullopt};
  return {std::nullopt, std::string(value)};
}

void write_url_field(std::string& out, const std::optional<std::string>& url,
                     const std::optional<std::string>& unopened, platform::DataProtection& protection) {
  if (url && !url->empty()) {
    // Without a working protection the URL is left out rather than written
    // in the clear; memory keeps it for this session.
    if (auto stored = protection.protect(*url)) out += *stored;
  } else if (unopened) {
    out += *unopened;
  }
}

void save(const LibraryState& library, platform::Platform& platform) {
  save_playlists(library.playlists, platform.environment, platform.data_protection);
}

}  // namespace

std::vector<PlaylistEntry> parse_playlists(std::string_view text, platform::DataProtection& protection) {
  std::vector<PlaylistEntry> entries;
  if (!text::is_valid_utf8(text)) return entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    if (eol != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);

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
    if (pieces.size() > 2) {
      UrlField field = read_url_field(pieces[2], protection);
      entry.source_url = std::move(field.url);
      entry.unopened_source_url = std::move(field.unopened);
    }
    if (pieces.size() > 3) {
      UrlField field = read_url_field(pieces[3], protection);
      entry.epg_url = std::move(field.url);
      entry.unopened_epg_url = std::move(field.unopened);
    }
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
    write_url_field(out, entry.source_url, entry.unopened_source_url, protection);
    out += '|';
    write_url_field(out, entry.epg_url, entry.unopened_epg_url, protection);
    out += '\n';
  }
  return out;
}

std::vector<PlaylistEntry> load_playlists(const platform::Environment& env, platform::DataProtection& protection) {
  std::ifstream in(playlists_file_path(env), std::ios::binary);
  if (!in) return {};
  // istream::read turns a read error (a folder in the file's place, an I/O
  // error) into badbit where the streambuf iterators would throw.
  std::string text;
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return {};
  return parse_playlists(text, protection);
}

void save_playlists(const std::vector<PlaylistEntry>& entries, const platform::Environment& env,
                    platform::DataProtection& protection) {
  const fs::path target = playlists_file_path(env);
  fs::path temporary = target;
  temporary += ".tmp";
  std::error_code error;
  if (!platform::write_file_synced(temporary, format_playlists(entries, protection))) {
    fs::remove(temporary, error);
    return;
  }
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    return;
  }
  platform::sync_folder(target.parent_path());
}

std::string stored_playlist_name(std::string_view typed) {
  std::string name;
  for (const char c : text::to_valid_utf8(typed)) {
    if (c == '|') name += "¦";
    else if (c == '\n' || c == '\r') name += ' ';
    else name += c;
  }
  return std::string(text::trim(name));
}

std::size_t register_playlist(LibraryState& library, platform::Platform& platform, const std::string& name,
                              const fs::path& path, const std::optional<std::string>& source_url) {
  const std::string location = text::to_valid_utf8(platform::utf8_of(path));
  std::size_t index = 0;
  while (index < library.playlists.size() && library.playlists[index].location != location) ++index;
  if (index < library.playlists.size()) {
    PlaylistEntry& entry = library.playlists[index];
    entry.name = stored_playlist_name(name);
    entry.source_url = source_url;
    entry.unopened_source_url.reset();
  } else {
    PlaylistEntry entry;
    entry.name = stored_playlist_name(name);
    entry.location = location;
    entry.source_url = source_url;
    library.playlists.push_back(std::move(entry));
  }
  save(library, platform);
  return index;
}

void rename_playlist(LibraryState& library, platform::Platform& platform, std::size_t index, std::string_view text) {
  if (index >= library.playlists.size()) return;
  std::string name = stored_playlist_name(text);
  if (name.empty()) return;
  library.playlists[index].name = std::move(name);
  save(library, platform);
}

std::optional<std::size_t> unregister_playlist(LibraryState& library, platform::Platform& platform,
                                               std::size_t index) {
  if (index >= library.playlists.size()) return std::nullopt;
  library.playlists.erase(library.playlists.begin() + static_cast<std::ptrdiff_t>(index));
  save(library, platform);
  if (library.playlists.empty()) {
    library.selected_playlist.reset();
    return std::nullopt;
  }
  return std::min(index, library.playlists.size() - 1);
}

void set_playlist_epg_url(LibraryState& library, platform::Platform& platform, std::size_t index,
                          std::optional<std::string> url) {
  if (index >= library.playlists.size()) return;
  library.playlists[index].epg_url = std::move(url);
  library.playlists[index].unopened_epg_url.reset();
  save(library, platform);
}

}  // namespace veld
