// The user's own short lists inside a playlist: favourites (in the order they
// were marked) and recently watched items (newest first). An item is
// remembered by a hash of its address (never the address: an Xtream stream
// address carries the account's password), its kind and its name, so it is
// recognised again after a refresh changes its address. Each list is a file
// of the data folder, one line per item, keyed by a hash of the playlist's
// location; damaged lines are skipped.
#pragma once

#include "catalog/catalog.h"
#include "catalog/catalog_item.h"
#include "platform/environment.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

struct CatalogState;

enum class PersonalList : std::uint8_t { Favourites = 0, Recents = 1 };

inline constexpr std::string_view favourites_file_name = "favourites.txt";
inline constexpr std::string_view recents_file_name = "recents.txt";
inline constexpr std::size_t max_recents = 30;

// How an item is remembered.
struct RememberedItem {
  std::uint64_t url_hash = 0;  // url_hash64 of its address
  ContentKind kind = ContentKind::Live;
  std::string name;
  friend bool operator==(const RememberedItem&, const RememberedItem&) = default;
};

RememberedItem remembered_item(const ItemView& item);

struct ListEntry {
  RememberedItem item;
  // Its row in the catalog on screen, for the playlist on screen only;
  // absent when nothing there matches it (it stays stored all the same).
  std::optional<std::size_t> row;
};

// One list of every playlist: hash_hex(url_hash64(location)) → its entries.
using StoredList = std::map<std::string, std::vector<ListEntry>>;

StoredList parse_stored_list(std::string_view text, PersonalList list);
std::string stored_list_text(const StoredList& list);

// What a playlist's load looks for in the catalog it reads, and what it
// found: for each wanted item, the row it matched. Built on the load's
// worker (find_remembered), applied when the catalog is installed.
struct FoundItems {
  std::vector<RememberedItem> wanted;
  std::vector<std::optional<std::size_t>> rows;  // one per wanted item
};

// The first item with the same address, kind and name; else the first of
// the same kind and name (its address changed: a new token, a new
// password). One pass over the catalog, on up to `threads` threads.
FoundItems find_remembered(const Catalog& items, std::vector<RememberedItem> wanted, unsigned threads);

struct PersonalLists {
  std::array<StoredList, 2> stored;  // by PersonalList
  // The playlist on screen (its key in `stored`) and the catalog generation
  // its entries' rows belong to.
  std::string playlist;
  std::uint64_t rows_generation = 0;
  // The favourites' rows, sorted, and each list's rows per kind: what the
  // rows and the selector ask every frame.
  std::vector<std::size_t> favourite_rows;
  std::array<std::array<std::uint64_t, 3>, 2> counts{};
  // The list the browser shows in place of a category, if any.
  std::optional<PersonalList> shown;
};

// The key of a playlist in the files.
std::string playlist_list_key(std::string_view location);

// Both lists, read from the data folder; a missing or unreadable file is an
// empty list.
PersonalLists load_personal_lists(const platform::Environment& env);
// In one step, as the registry is saved; a failure is silent.
void save_personal_list(const PersonalLists& lists, PersonalList list, const platform::Environment& env);

// The items of the playlist at `location` that its load is to look for:
// those of both lists, each once. Empty when it has none: the load then does
// no work for them.
std::vector<RememberedItem> items_to_find(const PersonalLists& lists, std::string_view location);

// After the catalog of the playlist at `location` is installed: the
// entries of that playlist get the rows `found` gave them (each row taken
// once per list), those of other playlists none, and no list is shown.
void install_personal_lists(CatalogState& catalog, std::string_view location, const std::optional<FoundItems>& found);

bool is_favourite(const CatalogState& catalog, std::size_t row);
// How many items of `kind` in the catalog on screen the list holds.
std::uint64_t personal_count(const CatalogState& catalog, PersonalList list, ContentKind kind);

// Marks the item a favourite, or forgets it; true when the list changed (a
// row inside the catalog).
bool toggle_favourite(CatalogState& catalog, std::size_t row);
// The item started playing: it goes to the front of the recents, once, the
// oldest beyond max_recents dropped. True when the list changed.
bool remember_played(CatalogState& catalog, std::size_t row);
// Forgets both lists of the playlist at `location`; which of them changed.
std::array<bool, 2> forget_playlist_lists(CatalogState& catalog, std::string_view location);

// Shows the list in place of a category (nothing: every category), then
// refilters.
void show_personal_list(CatalogState& catalog, std::optional<PersonalList> list);
// apply_filter, or with a list shown, that list's items of the tab that
// match the search as apply_filter matches it, in the list's order.
void apply_list_filter(CatalogState& catalog);

}  // namespace veld
