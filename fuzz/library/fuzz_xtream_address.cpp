// The Xtream Codes address helpers over any text: the host, user name and
// password fields of the add dialog (lines 1, 2 and the rest of the input)
// either give a get.php address whose query carries exactly the account, or
// a message; and the guide address derived from any address has no get.php
// query left.
#include "catalog/m3u_loader.h"
#include "library/remote.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

constexpr std::string_view get_path = "/get.php?";
constexpr std::string_view guide_path = "/xmltv.php?";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The percent-decoded value, absent when anything but an unreserved byte or
// an upper-case escape is there.
std::optional<std::string> decoded(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '%') {
      if (i + 2 >= value.size()) return std::nullopt;
      const int high = hex_value(value[i + 1]), low = hex_value(value[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~') {
      out += c;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::size_t count_of(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size()))
    ++count;
  return count;
}

void check_guide_derivation(std::string_view url) {
  const auto guide = veld::derive_xtream_guide_url(url);
  const std::size_t found = count_of(url, get_path);
  if (guide.has_value() != (found > 0)) std::abort();
  if (!guide) return;
  if (guide->size() != url.size() + found * (guide_path.size() - get_path.size())) std::abort();
  if (guide->find(get_path) != std::string::npos) std::abort();
}

void check_account_address(std::string_view host, std::string_view user, std::string_view password) {
  const auto built = veld::build_xtream_url(host, user, password);
  if (const auto* error = std::get_if<veld::XtreamError>(&built)) {
    if (error->message.empty()) std::abort();
    return;
  }
  const std::string& url = std::get<veld::XtreamUrl>(built).url;
  if (!url.starts_with("http://") && !url.starts_with("https://")) std::abort();
  // One query, no fragment, nothing that ends the address early.
  if (count_of(url, "?") != 1 || url.find('#') != std::string::npos) std::abort();
  for (std::size_t i = 0; i < url.size(); ++i)
    if (static_cast<unsigned char>(url[i]) <= 0x20 || url[i] == 0x7F || veld::text::white_space_length(url, i) > 0)
      std::abort();

  // The host as typed, then the account and nothing else.
  std::string_view base = veld::text::trim(host);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  const std::size_t query = url.find(get_path);
  if (query == std::string::npos || std::string_view(url).substr(0, query) != base) std::abort();
  std::string_view rest = std::string_view(url).substr(query + get_path.size());
  constexpr std::string_view user_key = "username=", password_key = "&password=", tail = "&type=m3u_plus&output=m3u8";
  if (!rest.starts_with(user_key) || !rest.ends_with(tail)) std::abort();
  rest = rest.substr(user_key.size(), rest.size() - user_key.size() - tail.size());
  const std::size_t split = rest.find(password_key);
  if (split == std::string_view::npos) std::abort();
  if (decoded(rest.substr(0, split)) != std::string(veld::text::trim(user))) std::abort();
  if (decoded(rest.substr(split + password_key.size())) != std::string(veld::text::trim(password))) std::abort();

  // Its guide address carries the same account.
  const auto guide = veld::derive_xtream_guide_url(url);
  if (!guide || *guide != std::string(base) + std::string(guide_path) + url.substr(query + get_path.size()))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_guide_derivation(input);
  // The dialog's fields hold UTF-8 text of one line each.
  if (!veld::text::is_valid_utf8(input)) return 0;
  const std::size_t first = input.find('\n');
  const std::size_t second = first == std::string_view::npos ? first : input.find('\n', first + 1);
  const std::string_view host = input.substr(0, first);
  const std::string_view user = first == std::string_view::npos ? std::string_view{}
                                : input.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                           : second - first - 1);
  const std::string_view password = second == std::string_view::npos ? std::string_view{} : input.substr(second + 1);
  check_account_address(host, user, password);
  return 0;
}
