/*
 * Turns an account or a plain address into a playlist file on disk, and runs that work away from
 * the UI thread. The start functions put a cancel request into LibraryState and hand a job body
 * its own copies of what it needs. The body picks the destination, goes through the one download
 * function here, and answers with either the playlist to register or a message. That download
 * reports failure as text plus a cancelled flag, and each job then decides which prefix the text
 * gets. Only the starters and the cancel function touch LibraryState.
 */
#include "library/remote.h"

#include "library/library_state.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"
#include "services/cache.h"
#include "services/download.h"
#include "text/text.h"

#include <utility>
#include <vector>

namespace veld {
namespace {

constexpr std::string_view host_scheme_message = "O Host deve começar com http:// ou https://";
constexpr std::string_view host_characters_message = "O Host não pode conter espaços, \"?\" nem \"#\".";
constexpr std::string_view credentials_missing_message = "Usuário e senha são obrigatórios.";
// The messages with "{}" go through text::fill; the two without it take their reason after " — "
// instead, or stand alone when there is none.
constexpr std::string_view precheck_spawn_message = "Falha ao executar curl: {}";
constexpr std::string_view precheck_failed_message =
    "URL inacessível ou servidor recusou a conexão (timeout / 404 / 401).";
constexpr std::string_view download_spawn_message = "Falha ao baixar lista: {}";
constexpr std::string_view download_failed_message = "Falha ao salvar os dados da playlist remota.";
constexpr std::string_view xtream_failure_message = "Falha ao conectar no Xtream: {}";
constexpr std::string_view refresh_failure_message = "Falha ao atualizar lista: {}";

bool has_http_scheme(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// What the address after the host cannot take: "?" would start the query
// before get.php, "#" would move the account into the fragment, and white
// space or control characters end the address for curl.
bool host_breaks_address(std::string_view host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    // Without the cast, a byte of 0x80 or more would be negative where char is signed, pass the "<
    // 0x20" test and get a host with non-ASCII letters refused.
    const auto byte = static_cast<unsigned char>(host[i]);
    if (byte == '?' || byte == '#' || byte < 0x20 || byte == 0x7F || text::white_space_length(host, i) > 0)
      return true;
  }
  return false;
}

// Works byte by byte, so a UTF-8 character becomes one escape per byte: "é" (C3 A9) gives
// "%C3%A9", and "&" (0x26) gives "%26".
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
      // The high four bits come first, then the low four; the unsigned byte keeps both indexes
      // within 0 to 15.
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

// The checks run in the order scheme, host characters, credentials, and the first that fails
// supplies the only message.
std::variant<XtreamUrl, XtreamError> build_xtream_url(std::string_view host, std::string_view user,
                                                      std::string_view password) {
  std::string_view base = text::trim(host);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (!has_http_scheme(base)) return XtreamError{std::string(host_scheme_message)};
  if (host_breaks_address(base)) return XtreamError{std::string(host_characters_message)};
  const std::string_view trimmed_user = text::trim(user);
  const std::string_view trimmed_password = text::trim(password);
  // Tested after trimming, so a password of spaces alone counts as missing.
  if (trimmed_user.empty() || trimmed_password.empty()) return XtreamError{std::string(credentials_missing_message)};
  // User "ana" with password "a&b" ends as
  // "/get.php?username=ana&password=a%26b&type=m3u_plus&output=m3u8". The base is added unencoded,
  // since its ":" and "/" must stay as they are.
  std::string url(base);
  url += "/get.php?username=";
  url += percent_encode(trimmed_user);
  url += "&password=";
  url += percent_encode(trimmed_password);
  url += "&type=m3u_plus&output=m3u8";
  return XtreamUrl{std::move(url)};
}

namespace {

// A download's message, and whether it ended because it was cancelled.
struct DownloadFailure {
  std::string message;
  // Lets job_failure leave out the prefix without comparing message texts.
  bool cancelled = false;
};

// A message the parts before give, with the reason a failed curl run gives.
std::string with_reason(std::string_view message, const CurlRun& run) {
  return std::string(message) + " — " + curl_failure_reason(run);
}

// Builds the curl arguments for both steps, runs them through download_to_file and turns the
// outcome into one message. The URL travels in the request and is absent from both argument lists.
std::optional<DownloadFailure> download(platform::Processes& processes, const std::string& url,
                                        const std::filesystem::path& destination,
                                        const PlaylistDownloadControls& controls) {
  const std::string agent(http_user_agent);
  DownloadRequest request;
  request.url = url;
  request.destination = destination;
  request.cancel = controls.cancel;
  // The HEAD pre-check. Some servers refuse HEAD yet serve the playlist, so a
  // failed check does not stop the download; its message is the one shown
  // when the download fails too. --max-time: a server that accepts the
  // connection and never answers would otherwise hold the job for ever.
  request.precheck = [agent](const std::filesystem::path&) {
    // -I asks for the headers alone, -L follows redirects and -f makes an HTTP error status count
    // as a failure.
    return std::vector<std::string>{"-s", "-f", "-L", "-I", "--connect-timeout", "7", "--max-time", "20",
                                    "-A", agent};
  };
  // The stall limit ends a transfer that crawls or stops for its whole time
  // without capping the time a large list may take.
  request.transfer = [agent, stall = controls.stall](const std::filesystem::path& output) {
    std::vector<std::string> args{"-s", "-f", "-L", "--connect-timeout", "20"};
    for (std::string& arg : curl_stall_arguments(stall)) args.push_back(std::move(arg));
    // The loop variable is a copy because the elements of an initializer list are const; moving
    // from it then saves a second copy.
    for (std::string arg : {std::string("-A"), agent, std::string("-o"), platform::utf8_of(output)})
      args.push_back(std::move(arg));
    return args;
  };
  const DownloadOutcome outcome = download_to_file(processes, request);
  // Asked first, so a cancel is reported as a cancel and not as one of the failures below.
  if (outcome.stopped() == CurlStop::cancelled) return DownloadFailure{std::string(download_cancelled_message), true};
  if (outcome.precheck && !outcome.precheck->started())
    return DownloadFailure{text::fill(precheck_spawn_message, {platform::os_error_text(outcome.precheck->spawn_error)})};
  if (outcome.transfer && !outcome.transfer->started())
    return DownloadFailure{text::fill(download_spawn_message, {platform::os_error_text(outcome.transfer->spawn_error)})};
  // Only remembered here: it picks the message if the transfer fails too, and has no effect when
  // the transfer succeeds.
  const bool check_failed = outcome.precheck && !outcome.precheck->succeeded();
  if (outcome.transfer && !outcome.transfer->succeeded())
    return DownloadFailure{with_reason(check_failed ? precheck_failed_message : download_failed_message, *outcome.transfer)};
  // Reached when curl itself did not fail, so the reason comes from the system's file error and
  // not from curl.
  if (outcome.file_error != 0)
    return DownloadFailure{std::string(download_failed_message) + " — " + platform::os_error_text(outcome.file_error)};
  // Catches an outcome that is no success yet matched none of the cases above, so it cannot pass
  // for a finished download.
  if (!outcome.succeeded()) return DownloadFailure{std::string(download_failed_message)};
  return std::nullopt;
}

// A job's failure: the download's message under the job's prefix, except a
// cancel's, which reads the same for every job.
JobFailure job_failure(DownloadFailure failure, std::string_view prefix) {
  // An empty prefix means the message is already complete, as add_url_job wants it. Otherwise it
  // replaces the "{}", as in "Falha ao atualizar lista: " followed by the message.
  if (failure.cancelled || prefix.empty()) return JobFailure{std::move(failure.message)};
  return JobFailure{text::fill(prefix, {failure.message})};
}

}  // namespace

// Drops the cancelled flag; a caller sees a cancel only as its message.
std::optional<std::string> download_playlist(platform::Processes& processes, const std::string& url,
                                             const std::filesystem::path& destination,
                                             const PlaylistDownloadControls& controls) {
  if (auto failure = download(processes, url, destination, controls)) return std::move(failure->message);
  return std::nullopt;
}

PlaylistJobResult add_url_job(platform::Processes& processes, const std::filesystem::path& cache_folder,
                              const std::string& url, const std::string& name,
                              const PlaylistDownloadControls& controls) {
  // The file name is made from the URL and a prefix of this kind of job; the display name plays no
  // part in it.
  const std::filesystem::path destination = cache_folder / cache_file_name(web_cache_prefix, url);
  if (auto failure = download(processes, url, destination, controls)) return job_failure(std::move(*failure), {});
  // The URL goes back as the source URL, which keeps the entry tied to its server.
  return PlaylistJobSuccess{name, platform::utf8_of(destination), url};
}

PlaylistJobResult add_xtream_job(platform::Processes& processes, const std::filesystem::path& cache_folder,
                                 const std::string& url, const std::string& name,
                                 const PlaylistDownloadControls& controls) {
  const std::filesystem::path destination = cache_folder / cache_file_name(xtream_cache_prefix, url);
  if (auto failure = download(processes, url, destination, controls))
    return job_failure(std::move(*failure), xtream_failure_message);
  return PlaylistJobSuccess{name, platform::utf8_of(destination), url};
}

// Downloads over the entry's present location instead of a cache name, and returns that location
// unchanged, so registering the result finds the same entry.
PlaylistJobResult refresh_job(platform::Processes& processes, const std::string& url, const std::string& location,
                              const std::string& name, const PlaylistDownloadControls& controls) {
  if (auto failure = download(processes, url, location, controls))
    return job_failure(std::move(*failure), refresh_failure_message);
  return PlaylistJobSuccess{name, location, url};
}

namespace {

// The body gets the process layer the runner lends it, the job's controls
// and its own copies; it never sees the program's state.
template <typename Body>
void start_playlist_job(LibraryState& library, platform::JobRunner& jobs, Body body) {
  library.add_form.playlist_job_busy = true;
  // Shared by the library, which makes the request, and the job, which only reads it. A later job
  // replaces the library's pointer, while the older job keeps its own object alive.
  auto cancel = std::make_shared<DownloadCancel>();
  library.playlist_job_cancel = cancel;
  start_returning_job(library.playlist_job, jobs,
                      [body = std::move(body), cancel = std::move(cancel)](platform::Processes& processes) mutable {
                        // The pointer is moved out of the capture, hence the mutable lambda, which
                        // is good for one run. The empty braces leave the stall limit at its
                        // default.
                        return body(processes, PlaylistDownloadControls{std::move(cancel), {}});
                      });
}

}  // namespace

namespace {

// An add from the dialog: the message of an earlier attempt goes, and the
// download lands in the cache folder.
using AddJob = PlaylistJobResult (*)(platform::Processes&, const std::filesystem::path&, const std::string&,
                                     const std::string&, const PlaylistDownloadControls&);
void start_add_job(LibraryState& library, platform::Platform& platform, AddJob job, std::string url,
                   std::string name) {
  library.add_form.add_error.reset();
  // Worked out before the job starts, so the worker never reads the environment object.
  const std::filesystem::path cache = cache_folder_path(platform.environment);
  start_playlist_job(library, platform.jobs,
                     [job, cache, url = std::move(url), name = std::move(name)](
                         platform::Processes& processes, const PlaylistDownloadControls& controls) {
                       return job(processes, cache, url, name, controls);
                     });
}

}  // namespace

void start_add_url_job(LibraryState& library, platform::Platform& platform, std::string url, std::string name) {
  start_add_job(library, platform, add_url_job, std::move(url), std::move(name));
}

void start_add_xtream_job(LibraryState& library, platform::Platform& platform, std::string url, std::string name) {
  start_add_job(library, platform, add_xtream_job, std::move(url), std::move(name));
}

// Leaves add_error alone, unlike the add starters, since a refresh does not come from the dialog.
void start_refresh_job(LibraryState& library, platform::Platform& platform, std::string url, std::string location,
                       std::string name) {
  start_playlist_job(library, platform.jobs,
                     [url = std::move(url), location = std::move(location), name = std::move(name)](
                         platform::Processes& processes, const PlaylistDownloadControls& controls) {
                       return refresh_job(processes, url, location, name, controls);
                     });
}

void cancel_playlist_job(LibraryState& library) {
  // Both are tested because the cancel pointer is not cleared here and may still be set when no
  // job is left. The busy flag stays as it is: the job still has to send its result.
  if (library.playlist_job && library.playlist_job_cancel) library.playlist_job_cancel->request();
}

}  // namespace veld
