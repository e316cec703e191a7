// Playlists that live on a server: cache names, Xtream Codes addresses, the
// curl download and the jobs that run it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veld {

struct AppState;

// SipHash-1-3 with a zero key over the UTF-8 bytes of `text` followed by 0xFF.
std::uint64_t url_hash64(std::string_view text);
// Lower-case hexadecimal without leading zeros.
std::string hash_hex(std::uint64_t hash);
// prefix + hash_hex(url_hash64(url)) + ".m3u"
std::string cache_file_name(std::string_view prefix, std::string_view url);

struct XtreamUrl {
  std::string url;
};
struct XtreamError {
  std::string message;
};
// The get.php address of an Xtream Codes account, or the message for the user.
std::variant<XtreamUrl, XtreamError> build_xtream_url(std::string_view host, std::string_view user,
                                                      std::string_view password);

// The success step of a playlist job, applied on the UI thread.
void apply_playlist_job_result(AppState& state, const std::string& name, const std::string& path,
                               const std::optional<std::string>& source_url);

}  // namespace veld
