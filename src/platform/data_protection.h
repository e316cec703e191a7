// Per-user protection of secrets at rest (the account URLs of the registry).
// The protected form is printable text with neither "|" nor a line break, and
// starts with a prefix that tells it apart from a plain URL.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veld::platform {

// Why a value could not be protected.
enum class ProtectionFailure {
  unavailable,      // the system's protection itself failed
  key_unreadable,   // the key file exists but cannot be read
  key_not_private,  // others may read or change the key file, and it is not this user's to mend
  key_damaged,      // the key file is not a regular file of the key's size
  key_not_created,  // there is no key file and none could be made
};

// The protected form, or why there is none.
using ProtectResult = std::variant<std::string, ProtectionFailure>;

class DataProtection {
public:
  virtual ~DataProtection() = default;
  virtual ProtectResult protect(std::string_view plain) = 0;
  // Absent when `stored` is not a protected value this user can open.
  virtual std::optional<std::string> unprotect(std::string_view stored) = 0;
  // Whether `stored` carries the protected form's prefix.
  virtual bool is_protected(std::string_view stored) const = 0;
};

// Linux: libsodium secretbox with a random 32-byte key kept in `key_file`
// (mode 0600, created on first protect; a key file of this user's that others
// may read or change is set back to 0600 before use). Windows: DPAPI, which fails only
// as `unavailable`; `key_file` unused.
class SystemDataProtection final : public DataProtection {
public:
  explicit SystemDataProtection(std::filesystem::path key_file);
  ProtectResult protect(std::string_view plain) override;
  std::optional<std::string> unprotect(std::string_view stored) override;
  bool is_protected(std::string_view stored) const override;

private:
  std::filesystem::path key_file_;
};

}  // namespace veld::platform
