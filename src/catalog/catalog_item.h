// Catalog values: one playable entry of a loaded playlist and its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

// Also the value of the content tab.
enum class ContentKind : std::uint8_t { Live = 0, Movie = 1, Series = 2 };

// An entry that owns its texts: what the player keeps of the item it plays,
// and what is handed to a catalog to be added.
struct CatalogItem {
  std::string name;
  std::string group;
  std::string category;
  std::string url;
  std::optional<std::string> tvg_id;
  std::optional<std::string> tvg_name;
  ContentKind kind = ContentKind::Live;
  // tvg-logo attribute: where the list says the channel's picture is.
  std::optional<std::string> logo = std::nullopt;
};

// An entry as the rest of the program reads it: views of texts that live in
// a catalog (valid until that catalog changes) or in a CatalogItem.
class ItemView {
public:
  ItemView() = default;
  ItemView(std::string_view name, std::string_view group, std::string_view category, std::string_view url,
           std::optional<std::string_view> tvg_id, std::optional<std::string_view> tvg_name, ContentKind kind,
           std::optional<std::string_view> logo = std::nullopt, std::string_view logo_prefix = {})
      : name_(name), group_(group), category_(category), url_(url), tvg_id_(tvg_id), tvg_name_(tvg_name),
        logo_(logo), logo_prefix_(logo_prefix), kind_(kind) {}
  // NOLINTNEXTLINE(google-explicit-constructor): an owned entry reads like one in a catalog
  ItemView(const CatalogItem& item)
      : ItemView(item.name, item.group, item.category, item.url, item.tvg_id, item.tvg_name, item.kind, item.logo) {}

  std::string_view name() const { return name_; }
  std::string_view group() const { return group_; }
  std::string_view category() const { return category_; }
  std::string_view url() const { return url_; }
  std::optional<std::string_view> tvg_id() const { return tvg_id_; }
  std::optional<std::string_view> tvg_name() const { return tvg_name_; }
  // A catalog may keep the start of a logo address apart from the rest: the
  // address is put together here.
  std::optional<std::string> logo() const {
    if (!logo_) return std::nullopt;
    std::string whole;
    whole.reserve(logo_prefix_.size() + logo_->size());
    return std::move(whole.append(logo_prefix_).append(*logo_));
  }
  ContentKind kind() const { return kind_; }

  // A copy that no longer depends on where the texts live.
  // NOLINTNEXTLINE(google-explicit-constructor): what the player keeps of an item
  operator CatalogItem() const { return owned(); }
  CatalogItem owned() const {
    const auto copy = [](std::optional<std::string_view> v) {
      return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
    };
    return CatalogItem{std::string(name_), std::string(group_), std::string(category_), std::string(url_),
                       copy(tvg_id_), copy(tvg_name_), kind_, logo()};
  }

private:
  std::string_view name_, group_, category_, url_;
  std::optional<std::string_view> tvg_id_, tvg_name_, logo_;
  std::string_view logo_prefix_;
  ContentKind kind_ = ContentKind::Live;
};

struct CategoryEntry {
  std::string label;
  std::uint64_t count = 0;
};

}  // namespace veld
