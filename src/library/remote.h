// Playlists that live on a server: Xtream Codes addresses, the download and
// the jobs that run it.
#pragma once

#include "platform/platform.h"
#include "services/download.h"
#include "services/jobs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veld {

struct LibraryState;

// What a playlist job sends: the playlist to register, or the message.
struct PlaylistJobSuccess {
  std::string name;
  std::string file_path;
  std::optional<std::string> source_url;
};
using PlaylistJobResult = std::variant<PlaylistJobSuccess, JobFailure>;

struct XtreamUrl {
  std::string url;
};
struct XtreamError {
  std::string message;
};
// The get.php address of an Xtream Codes account, or the message for the
// user. The host loses surrounding white space and trailing "/", and may not
// hold white space, control characters, "?" or "#"; user name
// and password are trimmed and percent-encoded (every byte outside
// A-Z a-z 0-9 - . _ ~), so "&", "#" or "%" in a password reach the server as
// typed.
std::variant<XtreamUrl, XtreamError> build_xtream_url(std::string_view host, std::string_view user,
                                                      std::string_view password);

// What a cancelled playlist job sends, whatever its kind.
inline constexpr std::string_view download_cancelled_message = "Download cancelado.";

// What a playlist download is given besides its address: the request that
// ends it, and how slow it may go (tests give a shorter time).
struct PlaylistDownloadControls {
  std::shared_ptr<const DownloadCancel> cancel;
  StallLimit stall;
};

// A HEAD pre-check, then the download into `destination`, both through the
// shared download routine (the address given to curl through a pipe, a
// temporary file renamed into place on success). Blocking: worker threads
// only. Absent on success, else the message for the user: a failed curl's
// says why after " — ".
std::optional<std::string> download_playlist(platform::Processes& processes, const std::string& url,
                                             const std::filesystem::path& destination,
                                             const PlaylistDownloadControls& controls = {});

// The job bodies. Each returns the one result its job sends; a cancelled
// one, download_cancelled_message.
PlaylistJobResult add_url_job(platform::Processes& processes, const std::filesystem::path& cache_folder,
                              const std::string& url, const std::string& name,
                              const PlaylistDownloadControls& controls = {});
PlaylistJobResult add_xtream_job(platform::Processes& processes, const std::filesystem::path& cache_folder,
                                 const std::string& url, const std::string& name,
                                 const PlaylistDownloadControls& controls = {});
PlaylistJobResult refresh_job(platform::Processes& processes, const std::string& url, const std::string& location,
                              const std::string& name, const PlaylistDownloadControls& controls = {});

// Starting a playlist job on the UI thread: the busy flag is set, the new
// receiver replaces any older one (whose result is then never applied) and
// the platform's job runner runs the body. The add starters also clear
// `add_error`.
void start_add_url_job(LibraryState& library, platform::Platform& platform, std::string url, std::string name);
void start_add_xtream_job(LibraryState& library, platform::Platform& platform, std::string url, std::string name);
void start_refresh_job(LibraryState& library, platform::Platform& platform, std::string url, std::string location,
                       std::string name);

// "✖ Cancelar" of the add dialog's busy row and of the playlist bar: the
// newest playlist job ends its curl and sends download_cancelled_message,
// applied like any failure. Nothing happens without a job.
void cancel_playlist_job(LibraryState& library);

}  // namespace veld
