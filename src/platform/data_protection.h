// Per-user protection of secrets at rest (the account URLs of the registry).
// The protected form is printable text with neither "|" nor a line break, and
// starts with a prefix that tells it apart from a plain URL.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veld::platform {

class DataProtection {
public:
  virtual ~DataProtection() = default;
  // Absent when protection is unavailable (for example no key can be made).
  virtual std::optional<std::string> protect(std::string_view plain) = 0;
  // Absent when `stored` is not a protected value this user can open.
  virtual std::optional<std::string> unprotect(std::string_view stored) = 0;
  // Whether `stored` carries the protected form's prefix.
  virtual bool is_protected(std::string_view stored) const = 0;
};

// Linux: libsodium secretbox with a random 32-byte key kept in `key_file`
// (mode 0600, created on first protect). Windows: DPAPI; `key_file` unused.
class SystemDataProtection final : public DataProtection {
public:
  explicit SystemDataProtection(std::filesystem::path key_file);
  std::optional<std::string> protect(std::string_view plain) override;
  std::optional<std::string> unprotect(std::string_view stored) override;
  bool is_protected(std::string_view stored) const override;

private:
  std::filesystem::path key_file_;
};

}  // namespace veld::platform
