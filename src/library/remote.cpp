#include "library/remote.h"

#include "app/app_state.h"
#include "catalog/m3u_loader.h"
#include "library/registry.h"
#include "platform/file_sync.h"
#include "platform/os_error.h"
#include "text/text.h"
#include "platform/utf8_path.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace veld {
namespace {

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;  // the initial words with k0 = k1 = 0

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();  // c = 1
    v0 ^= m;
  }
};

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t m = 0;
  for (int i = 7; i >= 0; --i) m = (m << 8) | p[i];
  return m;
}

}  // namespace

std::uint64_t url_hash64(std::string_view text) {
  SipState s;
  const std::uint64_t length = text.size() + 1;  // the text, then 0xFF
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) s.compress(load_le64(bytes + pos));
  unsigned char tail[8] = {};
  std::size_t rest = text.size() - pos;
  std::memcpy(tail, bytes + pos, rest);
  tail[rest++] = 0xFF;
  if (rest == 8) {
    s.compress(load_le64(tail));
    std::memset(tail, 0, sizeof tail);
    rest = 0;
  }
  std::uint64_t last = load_le64(tail) | (length << 56);
  s.compress(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();  // d = 3
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string hash_hex(std::uint64_t hash) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[hash & 0xF]);
    hash >>= 4;
  } while (hash != 0);
  return out;
}

std::string cache_file_name(std::string_view prefix, std::string_view url) {
  std::string name(prefix);
  name += hash_hex(url_hash64(url));
  name += ".m3u";
  return name;
}

namespace {

constexpr std::string_view host_scheme_message = "O Host deve começar com http:// ou https://";
constexpr std::string_view credentials_missing_message = "Usuário e senha são obrigatórios.";
constexpr std::string_view precheck_spawn_message = "Falha ao executar curl: {}";
constexpr std::string_view precheck_failed_message =
    "URL inacessível ou servidor recusou a conexão (timeout / 404 / 401).";
constexpr std::string_view download_spawn_message = "Falha ao baixar lista: {}";
constexpr std::string_view download_failed_message = "Falha ao salvar os dados da playlist remota.";
constexpr std::string_view xtream_failure_message = "Falha ao conectar no Xtream: {}";
constexpr std::string_view refresh_failure_message = "Falha ao atualizar lista: {}";
constexpr std::string_view reloaded_message = "Lista '{}' recarregada do disco.";
constexpr std::string_view syncing_message = "Sincronizando '{}' com o servidor...";

bool has_http_scheme(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

struct CurlRun {
  std::optional<int> exit_code;  // absent when curl could not be started
  int spawn_error = 0;
};

CurlRun run_curl(platform::Processes& processes, std::vector<std::string> args) {
  platform::ProcessOptions options;
  options.program = std::string(curl_program);
  options.args = std::move(args);
  const platform::SpawnResult started = processes.spawn(options);
  if (const auto* error = std::get_if<platform::SpawnError>(&started)) return {std::nullopt, error->code};
  return {processes.wait(std::get<platform::ProcessHandle>(started)), 0};
}

// Removes a file when the scope ends.
struct RemoveOnExit {
  std::filesystem::path path;
  ~RemoveOnExit() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

}  // namespace

std::filesystem::path unique_path_beside(const std::filesystem::path& destination, std::string_view extension) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::filesystem::path temporary = destination;
  temporary += ".";
  temporary += hash_hex(random());
  temporary += "-";
  temporary += std::to_string(++counter);
  temporary += extension;
  return temporary;
}

std::string curl_config_for(std::string_view url) {
  std::string config = "url = \"";
  for (const char c : url) {
    switch (c) {
      case '\\': config += "\\\\"; break;
      case '"': config += "\\\""; break;
      case '\n': config += "\\n"; break;
      case '\r': config += "\\r"; break;
      case '\t': config += "\\t"; break;
      case '\v': config += "\\v"; break;
      default: config += c;
    }
  }
  config += "\"\n";
  return config;
}

std::variant<XtreamUrl, XtreamError> build_xtream_url(std::string_view host, std::string_view user,
                                                      std::string_view password) {
  std::string_view base = text::trim(host);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (!has_http_scheme(base)) return XtreamError{std::string(host_scheme_message)};
  const std::string_view trimmed_user = text::trim(user);
  const std::string_view trimmed_password = text::trim(password);
  if (trimmed_user.empty() || trimmed_password.empty()) return XtreamError{std::string(credentials_missing_message)};
  std::string url(base);
  url += "/get.php?username=";
  url += percent_encode(trimmed_user);
  url += "&password=";
  url += percent_encode(trimmed_password);
  url += "&type=m3u_plus&output=m3u8";
  return XtreamUrl{std::move(url)};
}

std::optional<std::string> download_playlist(platform::Processes& processes, const std::string& url,
                                             const std::filesystem::path& destination) {
  const std::string agent(curl_user_agent);
  // An Xtream address carries the account's password, and a command line can
  // be read by every user of the machine: curl reads the address from a
  // config file that only we can read (and no address can pass for an option).
  const RemoveOnExit config{unique_path_beside(destination, ".curl")};
  if (!platform::write_file_synced(config.path, curl_config_for(url))) return std::string(download_failed_message);

  // The HEAD pre-check. Some servers refuse HEAD yet serve the playlist, so a
  // failed check does not stop the download; its message is the one shown
  // when the download fails too. --max-time: a server that accepts the
  // connection and never answers would otherwise hold the job for ever.
  const CurlRun check = run_curl(processes, {"-s", "-f", "-L", "-I", "--connect-timeout", "7", "--max-time", "20",
                                             "-A", agent, "-K", platform::utf8_of(config.path)});
  if (!check.exit_code) return text::fill(precheck_spawn_message, {platform::os_error_text(check.spawn_error)});
  const bool check_failed = *check.exit_code != 0;

  // The temporary file is created here so that it is this user's alone: an
  // Xtream list holds the account's password in every stream address. curl
  // writes into it as it finds it. --speed-limit/--speed-time end a transfer
  // that stalls for 30 s without capping the time a large list may take.
  const RemoveOnExit temporary{unique_path_beside(destination, ".part")};
  if (!platform::write_file_synced(temporary.path, {})) return std::string(download_failed_message);
  const CurlRun download =
      run_curl(processes, {"-s", "-f", "-L", "--connect-timeout", "20", "--speed-limit", "1", "--speed-time", "30",
                           "-A", agent, "-o", platform::utf8_of(temporary.path), "-K", platform::utf8_of(config.path)});
  if (!download.exit_code) return text::fill(download_spawn_message, {platform::os_error_text(download.spawn_error)});
  if (*download.exit_code != 0) return std::string(check_failed ? precheck_failed_message : download_failed_message);
  std::error_code error;
  std::filesystem::rename(temporary.path, destination, error);
  if (error) return std::string(download_failed_message);
  return std::nullopt;
}

PlaylistJobResult add_url_job(platform::Processes& processes, const std::filesystem::path& cache_folder,
                              const std::string& url, const std::string& name) {
  const std::filesystem::path destination = cache_folder / cache_file_name(web_cache_prefix, url);
  if (auto failure = download_playlist(processes, url, destination)) return JobFailure{std::move(*failure)};
  return PlaylistJobSuccess{name, platform::utf8_of(destination), url};
}

PlaylistJobResult add_xtream_job(platform::Processes& processes, const std::filesystem::path& cache_folder,
                                 const std::string& url, const std::string& name) {
  const std::filesystem::path destination = cache_folder / cache_file_name(xtream_cache_prefix, url);
  if (auto failure = download_playlist(processes, url, destination))
    return JobFailure{text::fill(xtream_failure_message, {*failure})};
  return PlaylistJobSuccess{name, platform::utf8_of(destination), url};
}

PlaylistJobResult refresh_job(platform::Processes& processes, const std::string& url, const std::string& location,
                              const std::string& name) {
  if (auto failure = download_playlist(processes, url, location))
    return JobFailure{text::fill(refresh_failure_message, {*failure})};
  return PlaylistJobSuccess{name, location, url};
}

namespace {

// The body gets the process layer and its own copies; it never sees AppState.
void start_playlist_job(AppState& state, std::function<PlaylistJobResult(platform::Processes&)> body) {
  state.add_form.playlist_job_busy = true;
  platform::Processes& processes = platform::processes_for_workers(state.platform.processes);
  start_job(state.playlist_job, [&processes, body = std::move(body)](OneShotSender<PlaylistJobResult> sender) mutable {
    sender.send(body(processes));
  });
}

}  // namespace

void start_add_url_job(AppState& state, std::string url, std::string name) {
  state.add_form.add_error.reset();
  const std::filesystem::path cache = cache_folder_path(state.platform.environment);
  start_playlist_job(state, [cache, url = std::move(url), name = std::move(name)](platform::Processes& processes) {
    return add_url_job(processes, cache, url, name);
  });
}

void start_add_xtream_job(AppState& state, std::string url, std::string name) {
  state.add_form.add_error.reset();
  const std::filesystem::path cache = cache_folder_path(state.platform.environment);
  start_playlist_job(state, [cache, url = std::move(url), name = std::move(name)](platform::Processes& processes) {
    return add_xtream_job(processes, cache, url, name);
  });
}

void start_refresh_job(AppState& state, std::string url, std::string location, std::string name) {
  start_playlist_job(state, [url = std::move(url), location = std::move(location),
                             name = std::move(name)](platform::Processes& processes) {
    return refresh_job(processes, url, location, name);
  });
}

void refresh_playlist(AppState& state, std::size_t index) {
  if (index >= state.playlists.size()) return;
  const PlaylistEntry& entry = state.playlists[index];
  if (!entry.source_url) {
    const std::string name = entry.name;
    load_playlist_file(state, entry.location);
    // A file that can no longer be read keeps the loader's error in view.
    if (!state.status_message.starts_with(playlist_read_error_prefix))
      state.status_message = text::fill(reloaded_message, {name});
    return;
  }
  state.status_message = text::fill(syncing_message, {entry.name});
  start_refresh_job(state, *entry.source_url, entry.location, entry.name);
}

void apply_playlist_job_result(AppState& state, const std::string& name, const std::string& path,
                               const std::optional<std::string>& source_url) {
  add_or_update_playlist(state, name, path, source_url);
}

}  // namespace veld
