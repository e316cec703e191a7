// veld-tool commands over the catalog: load, classify, keys, alternatives, filter.
// A file is loaded as the player loads it with no playlist selected.
#include "catalog/channel_key.h"
#include "catalog/classify.h"
#include "catalog/filter.h"
#include "catalog/m3u_loader.h"
#include "commands.h"
#include "json.h"
#include "text/text.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veld::tool {
namespace {

constexpr std::string_view kind_names[] = {"live", "movie", "series"};

std::string_view kind_name(ContentKind kind) { return kind_names[static_cast<std::size_t>(kind)]; }

std::optional<ContentKind> kind_from_name(std::string_view name) {
  for (std::size_t k = 0; k < 3; ++k)
    if (kind_names[k] == name) return static_cast<ContentKind>(k);
  return std::nullopt;
}

// Arguments become JSON text: they must be UTF-8.
bool all_utf8(Args args) {
  for (const char* arg : args) {
    if (!text::is_valid_utf8(arg)) {
      std::fprintf(stderr, "veld-tool: argumento n\xC3\xA3o \xC3\xA9 texto UTF-8 v\xC3\xA1lido\n");
      return false;
    }
  }
  return true;
}

// The catalog state a load leaves with no playlist selected.
struct Loaded {
  Catalog items;
  std::array<std::uint64_t, 3> counts{};
  ContentKind tab = ContentKind::Live;
  std::vector<CategoryEntry> categories;
  std::vector<std::size_t> visible;
  std::optional<std::string> header_guide_url;
  std::int64_t load_ms = 0;
};

// Prints the loader's status text on stderr when the file cannot be read.
std::optional<Loaded> load(const std::string& path) {
  const platform::SystemClock clock;
  auto read = read_playlist_file(path, clock);
  if (const auto* error = std::get_if<PlaylistReadError>(&read)) {
    std::fprintf(stderr, "Erro ao ler arquivo: %s\n", error->description.c_str());
    return std::nullopt;
  }
  auto& [playlist, read_time] = std::get<PlaylistRead>(read);
  const auto started = clock.monotonic_now();
  Loaded loaded;
  loaded.items = std::move(playlist.items);
  loaded.header_guide_url = std::move(playlist.header_guide_url);
  loaded.counts = count_kinds(loaded.items);
  loaded.tab = tab_after_load(loaded.counts, ContentKind::Live);
  loaded.categories = category_entries(loaded.items, loaded.tab);
  loaded.visible = filter_items(loaded.items, loaded.tab, "", "");
  const auto elapsed = read_time + (clock.monotonic_now() - started);
  loaded.load_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return loaded;
}

std::string index_array(const std::vector<std::size_t>& indices) {
  std::string out = "[";
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (k > 0) out += ',';
    out += std::to_string(indices[k]);
  }
  return out + "]";
}

std::optional<std::size_t> parse_index(std::string_view digits) {
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::size_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

}  // namespace

int playlist_command(Args args) {
  if (args.size() != 1) return usage_error("playlist ARQUIVO");
  const auto loaded = load(args[0]);
  if (!loaded) return 1;
  for (const ItemView& item : loaded->items) {
    print_line("{\"name\":" + json_string(item.name()) + ",\"group\":" + json_string(item.group()) +
               ",\"category\":" + json_string(item.category()) + ",\"kind\":" + json_string(kind_name(item.kind())) +
               ",\"url\":" + json_string(item.url()) + ",\"tvg_id\":" + json_optional(item.tvg_id()) +
               ",\"tvg_name\":" + json_optional(item.tvg_name()) + ",\"logo\":" + json_optional(item.logo()) + "}");
  }
  print_line("{\"counts\":{\"live\":" + std::to_string(loaded->counts[0]) + ",\"movie\":" +
             std::to_string(loaded->counts[1]) + ",\"series\":" + std::to_string(loaded->counts[2]) +
             "},\"header_guide_url\":" + json_optional(loaded->header_guide_url) +
             ",\"load_ms\":" + std::to_string(loaded->load_ms) + "}");
  return 0;
}

int classify_command(Args args) {
  if (args.empty()) return usage_error("classify GRUPO...");
  if (!all_utf8(args)) return 2;
  for (const char* group : args) {
    const Classification c = classify_group(group);
    print_line("{\"kind\":" + json_string(kind_name(c.kind)) + ",\"category\":" + json_string(c.category) + "}");
  }
  return 0;
}

int key_command(Args args) {
  if (args.empty()) return usage_error("key NOME...");
  if (!all_utf8(args)) return 2;
  for (const char* name : args) print_line(json_string(channel_match_key(name)));
  return 0;
}

int alternatives_command(Args args) {
  constexpr std::string_view usage = "alternatives ARQUIVO INDICE";
  if (args.size() != 2) return usage_error(usage);
  const auto index = parse_index(args[1]);
  if (!index) return usage_error(usage);
  const auto loaded = load(args[0]);
  if (!loaded) return 1;
  print_line(index_array(find_alternatives(*index, loaded->items)));
  return 0;
}

int filter_command(Args args) {
  constexpr std::string_view usage = "filter ARQUIVO live|movie|series [--category C] [--search S]";
  if (args.size() < 2) return usage_error(usage);
  const auto tab = kind_from_name(args[1]);
  if (!tab) return usage_error(usage);
  std::string category, search;
  for (std::size_t k = 2; k < args.size(); k += 2) {
    const std::string_view option = args[k];
    if (k + 1 >= args.size() || (option != "--category" && option != "--search")) return usage_error(usage);
    (option == "--category" ? category : search) = args[k + 1];
  }
  if (!all_utf8(args.subspan(2))) return 2;
  auto loaded = load(args[0]);
  if (!loaded) return 1;
  // A click on the tab: another tab clears the category and rebuilds its list.
  if (*tab != loaded->tab) loaded->categories = category_entries(loaded->items, *tab);
  std::string line = "[";
  for (std::size_t k = 0; k < loaded->categories.size(); ++k) {
    const CategoryEntry& entry = loaded->categories[k];
    if (k > 0) line += ',';
    line += "{\"label\":" + json_string(entry.label) + ",\"count\":" + std::to_string(entry.count) + "}";
  }
  print_line(line + "]");
  print_line(index_array(filter_items(loaded->items, *tab, category, search)));
  return 0;
}

}  // namespace veld::tool
