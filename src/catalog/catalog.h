// A loaded catalog: the texts of all its items in a few large buffers, the
// items as offsets into them. Built once per load (on the loader's worker);
// the search texts and channel keys the browser and the failure screen
// scan are built with it, each kind's in one buffer per segment.
#pragma once

#include "catalog/catalog_item.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veld {

// A growable array of plain values in one block of the C heap. It grows with
// realloc, which moves a large block by remapping its pages rather than
// copying them: a growing catalog never holds its texts twice.
template <typename T>
class PodVector {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  PodVector() = default;
  PodVector(const PodVector& other) { append(other.data_, other.size_); }
  PodVector(PodVector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  PodVector& operator=(PodVector other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~PodVector() { std::free(data_); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void append(const T* values, std::size_t count) {
    if (count == 0) return;
    if (size_ + count > capacity_) grow(size_ + count);
    std::memcpy(data_ + size_, values, count * sizeof(T));
    size_ += count;
  }
  // Keeps the first `count` values (count ≤ size()).
  void truncate(std::size_t count) { size_ = count; }
  // `count` values, those past the old size left to be written.
  void resize_for_overwrite(std::size_t count) {
    reserve(count);
    size_ = count;
  }
  void reserve(std::size_t count) {
    if (count > capacity_) reallocate(count);
  }
  // Room for `count` more values, growing as push_back does.
  void reserve_more(std::size_t count) {
    if (size_ + count > capacity_) grow(size_ + count);
  }
  void shrink_to_fit() {
    if (capacity_ > size_) reallocate(size_);
  }

private:
  void grow(std::size_t needed) { reallocate(std::max(needed, std::max<std::size_t>(capacity_ * 2, 64))); }
  void reallocate(std::size_t count) {
    if (count == 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
      return;
    }
    void* grown = std::realloc(data_, count * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    capacity_ = count;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Where an item's texts are, in its segment's text buffer: name, tvg-id,
// tvg-name, logo and address one after another from `text_at` (the address
// last: it is the only text read after the "#EXTINF:" line), the group
// (shared by a run of items) at `group_at`. A logo address may begin with one
// of its segment's logo prefixes (its folder, which most of a list's logos
// share), kept once: the item then holds only the rest.
struct ItemRecord {
  std::uint64_t text_at = 0;
  std::uint64_t group_at = 0;
  std::uint32_t name_size = 0, tvg_id_size = 0, tvg_name_size = 0, url_size = 0;
  std::uint32_t group_size = 0;
  std::uint32_t category = 0;  // index into the catalog's categories
  // Sits in what was the record's padding: a record stays 48 bytes. The
  // low 24 bits: the logo's bytes among the item's texts (a line holds at
  // most 1 MiB); the high 8: the number of its segment's logo prefix, 0 for
  // none.
  std::uint32_t logo_size = 0;
  ContentKind kind = ContentKind::Live;
  bool has_tvg_id = false, has_tvg_name = false, has_logo = false;

  static constexpr unsigned logo_prefix_shift = 24;
  std::uint32_t logo_text_size() const { return logo_size & ((std::uint32_t{1} << logo_prefix_shift) - 1); }
  std::uint32_t logo_prefix() const { return logo_size >> logo_prefix_shift; }
  void set_logo(std::uint32_t text_size, std::uint32_t prefix) {
    logo_size = text_size | (prefix << logo_prefix_shift);
    has_logo = true;
  }

  // Where the address starts, from `text_at`.
  std::uint64_t url_offset() const {
    return std::uint64_t{name_size} + tvg_id_size + tvg_name_size + logo_text_size();
  }
};

// The most logo prefixes a segment keeps.
inline constexpr std::uint32_t max_logo_prefixes = 255;
static_assert(sizeof(ItemRecord) == 48, "the catalog's memory figures count 48-byte records");

// A catalog is a few segments, each the items one thread read from one
// stretch of the file, kept where that thread wrote them: joining the
// stretches copies nothing. Items are numbered across the segments in
// order.
class Catalog {
public:
  // One distinct category label: its text, the same lower-cased and without
  // accents for the search, and how many items of each kind carry it.
  struct Category {
    std::uint64_t label_at = 0;
    std::uint32_t label_size = 0;
    std::uint64_t folded_at = 0;
    std::uint32_t folded_size = 0;
    std::array<std::uint64_t, 3> counts{0, 0, 0};
  };

  // The items of one kind within one segment, ascending (their numbers in
  // the catalog), with their search texts (lower-cased names without
  // accents, each followed by '\n') and their channel keys, each in one
  // buffer with the offset of every entry.
  struct KindPart {
    PodVector<std::uint32_t> items;
    PodVector<char> search;
    PodVector<std::uint64_t> search_at;
    PodVector<char> keys;
    PodVector<std::uint64_t> key_at;

    std::size_t size() const { return items.size(); }
    std::string_view search_text(std::size_t entry) const {
      const std::uint64_t end = entry + 1 < search_at.size() ? search_at[entry + 1] : search.size();
      return {search.data() + search_at[entry], static_cast<std::size_t>(end - search_at[entry] - 1)};
    }
    std::string_view key(std::size_t entry) const {
      const std::uint64_t end = entry + 1 < key_at.size() ? key_at[entry + 1] : keys.size();
      return {keys.data() + key_at[entry], static_cast<std::size_t>(end - key_at[entry])};
    }
    // The entry of the item numbered `item`, which must be of this part.
    std::size_t entry_of(std::size_t item) const {
      return static_cast<std::size_t>(
          std::lower_bound(items.begin(), items.end(), static_cast<std::uint32_t>(item)) - items.begin());
    }
  };

  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ItemView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ItemView;

    const_iterator() = default;
    const_iterator(const Catalog* catalog, std::size_t index) : catalog_(catalog), index_(index) {}
    ItemView operator*() const { return (*catalog_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }

  private:
    const Catalog* catalog_ = nullptr;
    std::size_t index_ = 0;
  };

  Catalog() = default;
  Catalog(std::initializer_list<CatalogItem> items);
  explicit Catalog(const std::vector<CatalogItem>& items);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ItemView operator[](std::size_t index) const;
  ItemView at(std::size_t index) const;  // std::out_of_range past the end
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  // Where the items are stored: changes whenever the catalog is rebuilt.
  const void* data() const { return segments_.empty() ? nullptr : segments_.front().records.data(); }

  void push_back(const CatalogItem& item);
  // Keeps the first `count` items (count ≤ size()).
  void resize(std::size_t count);
  // Empty, and every buffer freed.
  void clear() { *this = Catalog(); }

  // Items per kind: Live, Movie, Series.
  std::array<std::uint64_t, 3> kind_counts() const;
  // The segments in order; each kind's entries are those of its parts in
  // this order.
  std::size_t segment_count() const { return segments_.size(); }
  // The number of the segment's first item, and how many it holds.
  std::size_t segment_first(std::size_t segment) const { return segments_[segment].first; }
  std::size_t segment_size(std::size_t segment) const { return segments_[segment].records.size(); }
  const KindPart& kind_part(ContentKind kind, std::size_t segment) const {
    return segments_[segment].kinds[static_cast<std::size_t>(kind)];
  }
  std::size_t category_count() const { return categories_.size(); }
  const Category& category_info(std::size_t index) const { return categories_[index]; }
  std::string_view category_label(std::size_t index) const {
    return {category_labels_.data() + categories_[index].label_at, categories_[index].label_size};
  }
  std::string_view category_search_text(std::size_t index) const {
    return {category_search_.data() + categories_[index].folded_at, categories_[index].folded_size};
  }
  // The category with exactly this label, if any item has it.
  std::optional<std::uint32_t> find_category(std::string_view label) const;
  std::uint32_t item_category(std::size_t index) const { return record(index).category; }
  // The categories of the items of one segment, read without looking for
  // the segment again: kept in a local, it stays in registers in a loop.
  class SegmentCategories {
  public:
    SegmentCategories(const ItemRecord* records, std::size_t first) : records_(records), first_(first) {}
    std::uint32_t operator()(std::size_t index) const { return records_[index - first_].category; }

  private:
    const ItemRecord* records_;
    std::size_t first_;
  };
  SegmentCategories segment_categories(std::size_t segment) const {
    return {segments_[segment].records.data(), segments_[segment].first};
  }
  // The item's search text: its name lower-cased and without accents, as
  // the search compares it (with category_search_text of its category).
  std::string_view search_text_of(std::size_t index) const;
  // The item's channel key (channel_match_key of its name).
  std::string_view key_of(std::size_t index) const;
  // The first item with exactly this address.
  std::optional<std::size_t> find_url(std::string_view url) const;

  // Building, for the loader: texts are appended to the last segment as
  // they are read, and an item is added once all of its texts are in.
  std::uint64_t append_text(std::string_view s) {
    PodVector<char>& last = building().text;
    const std::uint64_t at = last.size();
    last.append(s.data(), s.size());
    return at;
  }
  // A logo prefix of the last segment: its number (1 to max_logo_prefixes),
  // added when new, 0 when the segment holds as many as it may. Appended as
  // a text, so it must come before the texts of the entry that uses it.
  std::uint32_t add_logo_prefix(std::string_view prefix);
  std::string_view logo_prefix_text(std::uint32_t number) const {
    const LogoPrefix& p = segments_.back().logo_prefixes[number - 1];
    return {segments_.back().text.data() + p.at, p.size};
  }
  // Drops the texts appended from `at` on (those of an entry left without an
  // address).
  void truncate_text(std::uint64_t at) { building().text.truncate(static_cast<std::size_t>(at)); }
  // A text appended to the last segment.
  std::string_view text(std::uint64_t at, std::uint32_t size) const {
    return {segments_.back().text.data() + at, size};
  }
  void reserve(std::size_t text_bytes, std::size_t items);
  // Adds the items of `parts` after these, in order, taking over their
  // segments, and empties the parts: categories new here are added in the
  // order the parts met them. Every catalog must have its search texts
  // built. The items are renumbered, and the room left over in every
  // segment returned, on up to `threads` threads, where they are.
  void append(const std::vector<Catalog*>& parts, unsigned threads);
  std::uint32_t intern_category(std::string_view label);
  // Adds the item whose texts `record` points at.
  void add(const ItemRecord& record);
  // The same, with the item's search text, channel key and address hash
  // built at once (unless earlier items still wait for build_search).
  void add_searched(const ItemRecord& record);
  // Builds the search texts and channel keys of the items added since the
  // last call, the work shared among up to `threads` threads.
  void build_search(unsigned threads);
  // Returns the room left over by a load.
  void shrink_to_fit();

private:
  struct LogoPrefix {
    std::uint64_t at = 0;
    std::uint32_t size = 0;
  };
  struct Segment {
    PodVector<char> text;
    PodVector<ItemRecord> records;
    PodVector<LogoPrefix> logo_prefixes;
    // A hash of each item's address, for finding an address again.
    PodVector<std::uint32_t> url_hashes;
    std::array<KindPart, 3> kinds;
    std::size_t first = 0;  // the number of records[0] in the catalog
    void shrink_to_fit();
  };
  Segment& building() {
    if (segments_.empty()) segments_.emplace_back();
    return segments_.back();
  }
  const Segment& segment_of(std::size_t index) const {
    if (segments_.size() == 1) return segments_.front();
    return *(std::upper_bound(segments_.begin(), segments_.end(), index,
                              [](std::size_t i, const Segment& s) { return i < s.first; }) -
             1);
  }
  // The part of its kind and the entry there of the item numbered `index`.
  std::pair<const KindPart&, std::size_t> entry_of(std::size_t index) const;
  const ItemRecord& record(std::size_t index) const {
    const Segment& s = segment_of(index);
    return s.records[index - s.first];
  }
  std::string_view segment_text(const Segment& s, std::uint64_t at, std::uint32_t size) const {
    return {s.text.data() + at, size};
  }

  std::vector<Segment> segments_;
  std::size_t size_ = 0;
  std::vector<Category> categories_;
  std::string category_labels_, category_search_;
  std::unordered_map<std::string, std::uint32_t> category_ids_;
};

}  // namespace veld
