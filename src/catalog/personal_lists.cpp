/*
 * Holds the favourites and recents of every playlist in memory, turns them into text and back, and
 * ties their entries to rows of the catalog on screen. For a load, items_to_find gathers what to
 * look for, find_remembered searches the new catalog, and install_personal_lists applies the
 * answer once that catalog is in place. Rows are plain indices, so they count only while
 * rows_generation equals the catalog's generation. The favourite rows and the counts are derived
 * from the entries, and recount has to run after a change to them. Changes stay in memory until
 * save_personal_list is called.
 */
#include "catalog/personal_lists.h"

#include "catalog/catalog_state.h"
#include "catalog/filter.h"
#include "services/cache.h"
#include "services/saved_file.h"
#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <thread>
#include <utility>

namespace veld {
namespace {

// Indexed by the value of PersonalList, so the order here has to follow the enum's.
constexpr std::string_view file_names[] = {favourites_file_name, recents_file_name};

// Creates an empty list on the first use of a playlist. The reference stays good while other
// playlists are added, since a std::map does not move its values.
std::vector<ListEntry>& entries_of(PersonalLists& lists, PersonalList list) {
  return lists.stored[static_cast<std::size_t>(list)][lists.playlist];
}

// Both tests are needed: after a new catalog is installed, an old row may still be in range and
// yet point at another item.
bool valid_row(const CatalogState& catalog, std::size_t row) {
  return catalog.personal.rows_generation == catalog.catalog_generation && row < catalog.items.size();
}

// The favourites' rows and the counts, from the entries of the playlist on
// screen.
void recount(CatalogState& catalog) {
  PersonalLists& lists = catalog.personal;
  // Built from nothing on each call, so calling it again never counts an entry twice.
  lists.favourite_rows.clear();
  lists.counts = {};
  for (const PersonalList list : {PersonalList::Favourites, PersonalList::Recents}) {
    const auto l = static_cast<std::size_t>(list);
    // Looked up with find, not the subscript, so that counting does not create an empty list for
    // the playlist.
    const auto found = lists.stored[l].find(lists.playlist);
    if (found == lists.stored[l].end()) continue;
    for (const ListEntry& entry : found->second) {
      // An entry without a row stays stored but is not counted, so a count can be lower than the
      // number of entries.
      if (!entry.row || *entry.row >= catalog.items.size()) continue;
      ++lists.counts[l][static_cast<std::size_t>(catalog.items[*entry.row].kind())];
      if (list == PersonalList::Favourites) lists.favourite_rows.push_back(*entry.row);
    }
  }
  // The entries stand in the order they were marked, but is_favourite does a binary search: rows
  // met as 9, 2, 5 must be kept as 2, 5, 9.
  std::sort(lists.favourite_rows.begin(), lists.favourite_rows.end());
}

// No entry has a row in the catalog on screen, and no list is shown.
void clear_rows(CatalogState& catalog) {
  PersonalLists& lists = catalog.personal;
  // Goes through every playlist, not just the current one, so that no row found in an earlier
  // catalog survives under another key.
  for (StoredList& stored : lists.stored)
    for (auto& [key, entries] : stored)
      for (ListEntry& entry : entries) entry.row.reset();
  // From here on the absence of rows is the valid state for this catalog, and sync_rows will not
  // clear again until the generation changes.
  lists.rows_generation = catalog.catalog_generation;
  lists.shown.reset();
  recount(catalog);
}

// Rows are kept only for the catalog they were found in: one installed
// since, or built by hand, starts with none.
void sync_rows(CatalogState& catalog) {
  if (catalog.personal.rows_generation != catalog.catalog_generation) clear_rows(catalog);
}

// Takes an entry for the item at `row` out of the list (by its row, else by
// the same identity); true when there was one.
bool take_out(std::vector<ListEntry>& entries, const RememberedItem& item, std::size_t row) {
  // The row goes first because an entry matched by name alone still holds its old address hash,
  // and comparing identities would miss it. An entry without a row never equals a row number.
  const auto same_row = std::find_if(entries.begin(), entries.end(), [&](const ListEntry& e) { return e.row == row; });
  if (same_row != entries.end()) {
    entries.erase(same_row);
    return true;
  }
  // Keeps an identity in the list once: if rows 4 and 9 hold identical items and the entry has row
  // 4, taking out row 9 removes that entry too.
  return std::erase_if(entries, [&](const ListEntry& e) { return e.item == item; }) > 0;
}

std::filesystem::path list_path(const platform::Environment& env, PersonalList list) {
  return data_file_path(env, file_names[static_cast<std::size_t>(list)]);
}

// How well an item matches a wanted one; lower is better.
enum Match : std::uint8_t { same_item = 0, same_name = 1, match_kinds = 2 };

// For each wanted item and each kind of match, the first row of [from, to)
// that matches it so.
using Firsts = std::vector<std::array<std::optional<std::size_t>, match_kinds>>;

// Reads the catalog and the wanted items and writes only its own result, which lets
// find_remembered run it on several ranges at once.
Firsts first_matches(const Catalog& items, const std::vector<RememberedItem>& wanted, std::size_t from,
                     std::size_t to) {
  Firsts firsts(wanted.size());
  // The wanted items by the length of their names (the long ones together):
  // most names of a list are of another length, and an address is hashed
  // only once its name matched.
  constexpr std::size_t indexed_lengths = 256;
  std::array<std::vector<std::size_t>, indexed_lengths + 1> by_length;
  const auto of_length = [&](std::size_t length) -> std::vector<std::size_t>& {
    // A name of 300 bytes shares the last slot with all others of 256 or more, so equal slots do
    // not prove equal lengths and the names are still compared in full.
    return by_length[std::min(length, indexed_lengths)];
  };
  for (std::size_t w = 0; w < wanted.size(); ++w) of_length(wanted[w].name.size()).push_back(w);
  for (std::size_t row = from; row < to; ++row) {
    const ItemView item = items[row];
    const std::string_view name = item.name();
    const std::vector<std::size_t>& candidates = of_length(name.size());
    if (candidates.empty()) continue;
    // Hashed at most once per row, however many wanted items share the name.
    std::optional<std::uint64_t> url_hash;
    for (const std::size_t w : candidates) {
      // Kind and name are required for either sort of match; an equal address under another name
      // does not count.
      if (wanted[w].kind != item.kind() || wanted[w].name != name) continue;
      if (!url_hash) url_hash = url_hash64(item.url());
      auto& first = firsts[w][*url_hash == wanted[w].url_hash ? same_item : same_name];
      // Rows are visited in rising order, so keeping the first value found keeps the lowest row.
      if (!first) first = row;
    }
  }
  return firsts;
}

}  // namespace

// The name is copied into a string of its own, so the remembered item can outlive the catalog it
// came from.
RememberedItem remembered_item(const ItemView& item) {
  return RememberedItem{url_hash64(item.url()), item.kind(), std::string(item.name())};
}

StoredList parse_stored_list(std::string_view text, PersonalList list) {
  StoredList out;
  while (!text.empty()) {
    const std::string_view line = text::take_line(text);
    // "playlist-hash item-hash kind name", the name to the end of the line.
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // The kind is one character with a space after it. In "a b 1 News" the spaces are at 1 and 3,
    // the kind at 4 and the name starts at 6. The size test comes before the read at second + 2; a
    // line that ends right after that space gives an empty name.
    if (second == std::string_view::npos || second + 2 >= line.size() || line[second + 2] != ' ') continue;
    const std::string_view playlist = line.substr(0, first), hash = line.substr(first + 1, second - first - 1);
    const char kind = line[second + 1];
    std::uint64_t url_hash = 0;
    const auto [ptr, error] = std::from_chars(hash.data(), hash.data() + hash.size(), url_hash, 16);
    // The limit on kind keeps the cast below inside the three kinds, which recount later uses as
    // an array index.
    if (!is_hash_hex(playlist) || !is_hash_hex(hash) || error != std::errc{} || kind < '0' || kind > '2') continue;
    RememberedItem item{url_hash, static_cast<ContentKind>(kind - '0'), std::string(line.substr(second + 3))};
    std::vector<ListEntry>& entries = out[std::string(playlist)];
    // Recents are written newest first, so stopping at the limit drops the oldest ones.
    if (list == PersonalList::Recents && entries.size() >= max_recents) continue;
    // Of repeated lines the first stays, which keeps its place in the order.
    if (std::none_of(entries.begin(), entries.end(), [&](const ListEntry& e) { return e.item == item; }))
      entries.push_back({std::move(item), std::nullopt});
  }
  return out;
}

// Writes the lines parse_stored_list reads, entries in list order, because position is the only
// record of when an item was marked or played.
std::string stored_list_text(const StoredList& list) {
  std::string out;
  for (const auto& [playlist, entries] : list) {
    if (playlist.empty()) continue;  // a catalog that no playlist holds
    for (const ListEntry& e : entries) {
      out.append(playlist).append(" ").append(hash_hex(e.item.url_hash)).append(" ");
      out.push_back(static_cast<char>('0' + static_cast<int>(e.item.kind)));
      // The name goes last because it may contain spaces; the reader takes everything up to the
      // end of the line.
      out.append(" ").append(e.item.name).append("\n");
    }
  }
  return out;
}

FoundItems find_remembered(const Catalog& items, std::vector<RememberedItem> wanted, unsigned threads) {
  FoundItems found{std::move(wanted), {}};
  // Sized before the early return, so rows always runs parallel to wanted, even when nothing is
  // searched.
  found.rows.resize(found.wanted.size());
  if (found.wanted.empty() || items.empty()) return found;
  // Below this a thread of its own costs more than it saves.
  constexpr std::size_t min_rows_per_thread = 50000;
  const std::size_t size = items.size();
  // With 120000 items and 8 threads, 120000 / 50000 gives 2 parts. With 40000 items the division
  // gives 0, which is raised to 1, and a thread count of 0 is treated as 1.
  const std::size_t parts = std::clamp<std::size_t>(size / min_rows_per_thread, 1, std::max(1u, threads));
  std::vector<Firsts> firsts(parts);
  {
    std::vector<std::thread> workers;
    // Each worker writes only its own element of a vector that is already sized, so no lock is
    // needed. The bounds join without gaps: 120001 rows in 2 parts are 0 to 60000 and 60000 to
    // 120001, the end excluded.
    for (std::size_t t = 1; t < parts; ++t)
      workers.emplace_back([&, t] { firsts[t] = first_matches(items, found.wanted, size * t / parts, size * (t + 1) / parts); });
    // The calling thread does the first part itself; the joins must follow before any result is
    // read.
    firsts[0] = first_matches(items, found.wanted, 0, size / parts);
    for (std::thread& worker : workers) worker.join();
  }
  // The best kind of match, and of that kind the first row: the parts are
  // in catalog order.
  for (std::size_t w = 0; w < found.wanted.size(); ++w)
    for (std::size_t m = 0; m < match_kinds && !found.rows[w]; ++m)
      for (std::size_t t = 0; t < parts && !found.rows[w]; ++t) found.rows[w] = firsts[t][w][m];
  return found;
}

std::string playlist_list_key(std::string_view location) { return hash_hex(url_hash64(location)); }

PersonalLists load_personal_lists(const platform::Environment& env) {
  PersonalLists lists;
  for (const PersonalList list : {PersonalList::Favourites, PersonalList::Recents})
    if (const auto text = read_saved_file(list_path(env, list)))
      lists.stored[static_cast<std::size_t>(list)] = parse_stored_list(*text, list);
  return lists;
}

// Rewrites the whole file, with the entries of every playlist, since they share it.
void save_personal_list(const PersonalLists& lists, PersonalList list, const platform::Environment& env) {
  replace_file_synced(list_path(env, list), stored_list_text(lists.stored[static_cast<std::size_t>(list)]));
}

std::vector<RememberedItem> items_to_find(const PersonalLists& lists, std::string_view location) {
  std::vector<RememberedItem> wanted;
  const std::string key = playlist_list_key(location);
  for (const StoredList& stored : lists.stored) {
    const auto found = stored.find(key);
    if (found == stored.end()) continue;
    // An item that is both a favourite and a recent is asked for once; install_personal_lists then
    // uses the one answer for both lists.
    for (const ListEntry& entry : found->second)
      if (std::find(wanted.begin(), wanted.end(), entry.item) == wanted.end()) wanted.push_back(entry.item);
  }
  return wanted;
}

void install_personal_lists(CatalogState& catalog, std::string_view location, const std::optional<FoundItems>& found) {
  PersonalLists& lists = catalog.personal;
  // Runs while the old playlist key is still set, so the counts it leaves are only provisional;
  // the recount at the end uses the new key.
  clear_rows(catalog);
  lists.playlist = playlist_list_key(location);
  if (found) {
    for (StoredList& stored : lists.stored) {
      const auto of_playlist = stored.find(lists.playlist);
      if (of_playlist == stored.end()) continue;
      // Two entries named alike whose addresses both changed can be matched to the same row. The
      // first in the list takes it, the other stays stored without a row.
      std::vector<std::size_t> taken;
      for (ListEntry& entry : of_playlist->second) {
        const auto w = std::find(found->wanted.begin(), found->wanted.end(), entry.item);
        // An entry that was not among the wanted items, such as one added since they were
        // gathered, gets no row.
        if (w == found->wanted.end()) continue;
        const std::optional<std::size_t> row = found->rows[static_cast<std::size_t>(w - found->wanted.begin())];
        if (!row || *row >= catalog.items.size() || std::find(taken.begin(), taken.end(), *row) != taken.end()) continue;
        entry.row = row;
        taken.push_back(*row);
      }
    }
  }
  recount(catalog);
}

bool is_favourite(const CatalogState& catalog, std::size_t row) {
  if (!valid_row(catalog, row)) return false;
  const auto& rows = catalog.personal.favourite_rows;
  return std::binary_search(rows.begin(), rows.end(), row);
}

std::uint64_t personal_count(const CatalogState& catalog, PersonalList list, ContentKind kind) {
  // The counts of an earlier catalog are reported as zero, not as stale numbers.
  if (catalog.personal.rows_generation != catalog.catalog_generation) return 0;
  return catalog.personal.counts[static_cast<std::size_t>(list)][static_cast<std::size_t>(kind)];
}

bool toggle_favourite(CatalogState& catalog, std::size_t row) {
  sync_rows(catalog);
  if (!valid_row(catalog, row)) return false;
  std::vector<ListEntry>& entries = entries_of(catalog.personal, PersonalList::Favourites);
  // Has to be read before take_out and recount, since it decides whether the item is put back.
  const bool was = is_favourite(catalog, row);
  RememberedItem item = remembered_item(catalog.items[row]);
  take_out(entries, item, row);
  if (!was) entries.push_back({std::move(item), row});
  recount(catalog);
  // The view holds rows copied when it was last filtered, so a removed favourite would stay
  // visible without this.
  if (catalog.personal.shown == PersonalList::Favourites) apply_list_filter(catalog);
  return true;
}

bool remember_played(CatalogState& catalog, std::size_t row) {
  sync_rows(catalog);
  if (!valid_row(catalog, row)) return false;
  std::vector<ListEntry>& entries = entries_of(catalog.personal, PersonalList::Recents);
  // Playing the newest item again changes nothing, so the caller is told there is no change.
  if (!entries.empty() && entries.front().row == row) return false;
  RememberedItem item = remembered_item(catalog.items[row]);
  take_out(entries, item, row);
  // Taken out first, then put in front: playing C with A, B, C in the list gives C, A, B.
  entries.insert(entries.begin(), {std::move(item), row});
  if (entries.size() > max_recents) entries.resize(max_recents);
  // A recents view on screen keeps its order until it is chosen again: the
  // next and previous channel walk it as it was.
  recount(catalog);
  return true;
}

std::array<bool, 2> forget_playlist_lists(CatalogState& catalog, std::string_view location) {
  std::array<bool, 2> changed{};
  const std::string key = playlist_list_key(location);
  for (std::size_t l = 0; l < 2; ++l) changed[l] = catalog.personal.stored[l].erase(key) > 0;
  // Only the playlist on screen feeds the counts and the view. If one of its lists was shown, the
  // view falls back to the categories.
  if (key == catalog.personal.playlist) {
    recount(catalog);
    if (catalog.personal.shown) show_personal_list(catalog, std::nullopt);
  }
  return changed;
}

void show_personal_list(CatalogState& catalog, std::optional<PersonalList> list) {
  // Must come before shown is set, because clearing the rows also resets shown.
  sync_rows(catalog);
  catalog.personal.shown = list;
  if (list) catalog.selected_category.clear();
  apply_list_filter(catalog);
}

void apply_list_filter(CatalogState& catalog) {
  // A list whose rows belong to an earlier catalog is dropped here, and the ordinary filter takes
  // over.
  if (catalog.personal.shown && catalog.personal.rows_generation != catalog.catalog_generation)
    catalog.personal.shown.reset();
  if (!catalog.personal.shown) {
    apply_filter(catalog);
    return;
  }
  const Catalog& items = catalog.items;
  const std::string query = search_query(catalog.search_text);
  std::vector<std::size_t> visible;
  const auto found = catalog.personal.stored[static_cast<std::size_t>(*catalog.personal.shown)].find(catalog.personal.playlist);
  if (found != catalog.personal.stored[static_cast<std::size_t>(*catalog.personal.shown)].end()) {
    for (const ListEntry& entry : found->second) {
      if (!entry.row || *entry.row >= items.size()) continue;
      const std::size_t row = *entry.row;
      if (items[row].kind() != catalog.content_tab) continue;
      // An item stays when the query occurs in its own search text or in that of its category; an
      // empty query keeps them all.
      if (!query.empty() && items.search_text_of(row).find(query) == std::string_view::npos &&
          items.category_search_text(items.item_category(row)).find(query) == std::string_view::npos)
        continue;
      visible.push_back(row);
    }
  }
  // Replaces the old view in one move. The rows are in list order, not ascending.
  catalog.visible_items = std::move(visible);
}

}  // namespace veld
