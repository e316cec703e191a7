// Secrets at rest on Windows: DPAPI, which ties them to the user's logon
// credentials, so no key of ours is ever stored. The stored form is
// "dpapi1:" + base64 of the DPAPI blob: printable, without "|" or line
// breaks. The blob carries its own integrity check, so a changed byte, a
// value of another user or another machine fails to open.
#include "platform/data_protection.h"

#include "platform/win32/wide.h"

#include <array>
#include <climits>

#include <dpapi.h>

namespace veld::platform {
namespace {

constexpr std::string_view prefix = "dpapi1:";
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string to_base64(const unsigned char* data, std::size_t size) {
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t left = size - i;
    const unsigned group = (data[i] << 16) | (left > 1 ? data[i + 1] << 8 : 0) |
                           (left > 2 ? data[i + 2] : 0);
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    text += left > 1 ? alphabet[(group >> 6) & 63] : '=';
    text += left > 2 ? alphabet[group & 63] : '=';
  }
  return text;
}

// Strict: whole groups of four, padding only at the end, nothing else.
std::optional<std::string> from_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::array<int, 256> value{};
  value.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    value[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  std::size_t padding = 0;
  if (text.ends_with("==")) {
    padding = 2;
  } else if (text.ends_with('=')) {
    padding = 1;
  }
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  unsigned group = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int digit = value[static_cast<unsigned char>(text[i])];
    if (digit < 0) return std::nullopt;
    group = (group << 6) | static_cast<unsigned>(digit);
    if (i % 4 == 3) {
      bytes += static_cast<char>((group >> 16) & 0xFF);
      bytes += static_cast<char>((group >> 8) & 0xFF);
      bytes += static_cast<char>(group & 0xFF);
      group = 0;
    }
  }
  if (padding == 2) bytes += static_cast<char>((group >> 4) & 0xFF);
  if (padding == 1) {
    bytes += static_cast<char>((group >> 10) & 0xFF);
    bytes += static_cast<char>((group >> 2) & 0xFF);
  }
  return bytes;
}

}  // namespace

SystemDataProtection::SystemDataProtection(std::filesystem::path key_file)
    : key_file_(std::move(key_file)) {}

ProtectResult SystemDataProtection::protect(std::string_view plain) {
  if (plain.size() > ULONG_MAX) return ProtectionFailure::unavailable;
  // DPAPI takes no null data, even for an empty secret.
  char empty = 0;
  DATA_BLOB input{static_cast<DWORD>(plain.size()),
                  reinterpret_cast<BYTE*>(plain.empty() ? &empty : const_cast<char*>(plain.data()))};
  DATA_BLOB output{};
  if (!::CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output)) {
    return ProtectionFailure::unavailable;
  }
  std::string stored = std::string(prefix) + to_base64(output.pbData, output.cbData);
  ::LocalFree(output.pbData);
  return stored;
}

std::optional<std::string> SystemDataProtection::unprotect(std::string_view stored) {
  if (!is_protected(stored)) return std::nullopt;
  auto blob = from_base64(stored.substr(prefix.size()));
  if (!blob || blob->size() > ULONG_MAX) return std::nullopt;
  DATA_BLOB input{static_cast<DWORD>(blob->size()), reinterpret_cast<BYTE*>(blob->data())};
  DATA_BLOB output{};
  if (!::CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output)) {
    return std::nullopt;
  }
  std::string plain(reinterpret_cast<const char*>(output.pbData), output.cbData);
  ::SecureZeroMemory(output.pbData, output.cbData);
  ::LocalFree(output.pbData);
  return plain;
}

bool SystemDataProtection::is_protected(std::string_view stored) const {
  return stored.substr(0, prefix.size()) == prefix;
}

}  // namespace veld::platform
