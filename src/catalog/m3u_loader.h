// The playlist reader: one file on disk becomes the catalog. The parse is
// pure (text in, items out) and line by line, so that the loader can read a
// large file in pieces and never hold all of its text at once.
#pragma once

#include "catalog/catalog.h"
#include "text/codepoints.h"
#include "text/scan.h"
#include "catalog/catalog_item.h"
#include "catalog/classify.h"
#include "catalog/personal_lists.h"
#include "platform/clock.h"
#include "services/jobs.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace veld {

namespace platform {
class JobRunner;
struct Platform;
}
struct CatalogState;

struct ParsedPlaylist {
  Catalog items;                                // never empty
  std::optional<std::string> header_guide_url;  // as extract_header_guide_url finds it
  // The characters of the items' names, groups and categories, when they
  // were counted where the list was read (count_codepoints).
  std::optional<std::vector<text::CodepointCount>> codepoints;
  // Where the remembered items the load looked for are, when it looked for
  // any (find_remembered).
  std::optional<FoundItems> remembered = std::nullopt;
};

// Reads the four shapes of file: an HLS media playlist (one item, the file
// itself), an HLS master playlist (automatic quality, then one item per
// variant), an extended M3U list, and a file without entries (one item, the
// file itself). `path` names the synthesised items and is their address.
class PlaylistParser {
public:
  // `text_size`: how many bytes of text are to come, at most; room for the
  // items is made from it.
  PlaylistParser(std::string_view path, std::size_t text_size);
  // A parser of a stretch of the text that does not begin it: its lines are
  // not the header's.
  struct Continuing {};
  PlaylistParser(std::string_view path, std::size_t text_size, Continuing);

  // The next whole lines of the text, split at "\n" (no "\n" after the last).
  void add_lines(std::string_view lines);
  ParsedPlaylist finish() &&;
  // For a parser of one stretch of a text, before join: drops the entry
  // left without an address and builds the search texts of the items.
  void end_stretch();

  // Counts the characters of the stretch's items (count_codepoints), all but
  // the group of its first item, which is counted or not by what comes
  // before it (count_first_groups).
  void count_stretch(text::CodepointTally& tally) const;

  // What one parser of the whole text would give, from the parsers of its
  // consecutive stretches (at least one), each after the first begun at a
  // line that starts_stretch accepts. Absent for an HLS master playlist of
  // more than one stretch: its variants are read only in one walk. With
  // `counted`, the counts of the parts' count_stretch, the result holds its
  // characters (ParsedPlaylist::codepoints) when its items are the parts'.
  static std::optional<ParsedPlaylist> join(std::deque<PlaylistParser>& parts,
                                            std::vector<std::vector<text::CodepointCount>>* counted = nullptr);
  // Whether the text from the line at `at` (whole in `text`, a line start)
  // on is read the same whatever comes before it: an "#EXTINF:" line at the
  // very start of its line, where an earlier entry without an address is
  // dropped, whose group-title is absent or closed (an unclosed one keeps
  // the group of the entry before).
  static bool starts_stretch(std::string_view text, std::size_t at);

private:
  void add_line(std::string_view line);
  // An "#EXTINF:" entry whose address has not come yet: its texts are in
  // the catalog's buffer from `text_at` on.
  struct PendingEntry {
    ItemRecord record;
  };

  void add_extended_m3u_line(std::string_view line);
  void add_master_line(std::string_view line);
  void set_group(std::string_view group);
  // The number of the segment's logo prefix `logo` starts with (its folder,
  // up to its last '/'), made when new, with what follows it in `rest`; 0
  // and all of `logo` in `rest` when it is kept whole.
  std::uint32_t logo_prefix_of(std::string_view logo, std::string_view& rest);

  std::string path_;
  std::size_t line_index_ = 0;
  bool media_ = false, master_ = false;
  std::optional<std::string> header_guide_url_;

  // Extended M3U walk: texts go straight into the catalog's buffer.
  Catalog items_;
  std::optional<PendingEntry> pending_;
  // A group title as it is kept: one copy in the buffer and one
  // classification, shared by every entry of that group.
  struct Group {
    std::uint64_t at = 0;
    std::uint32_t size = 0;
    ContentKind kind = ContentKind::Live;
    std::uint32_t category = 0;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return static_cast<std::size_t>(text::quick_hash(s)); }
  };
  std::optional<Group> group_;  // that of the last entry
  std::unordered_map<std::string, Group, TextHash, std::equal_to<>> groups_;
  // The logo prefixes of the catalog's segment by their text, and the last
  // one used (0: none yet), which the next entry most often shares.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> logo_prefixes_;
  std::uint32_t last_logo_prefix_ = 0;

  // HLS master walk, run alongside: the shape is known only at the end.
  std::vector<CatalogItem> variants_;
  std::optional<std::string> pending_label_;
};

// Parses a whole text (split at "\n").
ParsedPlaylist parse_playlist(std::string_view text, std::string_view path);

struct PlaylistRead {
  ParsedPlaylist playlist;
  std::chrono::steady_clock::duration elapsed{};  // from before the open to the end of the parse
};
struct PlaylistReadError {
  std::string description;  // the system's text
};

// The longest line a playlist file may hold. A longer one is dropped as soon
// as it is seen to be longer, without being held, and the lines after it are
// read: a file without line breaks costs about one such line of memory, not its size.
inline constexpr std::size_t max_playlist_line = std::size_t{1} << 20;

// Reads and parses the file at `path`, which must be a regular file (a FIFO
// or a device is refused at open, which never waits). Lines that are not
// valid UTF-8 are read as Windows-1252 (text::utf8_lines), so only the system
// can fail it.
std::variant<PlaylistRead, PlaylistReadError> read_playlist_file(const std::string& path,
                                                                 const platform::Clock& clock);

// What a load job sends: the read, or the status line of its failure.
using PlaylistLoadResult = std::variant<PlaylistRead, JobFailure>;

// A playlist being read on a worker.
struct PlaylistLoading {
  std::string path;
  std::string name;  // the browser shows it in place of the list meanwhile
  // The status line after a successful load, in place of the loader's report.
  std::optional<std::string> loaded_message;
  // Favourites and recents of the playlist, to be found in it on the worker.
  std::vector<RememberedItem> remembered = {};
};

// Empties the catalog and reads the playlist on a worker: the old items are
// freed there first, then read_playlist_file runs, timed by the platform's
// clock (which outlives every job). The result comes through
// `catalog.playlist_load_job` and replaces any load under way, whose result
// is then dropped.
void start_playlist_load(CatalogState& catalog, platform::Platform& platform, PlaylistLoading loading);

// Forgets a load under way: its result will never be applied.
void cancel_playlist_load(CatalogState& catalog);

// Items per kind: Live, Movie, Series.
std::array<std::uint64_t, 3> count_kinds(const Catalog& items);

// The characters of every item's name, group and category
// (text::CodepointTally), each group and category read once.
std::vector<text::CodepointCount> count_codepoints(const Catalog& items);
// What count_codepoints adds to the counts of each segment's stretch
// (PlaylistParser::count_stretch): the group of each segment's first item
// where it is not that of the item before, and the categories.
std::vector<text::CodepointCount> count_first_groups(const Catalog& items);
// Counts of several tallies added, saturating as one tally does.
std::vector<text::CodepointCount> add_counts(const std::vector<std::vector<text::CodepointCount>>& counted);

// The tab after a load: movies, else series, when there is no live channel
// but some of those; otherwise `current`.
ContentKind tab_after_load(const std::array<std::uint64_t, 3>& counts, ContentKind current);

// How the status line begins when the playlist could not be read.
inline constexpr std::string_view playlist_read_error_prefix = "Erro ao ler arquivo: ";

// Frees the items and the view of them at once (a reload of a large list
// must never hold two catalogs) and marks the catalog as changed.
void release_catalog(CatalogState& catalog);
// The same, with the items freed on a worker of `jobs`: a large catalog
// takes a while to free.
void release_catalog(CatalogState& catalog, platform::JobRunner& jobs);
// release_catalog, and no counts or categories either: what a list that
// could not be read leaves.
void empty_catalog(CatalogState& catalog);
// Makes `items` the catalog: kind counts, the tab after a load, no category
// chosen, the tab's categories and the filtered view. The search stays.
void install_catalog(CatalogState& catalog, Catalog items);

// The last component of `path`, or "lista" when it has none that is text.
std::string playlist_file_label(std::string_view path);

// The status line after a load: "Carregados {} itens em {} ms ({})", with
// playlist_file_label of the path.
std::string loaded_status(std::size_t item_count, std::chrono::steady_clock::duration elapsed, std::string_view path);

// The guide URL announced in the playlist's "#EXTM3U" header, if any.
std::optional<std::string> extract_header_guide_url(std::string_view text);

// The xmltv.php address of an Xtream Codes get.php playlist address.
std::optional<std::string> derive_xtream_guide_url(std::string_view url);

}  // namespace veld
