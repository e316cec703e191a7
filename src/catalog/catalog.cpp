#include "catalog/catalog.h"

#include "catalog/channel_key.h"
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
  const Segment& s = segment_of(index);
  const ItemRecord& r = s.records[index - s.first];
  const char* at = s.text.data() + r.text_at;
  const std::string_view name(at, r.name_size);
  at += r.name_size;
  const std::string_view tvg_id(at, r.tvg_id_size);
  at += r.tvg_id_size;
  const std::string_view tvg_name(at, r.tvg_name_size);
  at += r.tvg_name_size;
  const std::string_view logo(at, r.logo_text_size());
  at += r.logo_text_size();
  std::string_view logo_prefix;
  if (const std::uint32_t prefix = r.logo_prefix(); prefix != 0)
    logo_prefix = segment_text(s, s.logo_prefixes[prefix - 1].at, s.logo_prefixes[prefix - 1].size);
  const std::string_view url(at, r.url_size);
  return ItemView(name, segment_text(s, r.group_at, r.group_size), category_label(r.category), url,
                  r.has_tvg_id ? std::optional<std::string_view>(tvg_id) : std::nullopt,
                  r.has_tvg_name ? std::optional<std::string_view>(tvg_name) : std::nullopt, r.kind,
                  r.has_logo ? std::optional<std::string_view>(logo) : std::nullopt, logo_prefix);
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
  if (item.logo) {
    append_text(*item.logo);
    record.set_logo(static_cast<std::uint32_t>(item.logo->size()), 0);
  }
  append_text(item.url);
  record.url_size = static_cast<std::uint32_t>(item.url.size());
  record.kind = item.kind;
  add(record);
  build_search(1);
}

void Catalog::resize(std::size_t count) {
  while (!segments_.empty() && size_ > count) {
    Segment& last = segments_.back();
    const std::size_t keep = count > last.first ? count - last.first : 0;
    for (std::size_t i = keep; i < last.records.size(); ++i)
      --categories_[last.records[i].category].counts[static_cast<std::size_t>(last.records[i].kind)];
    if (keep == 0) {
      size_ = last.first;
      segments_.pop_back();
      continue;
    }
    for (KindPart& kind : last.kinds) {
      std::size_t kept = kind.items.size();
      while (kept > 0 && kind.items[kept - 1] >= count) --kept;
      if (kept == kind.items.size()) continue;
      if (kept < kind.search_at.size()) kind.search.truncate(static_cast<std::size_t>(kind.search_at[kept]));
      if (kept < kind.key_at.size()) kind.keys.truncate(static_cast<std::size_t>(kind.key_at[kept]));
      kind.items.truncate(kept);
      kind.search_at.truncate(std::min(kept, kind.search_at.size()));
      kind.key_at.truncate(std::min(kept, kind.key_at.size()));
    }
    last.records.truncate(keep);
    if (keep < last.url_hashes.size()) last.url_hashes.truncate(keep);
    size_ = count;
  }
}

std::array<std::uint64_t, 3> Catalog::kind_counts() const {
  std::array<std::uint64_t, 3> counts{0, 0, 0};
  for (const Segment& s : segments_)
    for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += s.kinds[k].size();
  return counts;
}

std::optional<std::size_t> Catalog::find_url(std::string_view url) const {
  const std::uint32_t hash = url_hash(url);
  for (const Segment& s : segments_)
    for (std::size_t i = 0; i < s.url_hashes.size(); ++i)
      if (s.url_hashes[i] == hash && (*this)[s.first + i].url() == url) return s.first + i;
  return std::nullopt;
}

std::pair<const Catalog::KindPart&, std::size_t> Catalog::entry_of(std::size_t index) const {
  const Segment& s = segment_of(index);
  const KindPart& kind = s.kinds[static_cast<std::size_t>(s.records[index - s.first].kind)];
  return {kind, kind.entry_of(index)};
}

std::string_view Catalog::search_text_of(std::size_t index) const {
  const auto [kind, entry] = entry_of(index);
  return kind.search_text(entry);
}

std::string_view Catalog::key_of(std::size_t index) const {
  const auto [kind, entry] = entry_of(index);
  return kind.key(entry);
}

std::optional<std::uint32_t> Catalog::find_category(std::string_view label) const {
  const auto found = category_ids_.find(std::string(label));
  if (found == category_ids_.end()) return std::nullopt;
  return found->second;
}

void Catalog::reserve(std::size_t text_bytes, std::size_t items) {
  Segment& last = building();
  last.text.reserve(text_bytes);
  last.records.reserve(items);
  // The search texts and keys are built as items come (add_searched): their
  // tables are made room for here, once, for any split among the kinds, so
  // that threads loading side by side do not remap growing blocks. Pages
  // never written cost no memory.
  last.url_hashes.reserve(items);
  const std::size_t kind_items = std::min(items, text_bytes / typical_entry_size + 1);
  for (KindPart& kind : last.kinds) {
    kind.items.reserve(kind_items);
    kind.search_at.reserve(kind_items);
    kind.key_at.reserve(kind_items);
    kind.search.reserve(text_bytes / search_share);
    kind.keys.reserve(text_bytes / search_share);
  }
}

namespace {

// Fewer items than this are renumbered on one thread.
constexpr std::size_t min_items_per_renumber_thread = 50000;

}  // namespace

void Catalog::append(const std::vector<Catalog*>& parts, unsigned threads) {
  // Each part's segments move here as they are; their items then take their
  // numbers and category numbers here, part by part on the threads.
  struct Moved {
    std::size_t segment = 0;
    const std::vector<std::uint32_t>* ids = nullptr;  // none: only shrunk
  };
  // A first part that read no item leaves nothing to keep.
  if (size_ == 0) segments_.clear();
  const std::size_t had = segments_.size();
  std::vector<std::vector<std::uint32_t>> ids(parts.size());
  std::vector<Moved> moved;
  std::size_t renumbered = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    Catalog& part = *parts[p];
    ids[p].resize(part.categories_.size());
    for (std::size_t c = 0; c < part.categories_.size(); ++c) {
      const Category& theirs = part.categories_[c];
      const std::string_view label = part.category_label(c);
      const auto [slot, added] =
          category_ids_.try_emplace(std::string(label), static_cast<std::uint32_t>(categories_.size()));
      ids[p][c] = slot->second;
      if (added) {
        Category category;
        category.label_at = category_labels_.size();
        category.label_size = theirs.label_size;
        category_labels_.append(label);
        category.folded_at = category_search_.size();
        category_search_.append(part.category_search_, theirs.folded_at, theirs.folded_size);
        category.folded_size = theirs.folded_size;
        categories_.push_back(category);
      }
      for (std::size_t k = 0; k < 3; ++k) categories_[slot->second].counts[k] += theirs.counts[k];
    }
    for (Segment& segment : part.segments_) {
      if (segment.records.empty()) continue;
      moved.push_back(Moved{segments_.size(), &ids[p]});
      renumbered += segment.records.size();
      segment.first = size_;
      size_ += segment.records.size();
      segments_.push_back(std::move(segment));
    }
    part.clear();
  }

  // The segments this catalog had are shrunk with the others.
  for (std::size_t s = 0; s < had; ++s) moved.push_back(Moved{s, nullptr});
  const auto renumber = [&](const Moved& m) {
    Segment& segment = segments_[m.segment];
    if (m.ids != nullptr) {
      const std::vector<std::uint32_t>& to = *m.ids;
      for (ItemRecord& record : segment.records) record.category = to[record.category];
      const auto first = static_cast<std::uint32_t>(segment.first);
      for (KindPart& kind : segment.kinds)
        for (std::uint32_t& item : kind.items) item += first;
    }
    segment.shrink_to_fit();
  };
  const std::size_t workers_wanted =
      std::min<std::size_t>({threads, moved.size(), renumbered / min_items_per_renumber_thread + 1});
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t m; (m = next.fetch_add(1)) < moved.size();) renumber(moved[m]);
  };
  std::vector<std::thread> workers;
  for (std::size_t t = 1; t < workers_wanted; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
}

std::uint32_t Catalog::intern_category(std::string_view label) {
  const auto [slot, added] = category_ids_.try_emplace(std::string(label), static_cast<std::uint32_t>(categories_.size()));
  if (!added) return slot->second;
  Category category;
  category.label_at = category_labels_.size();
  category.label_size = static_cast<std::uint32_t>(label.size());
  category_labels_.append(label);
  category.folded_at = category_search_.size();
  text::append_without_accents(category_search_, text::to_lower(label));
  category.folded_size = static_cast<std::uint32_t>(category_search_.size() - category.folded_at);
  categories_.push_back(category);
  return slot->second;
}

void Catalog::add(const ItemRecord& record) {
  Segment& last = building();
  last.records.push_back(record);
  ++categories_[record.category].counts[static_cast<std::size_t>(record.kind)];
  last.kinds[static_cast<std::size_t>(record.kind)].items.push_back(static_cast<std::uint32_t>(size_));
  ++size_;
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
  Segment& last = building();
  KindPart& kind = last.kinds[static_cast<std::size_t>(record.kind)];
  const bool current = last.url_hashes.size() == last.records.size() && kind.search_at.size() == kind.items.size();
  add(record);
  if (!current) return;  // left to build_search, with those before it
  thread_local SearchScratch scratch;
  last.url_hashes.push_back(
      url_hash(text(record.text_at + record.url_offset(), record.url_size)));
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
  // Only the last segment can hold items without their search texts: the
  // others came built from the parts.
  if (segments_.empty()) return;
  Segment& last = segments_.back();
  std::size_t pending = 0;
  for (const KindPart& kind : last.kinds) pending += kind.items.size() - kind.search_at.size();
  if (pending == 0) return;
  last.url_hashes.resize_for_overwrite(last.records.size());
  const auto build = [&last](const KindPart& kind, std::size_t from, std::size_t to, SearchOut out) {
    // Room for about what the texts take (they are rarely longer than the
    // names), so that they are held about once.
    std::size_t name_bytes = 0;
    for (std::size_t e = from; e < to; ++e) name_bytes += last.records[kind.items[e] - last.first].name_size + 1;
    out.search.reserve_more(name_bytes + name_bytes / 16);
    out.keys.reserve_more(name_bytes);
    out.search_at.reserve_more(to - from);
    out.key_at.reserve_more(to - from);
    SearchScratch scratch;
    for (std::size_t e = from; e < to; ++e) {
      const std::size_t local = kind.items[e] - last.first;
      const ItemRecord& record = last.records[local];
      const char* texts = last.text.data() + record.text_at;
      last.url_hashes[local] = url_hash(std::string_view(texts + record.url_offset(), record.url_size));
      append_search(std::string_view(texts, record.name_size), scratch, out.search, out.search_at, out.keys, out.key_at);
    }
  };
  if (threads <= 1 || pending < 2 * min_entries_per_thread) {
    // On one thread the texts go straight where they stay.
    for (KindPart& kind : last.kinds)
      build(kind, kind.search_at.size(), kind.items.size(), {kind.search, kind.search_at, kind.keys, kind.key_at});
    return;
  }

  const std::size_t per_piece = std::max(min_entries_per_thread, (pending + threads - 1) / threads);
  std::vector<SearchPiece> pieces;
  for (std::size_t k = 0; k < last.kinds.size(); ++k)
    for (std::size_t from = last.kinds[k].search_at.size(); from < last.kinds[k].items.size(); from += per_piece)
      pieces.push_back(SearchPiece{k, from, std::min(from + per_piece, last.kinds[k].items.size()), {}, {}, {}, {}});
  const auto build_piece = [&last, &build](SearchPiece& piece) {
    build(last.kinds[piece.kind], piece.from, piece.to, {piece.search, piece.search_at, piece.keys, piece.key_at});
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
  for (std::size_t k = 0; k < last.kinds.size(); ++k) {
    std::size_t search_bytes = 0, key_bytes = 0;
    for (SearchPiece& piece : pieces) {
      if (piece.kind != k) continue;
      search_bytes += piece.search.size(), key_bytes += piece.keys.size();
    }
    KindPart& kind = last.kinds[k];
    kind.search.reserve(kind.search.size() + search_bytes);
    kind.keys.reserve(kind.keys.size() + key_bytes);
    kind.search_at.reserve(kind.items.size());
    kind.key_at.reserve(kind.items.size());
  }
  for (SearchPiece& piece : pieces) {
    KindPart& kind = last.kinds[piece.kind];
    const std::uint64_t search_base = kind.search.size(), key_base = kind.keys.size();
    for (const std::uint64_t at : piece.search_at) kind.search_at.push_back(search_base + at);
    kind.search.append(piece.search.data(), piece.search.size());
    for (const std::uint64_t at : piece.key_at) kind.key_at.push_back(key_base + at);
    kind.keys.append(piece.keys.data(), piece.keys.size());
    piece = SearchPiece{};
  }
}

std::uint32_t Catalog::add_logo_prefix(std::string_view prefix) {
  Segment& segment = building();
  if (segment.logo_prefixes.size() >= max_logo_prefixes) return 0;
  const std::uint64_t at = append_text(prefix);
  segment.logo_prefixes.push_back(LogoPrefix{at, static_cast<std::uint32_t>(prefix.size())});
  return static_cast<std::uint32_t>(segment.logo_prefixes.size());
}

void Catalog::Segment::shrink_to_fit() {
  text.shrink_to_fit();
  records.shrink_to_fit();
  logo_prefixes.shrink_to_fit();
  url_hashes.shrink_to_fit();
  for (KindPart& kind : kinds) {
    kind.items.shrink_to_fit();
    kind.search.shrink_to_fit();
    kind.search_at.shrink_to_fit();
    kind.keys.shrink_to_fit();
    kind.key_at.shrink_to_fit();
  }
}

void Catalog::shrink_to_fit() {
  for (Segment& segment : segments_) segment.shrink_to_fit();
}

}  // namespace veld
