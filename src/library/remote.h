// Playlists that live on a server: cache names, Xtream Codes addresses, the
// curl download and the jobs that run it.
#pragma once

#include "app/jobs.h"
#include "platform/process.h"
#include "platform/programs.h"

#include <cstddef>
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

inline constexpr std::string_view web_cache_prefix = "web_";
inline constexpr std::string_view xtream_cache_prefix = "xtream_";

struct XtreamUrl {
  std::string url;
};
struct XtreamError {
  std::string message;
};
// The get.php address of an Xtream Codes account, or the message for the
// user. The host loses surrounding white space and trailing "/"; user name
// and password are trimmed and percent-encoded (every byte outside
// A-Z a-z 0-9 - . _ ~), so "&", "#" or "%" in a password reach the server as
// typed.
std::variant<XtreamUrl, XtreamError> build_xtream_url(std::string_view host, std::string_view user,
                                                      std::string_view password);

// The bare program name, found by the system's program search.
inline constexpr std::string_view curl_program = platform::curl_program;
inline constexpr std::string_view curl_user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

// A name beside `destination` that no other download uses, even in another
// instance of the program: destination + "." + random + "-" + n + extension.
std::filesystem::path unique_path_beside(const std::filesystem::path& destination, std::string_view extension);

// A curl config file's text giving `url` as the address, quoted so that no
// character in it can end the value or start another option. Addresses go to
// curl this way (with -K), never on its command line, which every user of the
// machine can read and which would show an account's password.
std::string curl_config_for(std::string_view url);

// A HEAD pre-check, then the download. Blocking: worker threads only.
// curl reads the address from a config file beside `destination` that only
// this user can read (removed afterwards), never from its command line, where
// other users could see an account's password.
// curl writes into a temporary file beside `destination` that replaces it
// only when the download succeeded, so a failed download never destroys the
// previous copy and two downloads of one file never mix. Absent on success,
// else the message for the user.
std::optional<std::string> download_playlist(platform::Processes& processes, const std::string& url,
                                             const std::filesystem::path& destination);

// The job bodies. Each returns the one result its job sends.
PlaylistJobResult add_url_job(platform::Processes& processes, const std::filesystem::path& cache_folder,
                              const std::string& url, const std::string& name);
PlaylistJobResult add_xtream_job(platform::Processes& processes, const std::filesystem::path& cache_folder,
                                 const std::string& url, const std::string& name);
PlaylistJobResult refresh_job(platform::Processes& processes, const std::string& url, const std::string& location,
                              const std::string& name);

// Starting a playlist job on the UI thread: the busy flag is set, the new
// receiver replaces any older one (whose result is then never applied) and a
// worker runs the body. The add starters also clear `add_error`.
void start_add_url_job(AppState& state, std::string url, std::string name);
void start_add_xtream_job(AppState& state, std::string url, std::string name);
void start_refresh_job(AppState& state, std::string url, std::string location, std::string name);

// "🔄 Atualizar Lista" on an entry: a local file is read again from disk, a
// remote one downloaded again by a refresh job. Out of range: nothing.
void refresh_playlist(AppState& state, std::size_t index);

// The success step of a playlist job, applied on the UI thread.
void apply_playlist_job_result(AppState& state, const std::string& name, const std::string& path,
                               const std::optional<std::string>& source_url);

}  // namespace veld
