/*
 * Keeps the list of playlists in a text file, one entry a line with its fields split by "|", and
 * writes the file whole after each change. Loading turns the bytes into entries and sets aside the
 * lines that give none, with their positions; saving protects the URLs, puts those lines back and
 * replaces the file. The functions that change a LibraryState change memory first and then save,
 * with URLs in the clear in memory. open_registry has to fill the state before them, or they would
 * write a file without the earlier entries. A failed protection becomes a warning and does not
 * stop the write.
 */
#include "library/registry.h"

#include "library/library_state.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"
#include "services/cache.h"
#include "services/saved_file.h"
#include "text/text.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <system_error>

namespace veld {
namespace fs = std::filesystem;

fs::path playlists_file_path(const platform::Environment& env) {
  // Without a data folder the registry is a file in the current working directory.
  auto folder = data_folder_path(env);
  return folder ? *folder / "playlists.txt" : fs::path("playlists.txt");
}

namespace {

constexpr std::string_view key_unreadable_reason = "a chave veld.key não pode ser lida";
constexpr std::string_view key_not_private_reason = "a chave veld.key é de outro usuário e não é privada";
constexpr std::string_view key_damaged_reason = "a chave veld.key está danificada";
constexpr std::string_view key_not_created_reason = "a chave veld.key não pôde ser criada";
constexpr std::string_view protection_unavailable_reason = "a proteção de dados do sistema falhou";

std::string_view failure_reason(platform::ProtectionFailure failure) {
  switch (failure) {
    case platform::ProtectionFailure::key_unreadable:
      return key_unreadable_reason;
    case platform::ProtectionFailure::key_not_private:
      return key_not_private_reason;
    case platform::ProtectionFailure::key_damaged:
      return key_damaged_reason;
    case platform::ProtectionFailure::key_not_created:
      return key_not_created_reason;
    case platform::ProtectionFailure::unavailable:
      break;
  }
  // Reached for unavailable and for a value that matches no case.
  return protection_unavailable_reason;
}

// A URL field as read: the URL, when there is one this user can open, and
// the text as stored.
struct UrlField {
  // Both absent means an empty field, both present a URL that was opened, and a stored text alone
  // a protected value that could not be opened.
  std::optional<std::string> url;
  std::optional<std::string> stored;
};

UrlField read_url_field(std::string_view piece, platform::DataProtection& protection) {
  const std::string_view value = text::trim(piece);
  if (value.empty()) return {};
  // A plain URL is its own stored text; the next save replaces that text with the protected form.
  if (!protection.is_protected(value)) return {std::string(value), std::string(value)};
  std::optional<std::string> url = protection.unprotect(value);
  // The stored text is dropped as well, so the field counts as empty and not as a URL that could
  // not be opened.
  if (url && url->empty()) return {};  // protected nothing: no URL
  return {std::move(url), std::string(value)};
}

// Brings the stored text of a URL field up to date with its URL. Without a
// working protection the text stays as it was: neither the URL in the clear
// nor an empty field over it; memory keeps the URL for this session.
void protect_url_field(const std::optional<std::string>& url, std::optional<std::string>& stored,
                       platform::DataProtection& protection, std::optional<platform::ProtectionFailure>& failure) {
  // An absent URL does not clear the stored text. Code that removes a URL must therefore reset
  // that text itself, as register_playlist and set_playlist_epg_url do.
  if (!url) return;  // a text this user cannot open, or nothing
  if (url->empty()) {
    stored.reset();
    return;
  }
  platform::ProtectResult result = protection.protect(*url);
  if (auto* text = std::get_if<std::string>(&result)) {
    stored = std::move(*text);
  } else if (!failure) {
    // Only the first failure is kept for the message; the remaining fields are still tried.
    failure = std::get<platform::ProtectionFailure>(result);
  }
}

// Protects every URL of `entries` into its stored text; the first failure.
std::optional<platform::ProtectionFailure> protect_urls(std::vector<PlaylistEntry>& entries,
                                                        platform::DataProtection& protection) {
  std::optional<platform::ProtectionFailure> failure;
  for (PlaylistEntry& entry : entries) {
    protect_url_field(entry.source_url, entry.stored_source_url, protection, failure);
    protect_url_field(entry.epg_url, entry.stored_epg_url, protection, failure);
  }
  return failure;
}

// Three separators are written whatever the line held before, so "A|f" comes back as "A|f||".
// Nothing is escaped here: a "|" or line end in the name or location would shift the fields or
// split the line. kept_fields brings its own leading "|".
void append_entry_line(std::string& out, const PlaylistEntry& entry) {
  out += entry.name;
  out += '|';
  out += entry.location;
  out += '|';
  out += entry.stored_source_url.value_or("");
  out += '|';
  out += entry.stored_epg_url.value_or("");
  out += entry.kept_fields;
  out += '\n';
}

// The registry's text from entries whose stored texts are up to date; each
// kept line goes before the entry it preceded, the rest after the last.
std::string registry_text(const std::vector<PlaylistEntry>& entries, const std::vector<KeptRegistryLine>& kept) {
  std::string out;
  auto next_kept = kept.begin();
  const auto put_kept_before = [&](std::size_t index) {
    // A single pass that relies on the kept lines being sorted by before_entry. With two entries
    // and kept lines at 0 and 2, the first goes ahead of both entries and the second waits for the
    // final call.
    for (; next_kept != kept.end() && next_kept->before_entry <= index; ++next_kept) {
      out += next_kept->bytes;
      out += '\n';
    }
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put_kept_before(i);
    append_entry_line(out, entries[i]);
  }
  // The largest index lets through whatever is left, including lines that stood after the last
  // entry.
  put_kept_before(std::numeric_limits<std::size_t>::max());
  return out;
}

void write_registry_file(const std::string& text, const platform::Environment& env) {
  replace_file_synced(playlists_file_path(env), text);
}

// Protects and writes; `entries` keep the texts written for them.
std::optional<platform::ProtectionFailure> save_entries(std::vector<PlaylistEntry>& entries,
                                                        const std::vector<KeptRegistryLine>& kept,
                                                        const platform::Environment& env,
                                                        platform::DataProtection& protection) {
  // This has to come first, because registry_text reads only the stored texts and not the URLs.
  const auto failure = protect_urls(entries, protection);
  write_registry_file(registry_text(entries, kept), env);
  return failure;
}

// A second warning of the same frame goes after the first.
void add_registry_warning(LibraryState& library, std::string message) {
  // The joined text is built before the assignment below, which would otherwise replace the
  // earlier warning.
  if (library.registry_warning) message = *library.registry_warning + " " + message;
  library.registry_warning = std::move(message);
}

// The library's own entries keep their stored texts, so a later failure to
// protect still has them to keep.
void save(LibraryState& library, platform::Platform& platform) {
  if (const auto failure = save_entries(library.playlists, library.kept_registry_lines, platform.environment,
                                        platform.data_protection))
    add_registry_warning(library, text::fill(protection_failed_message, {std::string(failure_reason(*failure))}));
}

// A registry line: the bytes up to LF, without the carriage returns at its end.
std::string_view without_trailing_cr(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The entry of a valid UTF-8 line with at least one "|".
PlaylistEntry parse_entry_line(std::string_view line, platform::DataProtection& protection) {
  std::string_view pieces[4];
  std::size_t count = 0;
  std::size_t start = 0;
  PlaylistEntry entry;
  for (;;) {
    // Four pieces are read and a fourth "|" was found, so start is at least 1 and start - 1 is
    // that separator. "A|f|u|g|x|y" leaves "|x|y" here.
    if (count == 4) {
      entry.kept_fields = std::string(line.substr(start - 1));  // from the fourth "|" on
      break;
    }
    const std::size_t bar = line.find('|', start);
    pieces[count++] = line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    // The last piece runs to the end of the line; fields that are missing stay absent in the
    // entry.
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  entry.name = text::trim(pieces[0]);
  entry.location = text::trim(pieces[1]);
  if (count > 2) {
    UrlField field = read_url_field(pieces[2], protection);
    entry.source_url = std::move(field.url);
    entry.stored_source_url = std::move(field.stored);
  }
  if (count > 3) {
    UrlField field = read_url_field(pieces[3], protection);
    entry.epg_url = std::move(field.url);
    entry.stored_epg_url = std::move(field.stored);
  }
  return entry;
}

}  // namespace

// Splits at LF and accepts a last line without one. Lines come out in file order, which gives the
// kept lines the sorted positions that registry_text needs.
RegistryContents parse_registry(std::string_view text, platform::DataProtection& protection) {
  RegistryContents contents;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    const std::string_view line =
        without_trailing_cr(text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos));
    pos = eol == std::string_view::npos ? text.size() : eol + 1;

    const bool valid = text::is_valid_utf8(line);
    // Blank lines are not kept, so they are gone after the next save.
    if (valid && text::trim(line).empty()) continue;
    if (!valid || line.find('|') == std::string_view::npos) {
      // The number of entries so far is the index of the next one: with "A|f", "note", "B|g" the
      // note gets 1 and is written back ahead of B.
      contents.kept_lines.push_back(KeptRegistryLine{contents.entries.size(), std::string(line)});
      continue;
    }
    contents.entries.push_back(parse_entry_line(line, protection));
  }
  return contents;
}

std::string format_registry(const RegistryContents& contents, platform::DataProtection& protection) {
  // Protects a copy, so the caller's stored texts do not change; a failure to protect is not
  // reported from here.
  std::vector<PlaylistEntry> written = contents.entries;
  protect_urls(written, protection);
  return registry_text(written, contents.kept_lines);
}

// Gives the entries alone; the kept lines are dropped, so formatting this result does not bring
// them back.
std::vector<PlaylistEntry> parse_playlists(std::string_view text, platform::DataProtection& protection) {
  return parse_registry(text, protection).entries;
}

std::string format_playlists(const std::vector<PlaylistEntry>& entries, platform::DataProtection& protection) {
  return format_registry(RegistryContents{entries, {}}, protection);
}

// Three outcomes: a missing file is an empty registry, a file that cannot be opened or read is no
// value, and otherwise the parsed contents are returned.
std::optional<RegistryContents> load_registry(const platform::Environment& env,
                                              platform::DataProtection& protection) {
  const fs::path path = playlists_file_path(env);
  // Binary mode hands over the bytes as they are on disk, which the lines to be written back
  // unchanged depend on.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing counts as present
    // and gives no value, not an empty registry.
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return RegistryContents{};
    return std::nullopt;
  }
  // istream::read turns a read error (a folder in the file's place, an I/O
  // error) into badbit where the streambuf iterators would throw.
  std::string text;
  // The last read usually comes up short and fails, yet gcount still holds its bytes, so the loop
  // appends them and ends on the following read, which gives none.
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return parse_registry(text, protection);
}

std::vector<PlaylistEntry> load_playlists(const platform::Environment& env, platform::DataProtection& protection) {
  auto contents = load_registry(env, protection);
  // A registry that cannot be read looks like an empty one here; load_registry tells the two
  // apart.
  return contents ? std::move(contents->entries) : std::vector<PlaylistEntry>{};
}

std::optional<platform::ProtectionFailure> save_registry(const RegistryContents& contents,
                                                        const platform::Environment& env,
                                                        platform::DataProtection& protection) {
  // The newly protected texts go into this copy and the file only, unlike save, which leaves them
  // in the library's own entries.
  std::vector<PlaylistEntry> written = contents.entries;
  return save_entries(written, contents.kept_lines, env, protection);
}

std::optional<platform::ProtectionFailure> save_playlists(const std::vector<PlaylistEntry>& entries,
                                                         const platform::Environment& env,
                                                         platform::DataProtection& protection) {
  // The file is written without kept lines, so those it held before are lost.
  return save_registry(RegistryContents{entries, {}}, env, protection);
}

// Counts the lines set aside plus the entries that carry extra fields, that is, the lines with
// something the library does not show.
std::size_t kept_line_count(const RegistryContents& contents) {
  return contents.kept_lines.size() +
         static_cast<std::size_t>(std::count_if(contents.entries.begin(), contents.entries.end(),
                                                [](const PlaylistEntry& e) { return !e.kept_fields.empty(); }));
}

// From 0 to 2 for an entry: a stored text without its URL is one that could not be opened.
std::size_t unopened_url_count(const PlaylistEntry& entry) {
  return static_cast<std::size_t>(entry.stored_source_url && !entry.source_url) +
         static_cast<std::size_t>(entry.stored_epg_url && !entry.epg_url);
}

namespace {

// A save killed before its rename leaves its temporary file beside the
// registry. One instance runs per user, so at start-up those are a dead run's.
void remove_unfinished_saves(const fs::path& registry) {
  // The added dot limits the match to names that extend the registry's own: "playlists.txt.1.tmp"
  // matches, "playlists.txt" and "playlists.txt.bak" do not.
  const std::string prefix = platform::utf8_of(registry.filename()) + ".";
  std::error_code error;
  // A bare file name has an empty parent, which cannot be listed, so "." stands in for it. An
  // error here or in increment ends the sweep without throwing.
  fs::directory_iterator entries(registry.parent_path().empty() ? fs::path(".") : registry.parent_path(), error);
  for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
    const std::string name = platform::utf8_of(entries->path().filename());
    std::error_code ignored;
    // The type is asked of the entry itself, so folders and symbolic links with a matching name
    // stay.
    if (name.starts_with(prefix) && name.ends_with(".tmp") && fs::is_regular_file(entries->symlink_status(ignored)))
      fs::remove(entries->path(), ignored);
  }
}

}  // namespace

// True only when the registry was read and held neither entries nor kept lines. A failed read also
// gives false, and leaves the library's lists as they were.
bool open_registry(LibraryState& library, platform::Platform& platform) {
  if (platform::app_data_folder(platform.environment))
    remove_unfinished_saves(playlists_file_path(platform.environment));
  std::optional<RegistryContents> contents = load_registry(platform.environment, platform.data_protection);
  if (!contents) return false;
  if (const std::size_t kept = kept_line_count(*contents))
    add_registry_warning(library, text::fill(kept_lines_message, {std::to_string(kept)}));
  // The warnings and the emptiness test read the contents before the moves below take them away.
  std::size_t unopened = 0;
  for (const PlaylistEntry& entry : contents->entries) unopened += unopened_url_count(entry);
  if (unopened > 0) add_registry_warning(library, text::fill(unopened_urls_message, {std::to_string(unopened)}));
  const bool nothing = contents->entries.empty() && contents->kept_lines.empty();
  library.playlists = std::move(contents->entries);
  library.kept_registry_lines = std::move(contents->kept_lines);
  return nothing;
}

// Makes a name fit for one field of one line: "A|B" followed by a line end becomes "A¦B". Going
// byte by byte is sound because these ASCII characters never occur inside a multi-byte UTF-8
// sequence. Blank input gives an empty name.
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
  // The location is compared as exact text. Adding a known file again updates its entry in place,
  // which keeps its index, guide URL and extra fields; the name and source URL are replaced.
  const std::string location = text::to_valid_utf8(platform::utf8_of(path));
  std::size_t index = 0;
  while (index < library.playlists.size() && library.playlists[index].location != location) ++index;
  if (index < library.playlists.size()) {
    PlaylistEntry& entry = library.playlists[index];
    entry.name = stored_playlist_name(name);
    entry.source_url = source_url;
    // protect_url_field skips an absent URL, so without this reset the old source would be written
    // again and the entry would be a downloaded one after the next start.
    if (!source_url) entry.stored_source_url.reset();
  } else {
    PlaylistEntry entry;
    entry.name = stored_playlist_name(name);
    entry.location = location;
    entry.source_url = source_url;
    // The new entry's index is the former size. Kept lines from the end of the file have that same
    // position, so they stay where they were and the new line follows them.
    library.playlists.push_back(std::move(entry));
  }
  save(library, platform);
  return index;
}

void rename_playlist(LibraryState& library, platform::Platform& platform, std::size_t index, std::string_view text) {
  if (index >= library.playlists.size()) return;
  std::string name = stored_playlist_name(text);
  // A name that is blank after cleaning changes nothing and writes nothing.
  if (name.empty()) return;
  library.playlists[index].name = std::move(name);
  save(library, platform);
}

std::optional<std::size_t> unregister_playlist(LibraryState& library, platform::Platform& platform,
                                               std::size_t index) {
  if (index >= library.playlists.size()) return std::nullopt;
  library.playlists.erase(library.playlists.begin() + static_cast<std::ptrdiff_t>(index));
  // Positions after the removed entry move down by one. Removing entry 1 of three turns 2 into 1
  // and 3 into 2, while a line at 1 stays and now precedes the former entry 2. The order remains
  // sorted.
  for (KeptRegistryLine& kept : library.kept_registry_lines)
    if (kept.before_entry > index) --kept.before_entry;
  save(library, platform);
  if (library.playlists.empty()) {
    library.selected_playlist.reset();
    return std::nullopt;
  }
  // The index to select next: the entry that moved into the gap, or the new last one, so removing
  // 2 of three gives 1. The selection is cleared here only when the list becomes empty; otherwise
  // the caller has to apply this result.
  return std::min(index, library.playlists.size() - 1);
}

void set_playlist_epg_url(LibraryState& library, platform::Platform& platform, std::size_t index,
                          std::optional<std::string> url) {
  if (index >= library.playlists.size()) return;
  PlaylistEntry& entry = library.playlists[index];
  // As with the source URL, removing the address must also drop its stored text, or the save would
  // write the old one back.
  if (!url) entry.stored_epg_url.reset();
  entry.epg_url = std::move(url);
  save(library, platform);
}

}  // namespace veld
