/*
 * Turns a logo address into a readable file, or into the reason there is none. fetch_logo tries
 * the cheapest source first: a file on this machine, then the cached image, then a failure marker
 * that is still fresh, and only then a curl transfer. The image and its marker share one hashed
 * name in the logos folder, and these files are the only state kept between calls. A finished
 * transfer either clears the marker or writes it, while a cancelled one leaves it as it was.
 */
#include "services/logo_fetch.h"

#include "platform/file_sync.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"
#include "services/cache.h"

#include <charconv>
#include <fstream>
#include <system_error>

namespace veld {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view file_scheme = "file://";
constexpr std::string_view image_extension = ".img";
constexpr std::string_view failure_extension = ".failed";

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" becomes "A"; a '%' without two hex digits stays as written.
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digit reads inside the text, so a cut-off "%4" at the end is copied as
    // written. For "%41" the digits give 4 * 16 + 1 = 65, "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A scheme: letters, digits, '+', '-', '.' before "://", starting with a
// letter. A Windows drive ("C:\...", "C:/...") has no "//" after its colon.
bool has_scheme(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

std::string cache_stem(std::string_view url) { return hash_hex(url_hash64(url)); }

bool failure_remembered(const fs::path& marker, std::chrono::system_clock::time_point now) {
  std::ifstream in(marker, std::ios::binary);
  if (!in) return false;
  // Room for 31 characters, more than the 20 the longest 64-bit number takes.
  char buffer[32] = {};
  in.read(buffer, sizeof buffer - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(in.gcount()));
  long long seconds = 0;
  // An empty or non-numeric marker counts as no memory, so the address is asked again.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end == text.data()) return false;
  // A marker of 1000 still holds at 87399, which is 86399 seconds later, and has expired at 87400,
  // a full 24 hours.
  const auto failed_at = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  // A time ahead of the clock (the clock was set back) is not trusted.
  return failed_at <= now && now - failed_at < logo_failure_memory;
}

void remember_failure(const fs::path& marker, std::chrono::system_clock::time_point now) {
  // The cast drops the fraction, so a marker read back with the same `now` is not ahead of it.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  platform::write_file_synced(marker, std::to_string(seconds));
}

// Applied to local, cached and fresh files alike; the size must be from 1 byte to logo_size_limit,
// that limit included.
bool usable_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  const std::uintmax_t size = fs::file_size(path, error);
  return !error && size > 0 && size <= logo_size_limit;
}

}  // namespace

fs::path logo_cache_folder(const fs::path& cache_folder) {
  const fs::path logos = cache_folder / "logos";
  platform::make_private_folder(logos);
  return logos;
}

fs::path logo_cache_path(const fs::path& logos, std::string_view url) {
  return logos / (cache_stem(url) + std::string(image_extension));
}

fs::path logo_failure_path(const fs::path& logos, std::string_view url) {
  return logos / (cache_stem(url) + std::string(failure_extension));
}

std::optional<fs::path> local_logo_path(std::string_view url, const std::optional<fs::path>& base_folder) {
  // An inline image ("data:image/png;base64,...") names no file.
  if (url.empty() || starts_with_ascii_nocase(url, "data:")) return std::nullopt;
  if (starts_with_ascii_nocase(url, file_scheme)) {
    std::string_view rest = url.substr(file_scheme.size());
    // file:///path or file://localhost/path; a remote host is not ours.
    if (starts_with_ascii_nocase(rest, "localhost/")) rest.remove_prefix(9);
    if (!rest.starts_with('/')) return std::nullopt;
    // The query and fragment are cut before decoding, so an escaped "%23" can still put a '#' in
    // the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path = percent_decoded(rest);
    // "file:///C:/logo.png" names "C:/logo.png".
    if (path.size() >= 3 && path[2] == ':' && hex_value(path[1]) < 0 &&
        ((path[1] >= 'a' && path[1] <= 'z') || (path[1] >= 'A' && path[1] <= 'Z')))
      path.erase(0, 1);
    // Checked after decoding, because "%00" only becomes a NUL there.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return platform::path_from_utf8(path);
  }
  if (has_scheme(url)) return std::nullopt;
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path path = platform::path_from_utf8(url);
  if (path.is_absolute()) return path;
  if (!base_folder) return std::nullopt;
  return *base_folder / path;
}

bool is_downloadable_logo(std::string_view url) {
  return starts_with_ascii_nocase(url, "http://") || starts_with_ascii_nocase(url, "https://");
}

// --fail turns an HTTP error into a failed run instead of saving the error page as an image. The
// size option acts on an announced size; the request's size_limit covers the rest.
std::vector<std::string> logo_curl_arguments(const fs::path& output) {
  // Redirects are followed to http and https only, like the first request.
  return {"-s",          "--fail",       "-L", "--proto", "=http,https", "--proto-redir", "=http,https",
          "--max-time",  "15",           "--max-filesize", std::to_string(logo_size_limit),
          "-o",          platform::utf8_of(output)};
}

LogoFetchResult fetch_logo(std::string_view url, const LogoFetchContext& context, platform::Processes& processes) {
  // An address that names a local file ends here either way: a missing or unusable file is neither
  // downloaded nor remembered as a failure.
  if (const auto local = local_logo_path(url, context.base_folder)) {
    if (usable_file(*local)) return {*local, LogoOrigin::local};
    return {std::nullopt, LogoOrigin::failed};
  }
  if (!is_downloadable_logo(url)) return {std::nullopt, LogoOrigin::unsupported};

  const fs::path cached = logo_cache_path(context.logos, url);
  // The cached image is checked before the marker, and its age is not looked at, so a usable copy
  // is served until it is removed.
  if (usable_file(cached)) return {cached, LogoOrigin::cached};
  const fs::path marker = logo_failure_path(context.logos, url);
  if (failure_remembered(marker, context.now)) return {std::nullopt, LogoOrigin::remembered_failure};

  DownloadRequest request;
  request.url = std::string(url);
  request.destination = cached;
  // `output` is the routine's temporary file, not `cached`, which appears only through the rename
  // after a successful transfer.
  request.transfer = [](const fs::path& output) { return logo_curl_arguments(output); };
  request.cancel = context.cancel;
  request.size_limit = logo_size_limit;
  const DownloadOutcome outcome = download_to_file(processes, request);
  // Must come before the failure handling below: a cancelled run counts as started, so it would
  // otherwise be written down and block the address for a day.
  if (outcome.stopped() == CurlStop::cancelled) return {std::nullopt, LogoOrigin::cancelled};
  // curl missing, or a file of ours that could not be written: nothing the
  // server did, so nothing to hold against its address.
  if (!outcome.transfer || !outcome.transfer->started() || outcome.file_error != 0)
    return {std::nullopt, LogoOrigin::failed};
  if (outcome.succeeded() && usable_file(cached)) {
    std::error_code ignored;
    fs::remove(marker, ignored);
    return {cached, LogoOrigin::downloaded};
  }
  // An empty body counts as a failure too; nothing of it is kept.
  std::error_code ignored;
  // Reached after a failed transfer or an unusable result, so whatever lies at `cached` already
  // failed usable_file, before or after the transfer.
  fs::remove(cached, ignored);
  remember_failure(marker, context.now);
  return {std::nullopt, LogoOrigin::failed};
}

}  // namespace veld
