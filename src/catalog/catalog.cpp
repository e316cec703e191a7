#include "catalog/catalog.h"

#include "catalog/channel_key.h"
#include "platform/memory.h"
#include "text/accents.h"
#include "text/scan.h"
#include "text/text.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace veld {
namespace {

// An item's search text and key take about this share of its texts or less
// (the name, lower-cased, is one of four texts, the address the longest).
constexpr std::size_t search_share = 4;
// An entry of a list takes about this many bytes or more (an "#EXTINF:" line
// with a few attributes and a name, then an address): each kind's tables are
// made room for that many entries of the text, and grow past it.
constexpr std::size_t typical_entry_size = 100;

std::uint32_t url_hash(std::string_view url) { return static_cast<std::uint32_t>(text::quick_hash(url)); }

}  // namespace

Catalog::Catalog(std::initializer_list<CatalogItem> items) {
  for (const CatalogItem& item : items) push_back(item);
}

Catalog::Catalog(const std::vector<CatalogItem>& items) {
  for (const CatalogItem& item : items) push_back(item);
}

ItemView Catalog::operator[](std::size_t index) const {
  const ItemRecord& r = records_[index];
  const char* at = text(r.text_at, 0).data();
  const std::string_view name(at, r.name_size);
  at += r.name_size;
  const std::string_view tvg_id(at, r.tvg_id_size);
  at += r.tvg_id_size;
  const std::string_view tvg_name(at, r.tvg_name_size);
  at += r.tvg_name_size;
  const std::string_view url(at, r.url_size);
  return ItemView(name, text(r.group_at, r.group_size), category_label(r.category), url,
                  r.has_tvg_id ? std::optional<std::string_view>(tvg_id) : std::nullopt,
                  r.has_tvg_name ? std::optional<std::string_view>(tvg_name) : std::nullopt, r.kind);
}

ItemView Catalog::at(std::size_t index) const {
  if (index >= size()) throw std::out_of_range("Catalog::at");
  return (*this)[index];
}

void Catalog::push_back(const CatalogItem& item) {
  ItemRecord record;
  record.group_at = append_text(item.group);
  record.group_size = static_cast<std::uint32_t>(item.group.size());
  record.category = intern_category(item.category);
  record.text_at = append_text(item.name);
  record.name_size = static_cast<std::uint32_t>(item.name.size());
  if (item.tvg_id) {
    append_text(*item.tvg_id);
    record.tvg_id_size = static_cast<std::uint32_t>(item.tvg_id->size());
    record.has_tvg_id = true;
  }
  if (item.tvg_name) {
    append_text(*item.tvg_name);
    record.tvg_name_size = static_cast<std::uint32_t>(item.tvg_name->size());
    record.has_tvg_name = true;
  }
  append_text(item.url);
  record.url_size = static_cast<std::uint32_t>(item.url.size());
  record.kind = item.kind;
  add(record);
  build_search(1);
}

void Catalog::resize(std::size_t count) {
  for (std::size_t i = count; i < records_.size(); ++i)
    --categories_[records_[i].category].counts[static_cast<std::size_t>(records_[i].kind)];
  for (KindIndex& kind : kinds_) {
    std::size_t keep = kind.items.size();
    while (keep > 0 && kind.items[keep - 1] >= count) --keep;
    if (keep == kind.items.size()) continue;
    kind.search.truncate(static_cast<std::size_t>(kind.search_at[keep]));
    kind.keys.truncate(static_cast<std::size_t>(kind.key_at[keep]));
    kind.items.truncate(keep);
    kind.search_at.truncate(keep);
    kind.key_at.truncate(keep);
  }
  if (count < records_.size()) records_.truncate(count);
  if (count < url_hashes_.size()) url_hashes_.truncate(count);
}

std::array<std::uint64_t, 3> Catalog::kind_counts() const {
  return {kinds_[0].size(), kinds_[1].size(), kinds_[2].size()};
}

std::optional<std::size_t> Catalog::find_url(std::string_view url) const {
  const std::uint32_t hash = url_hash(url);
  for (std::size_t i = 0; i < url_hashes_.size(); ++i)
    if (url_hashes_[i] == hash && (*this)[i].url() == url) return i;
  return std::nullopt;
}

std::string_view Catalog::search_text_of(std::size_t index) const {
  const KindIndex& kind = kinds_[static_cast<std::size_t>(records_[index].kind)];
  const auto entry = static_cast<std::size_t>(
      std::lower_bound(kind.items.begin(), kind.items.end(), static_cast<std::uint32_t>(index)) - kind.items.begin());
  return kind.search_text(entry);
}

std::optional<std::uint32_t> Catalog::find_category(std::string_view label) const {
  const auto found = category_ids_.find(std::string(label));
  if (found == category_ids_.end()) return std::nullopt;
  return found->second;
}

void Catalog::reserve(std::size_t text_bytes, std::size_t items) {
  last_text().reserve(text_bytes);
  records_.reserve(items);
  // The search texts and keys are built as items come (add_searched): their
  // tables are made room for here, once, for any split among the kinds, so
  // that threads loading side by side do not remap growing blocks. Pages
  // never written cost no memory.
  url_hashes_.reserve(items);
  const std::size_t kind_items = std::min(items, text_bytes / typical_entry_size + 1);
  for (KindIndex& kind : kinds_) {
    kind.items.reserve(kind_items);
    kind.search_at.reserve(kind_items);
    kind.key_at.reserve(kind_items);
    kind.search.reserve(text_bytes / search_share);
    kind.keys.reserve(text_bytes / search_share);
  }
}

namespace {

constexpr std::size_t parts_between_returns = 8;

}  // namespace

void Catalog::append(const std::vector<Catalog*>& parts, unsigned threads) {
  // Where each part's entries go: its texts' buffer numbers, its first
  // record, and per kind its first entry and the start of its search texts
  // and keys.
  struct Place {
    std::uint64_t moved = 0;
    std::size_t record = 0;
    std::array<std::size_t, 3> entry{}, search{}, key{};
    std::vector<std::uint32_t> ids;
  };
  std::vector<Place> places(parts.size());
  std::size_t records = records_.size();
  std::array<std::size_t, 3> entries{}, search{}, keys{};
  for (std::size_t k = 0; k < kinds_.size(); ++k)
    entries[k] = kinds_[k].items.size(), search[k] = kinds_[k].search.size(), keys[k] = kinds_[k].keys.size();
  for (std::size_t p = 0; p < parts.size(); ++p) {
    Catalog& part = *parts[p];
    Place& at = places[p];
    at.moved = static_cast<std::uint64_t>(texts_.size()) << text_buffer_shift;
    for (PodVector<char>& buffer : part.texts_) texts_.push_back(std::move(buffer));
    at.ids.resize(part.categories_.size());
    for (std::size_t c = 0; c < part.categories_.size(); ++c) {
      const Category& theirs = part.categories_[c];
      const std::string_view label = text(theirs.label_at + at.moved, theirs.label_size);
      const auto [slot, added] =
          category_ids_.try_emplace(std::string(label), static_cast<std::uint32_t>(categories_.size()));
      at.ids[c] = slot->second;
      if (added) {
        Category category;
        category.label_at = theirs.label_at + at.moved;
        category.label_size = theirs.label_size;
        category.folded_at = category_search_.size();
        category_search_.append(part.category_search_, theirs.folded_at, theirs.folded_size);
        category.folded_size = theirs.folded_size;
        categories_.push_back(category);
      }
      for (std::size_t k = 0; k < kinds_.size(); ++k) categories_[slot->second].counts[k] += theirs.counts[k];
    }
    at.record = records;
    records += part.records_.size();
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
      at.entry[k] = entries[k], at.search[k] = search[k], at.key[k] = keys[k];
      entries[k] += part.kinds_[k].items.size();
      search[k] += part.kinds_[k].search.size();
      keys[k] += part.kinds_[k].keys.size();
    }
  }
  records_.resize_for_overwrite(records);
  url_hashes_.resize_for_overwrite(records);
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    KindIndex& kind = kinds_[k];
    kind.items.resize_for_overwrite(entries[k]);
    kind.search_at.resize_for_overwrite(entries[k]);
    kind.key_at.resize_for_overwrite(entries[k]);
    kind.search.resize_for_overwrite(search[k]);
    kind.keys.resize_for_overwrite(keys[k]);
  }

  // Each part is copied into its own stretch of every table, then freed.
  const auto copy = [&](std::size_t p) {
    Catalog& part = *parts[p];
    const Place& at = places[p];
    for (std::size_t i = 0; i < part.records_.size(); ++i) {
      ItemRecord record = part.records_[i];
      record.text_at += at.moved;
      record.group_at += at.moved;
      record.category = at.ids[record.category];
      records_[at.record + i] = record;
    }
    if (!part.url_hashes_.empty())
      std::memcpy(url_hashes_.data() + at.record, part.url_hashes_.data(), part.url_hashes_.size() * sizeof(std::uint32_t));
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
      KindIndex& mine = kinds_[k];
      const KindIndex& theirs = part.kinds_[k];
      for (std::size_t e = 0; e < theirs.items.size(); ++e) {
        mine.items[at.entry[k] + e] = static_cast<std::uint32_t>(theirs.items[e] + at.record);
        mine.search_at[at.entry[k] + e] = theirs.search_at[e] + at.search[k];
        mine.key_at[at.entry[k] + e] = theirs.key_at[e] + at.key[k];
      }
      if (!theirs.search.empty()) std::memcpy(mine.search.data() + at.search[k], theirs.search.data(), theirs.search.size());
      if (!theirs.keys.empty()) std::memcpy(mine.keys.data() + at.key[k], theirs.keys.data(), theirs.keys.size());
    }
    part.clear();
  };
  // The parts' pages go back to the system every few parts: freed, they
  // would stay with the allocator while the tables grow, and the join would
  // hold them twice.
  std::atomic<std::size_t> next{0}, copied{0};
  std::atomic<bool> returning{false};
  const auto work = [&] {
    for (std::size_t p; (p = next.fetch_add(1)) < parts.size();) {
      copy(p);
      if ((copied.fetch_add(1) + 1) % parts_between_returns != 0 || returning.exchange(true)) continue;
      platform::return_freed_memory();
      returning = false;
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < std::min<std::size_t>(threads, parts.size()); ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
}

std::uint32_t Catalog::intern_category(std::string_view label) {
  const auto [slot, added] = category_ids_.try_emplace(std::string(label), static_cast<std::uint32_t>(categories_.size()));
  if (!added) return slot->second;
  Category category;
  category.label_at = append_text(label);
  category.label_size = static_cast<std::uint32_t>(label.size());
  category.folded_at = category_search_.size();
  text::append_without_accents(category_search_, text::to_lower(label));
  category.folded_size = static_cast<std::uint32_t>(category_search_.size() - category.folded_at);
  categories_.push_back(category);
  return slot->second;
}

void Catalog::add(const ItemRecord& record) {
  const auto index = static_cast<std::uint32_t>(records_.size());
  records_.push_back(record);
  ++categories_[record.category].counts[static_cast<std::size_t>(record.kind)];
  kinds_[static_cast<std::size_t>(record.kind)].items.push_back(index);
}

namespace {

// The lower-cased texts of one item, built in buffers kept from one item to
// the next.
struct SearchScratch {
  std::string lowered, folded, key;
};

// Appends the search text (lower case, without accents, then a line break)
// and the channel key of the item named `name`.
void append_search(std::string_view name, SearchScratch& scratch, PodVector<char>& search,
                   PodVector<std::uint64_t>& search_at, PodVector<char>& keys, PodVector<std::uint64_t>& key_at) {
  text::to_lower_into(scratch.lowered, name);
  scratch.folded.clear();
  text::append_without_accents(scratch.folded, scratch.lowered);
  scratch.folded += '\n';
  search_at.push_back(search.size());
  search.append(scratch.folded.data(), scratch.folded.size());
  scratch.key.clear();
  append_match_key(scratch.key, scratch.lowered);
  key_at.push_back(keys.size());
  keys.append(scratch.key.data(), scratch.key.size());
}

}  // namespace

void Catalog::add_searched(const ItemRecord& record) {
  // Built while the item's texts are still in the cache, not in a later
  // pass that reads them back from memory.
  const bool current = url_hashes_.size() == records_.size() &&
                       kinds_[static_cast<std::size_t>(record.kind)].search_at.size() ==
                           kinds_[static_cast<std::size_t>(record.kind)].items.size();
  add(record);
  if (!current) return;  // left to build_search, with those before it
  thread_local SearchScratch scratch;
  KindIndex& kind = kinds_[static_cast<std::size_t>(record.kind)];
  url_hashes_.push_back(
      url_hash(text(record.text_at + record.name_size + record.tvg_id_size + record.tvg_name_size, record.url_size)));
  append_search(text(record.text_at, record.name_size), scratch, kind.search, kind.search_at, kind.keys, kind.key_at);
}

namespace {

// Fewer entries than this are not worth a thread.
constexpr std::size_t min_entries_per_thread = 20000;

// Where the search texts and keys of a stretch of entries go: each text's
// offset is that of the buffer's end before it.
struct SearchOut {
  PodVector<char>& search;
  PodVector<std::uint64_t>& search_at;
  PodVector<char>& keys;
  PodVector<std::uint64_t>& key_at;
};

// The search texts and keys of a stretch of one kind's entries, built apart
// and then copied after those before them.
struct SearchPiece {
  std::size_t kind = 0, from = 0, to = 0;
  PodVector<char> search, keys;
  PodVector<std::uint64_t> search_at, key_at;
};

}  // namespace

void Catalog::build_search(unsigned threads) {
  std::size_t pending = 0;
  for (const KindIndex& kind : kinds_) pending += kind.items.size() - kind.search_at.size();
  if (pending == 0) return;
  url_hashes_.resize_for_overwrite(records_.size());
  const auto build = [this](const KindIndex& kind, std::size_t from, std::size_t to, SearchOut out) {
    // Room for about what the texts take (they are rarely longer than the
    // names), so that they are held about once.
    std::size_t name_bytes = 0;
    for (std::size_t e = from; e < to; ++e) name_bytes += records_[kind.items[e]].name_size + 1;
    out.search.reserve_more(name_bytes + name_bytes / 16);
    out.keys.reserve_more(name_bytes);
    out.search_at.reserve_more(to - from);
    out.key_at.reserve_more(to - from);
    SearchScratch scratch;
    for (std::size_t e = from; e < to; ++e) {
      const ItemRecord& record = records_[kind.items[e]];
      url_hashes_[kind.items[e]] = url_hash(
          text(record.text_at + record.name_size + record.tvg_id_size + record.tvg_name_size, record.url_size));
      append_search(text(record.text_at, record.name_size), scratch, out.search, out.search_at, out.keys, out.key_at);
    }
  };
  if (threads <= 1 || pending < 2 * min_entries_per_thread) {
    // On one thread the texts go straight where they stay.
    for (KindIndex& kind : kinds_)
      build(kind, kind.search_at.size(), kind.items.size(), {kind.search, kind.search_at, kind.keys, kind.key_at});
    return;
  }

  const std::size_t per_piece = std::max(min_entries_per_thread, (pending + threads - 1) / threads);
  std::vector<SearchPiece> pieces;
  for (std::size_t k = 0; k < kinds_.size(); ++k)
    for (std::size_t from = kinds_[k].search_at.size(); from < kinds_[k].items.size(); from += per_piece)
      pieces.push_back(SearchPiece{k, from, std::min(from + per_piece, kinds_[k].items.size()), {}, {}, {}, {}});
  const auto build_piece = [this, &build](SearchPiece& piece) {
    build(kinds_[piece.kind], piece.from, piece.to, {piece.search, piece.search_at, piece.keys, piece.key_at});
  };
  {
    std::vector<std::thread> workers;
    for (std::size_t p = 1; p < pieces.size(); ++p)
      workers.emplace_back([&build_piece, &piece = pieces[p]] { build_piece(piece); });
    build_piece(pieces[0]);
    for (std::thread& worker : workers) worker.join();
  }

  // Each piece is freed as soon as it is copied: the texts are held about
  // once, not twice.
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    std::size_t search_bytes = 0, key_bytes = 0;
    for (SearchPiece& piece : pieces) {
      if (piece.kind != k) continue;
      search_bytes += piece.search.size(), key_bytes += piece.keys.size();
    }
    KindIndex& kind = kinds_[k];
    kind.search.reserve(kind.search.size() + search_bytes);
    kind.keys.reserve(kind.keys.size() + key_bytes);
    kind.search_at.reserve(kind.items.size());
    kind.key_at.reserve(kind.items.size());
  }
  for (SearchPiece& piece : pieces) {
    KindIndex& kind = kinds_[piece.kind];
    const std::uint64_t search_base = kind.search.size(), key_base = kind.keys.size();
    for (const std::uint64_t at : piece.search_at) kind.search_at.push_back(search_base + at);
    kind.search.append(piece.search.data(), piece.search.size());
    for (const std::uint64_t at : piece.key_at) kind.key_at.push_back(key_base + at);
    kind.keys.append(piece.keys.data(), piece.keys.size());
    piece = SearchPiece{};
  }
}

void Catalog::shrink_to_fit() {
  for (PodVector<char>& buffer : texts_) buffer.shrink_to_fit();
  records_.shrink_to_fit();
  url_hashes_.shrink_to_fit();
  for (KindIndex& kind : kinds_) {
    kind.items.shrink_to_fit();
    kind.search.shrink_to_fit();
    kind.search_at.shrink_to_fit();
    kind.keys.shrink_to_fit();
    kind.key_at.shrink_to_fit();
  }
}

}  // namespace veld
