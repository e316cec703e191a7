// veld-tool commands over the programme guide and remote addresses.
#include "catalog/m3u_loader.h"
#include "commands.h"
#include "guide/guide_file.h"
#include "json.h"
#include "library/remote.h"
#include "services/cache.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace veld::tool {

// Reads FILE as the guide job reads its cache file, then prints every
// programme (channels in byte order of their key, programmes in file order)
// and a summary line.
int guide_command(Args args) {
  if (args.size() != 1) return usage_error("guide ARQUIVO");
  const auto started = std::chrono::steady_clock::now();
  auto result = read_guide_file(platform::path_from_utf8(args[0]));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (const auto* failure = std::get_if<GuideReadError>(&result)) {
    std::fprintf(stderr, "veld-tool: %s\n", failure->message.c_str());
    return 1;
  }
  const ProgrammeGuide& guide = std::get<ProgrammeGuide>(result);
  std::vector<const std::string*> keys;
  keys.reserve(guide.size());
  for (const auto& entry : guide) keys.push_back(&entry.first);
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  std::size_t programmes = 0;
  for (const std::string* key : keys) {
    for (const Programme& p : guide.at(*key)) {
      print_line(std::string("{\"channel\":") + json_string(*key) + ",\"title\":" + json_string(p.title) +
                 ",\"desc\":" + json_string(p.desc) + ",\"start_label\":" + json_string(p.start_label) +
                 ",\"stop_label\":" + json_string(p.stop_label) + ",\"start\":" + std::to_string(p.start) +
                 ",\"stop\":" + std::to_string(p.stop) + "}");
      ++programmes;
    }
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  print_line(std::string("{\"channels\":") + std::to_string(guide.size()) + ",\"programmes\":" + std::to_string(programmes) +
             ",\"parse_ms\":" + std::to_string(ms) + "}");
  return 0;
}

int hash_command(Args args) {
  if (args.empty()) return usage_error("hash TEXTO...");
  for (const char* text : args) print_line(json_string(hash_hex(url_hash64(text))));
  return 0;
}

int xtream_command(Args args) {
  if (args.size() != 3) return usage_error("xtream HOST USUARIO SENHA");
  const auto result = build_xtream_url(args[0], args[1], args[2]);
  if (const auto* error = std::get_if<XtreamError>(&result)) {
    print_line(std::string("{\"error\":") + json_string(error->message) + "}");
    return 1;
  }
  print_line(std::string("{\"url\":") + json_string(std::get<XtreamUrl>(result).url) + "}");
  return 0;
}

int xtream_guide_command(Args args) {
  if (args.size() != 1) return usage_error("xtream-guide URL");
  print_line(std::string("{\"url\":") + json_optional(derive_xtream_guide_url(args[0])) + "}");
  return 0;
}

}  // namespace veld::tool
