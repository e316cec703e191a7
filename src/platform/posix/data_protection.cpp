// Secrets at rest on Linux: libsodium's secretbox (XSalsa20-Poly1305) under a
// random key kept in a file only its owner can read. The stored form is
// "sbx1:" + base64(nonce || ciphertext): printable, without "|" or line
// breaks, and a wrong key or a changed byte fails authentication.
#include "platform/data_protection.h"

#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veld::platform {
namespace {

constexpr std::string_view prefix = "sbx1:";
constexpr std::size_t key_size = crypto_secretbox_KEYBYTES;

// Wiped when it goes out of scope.
struct Key {
  std::array<unsigned char, key_size> bytes{};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool sodium_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

bool read_exact(int fd, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_exact(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// A loaded key, or why there is none. Missing: no key file at all.
enum class KeyState { loaded, missing, unreadable, not_private, damaged };

// A key file is used only when it is a regular file of exactly the key's size
// that no one but its owner can read or change; anything else would mean
// protecting secrets with a key others may know. A key of this user's whose
// mode lets others in (copied with a careless umask, or a backup restored) is
// set back to 0600 through the open descriptor, so the file mended is the file
// checked.
KeyState load_key(const std::filesystem::path& file, Key& key) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // ENOTDIR: a file stands where a folder of the path should be.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? KeyState::missing : KeyState::unreadable;
  struct stat info {};
  KeyState state = KeyState::loaded;
  if (::fstat(fd, &info) != 0) {
    state = KeyState::unreadable;
  } else if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(key_size)) {
    state = KeyState::damaged;
  } else if ((info.st_mode & 077) != 0 && (info.st_uid != ::geteuid() || ::fchmod(fd, 0600) != 0)) {
    state = KeyState::not_private;
  } else if (!read_exact(fd, key.bytes.data(), key.bytes.size())) {
    state = KeyState::unreadable;
  }
  ::close(fd);
  return state;
}

ProtectionFailure failure_of(KeyState state) {
  switch (state) {
    case KeyState::not_private:
      return ProtectionFailure::key_not_private;
    case KeyState::damaged:
      return ProtectionFailure::key_damaged;
    case KeyState::missing:
      return ProtectionFailure::key_not_created;
    case KeyState::loaded:
    case KeyState::unreadable:
      break;
  }
  return ProtectionFailure::key_unreadable;
}

bool write_key_file(const std::filesystem::path& file, const Key& key) {
  const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write_exact(fd, key.bytes.data(), key.bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) ::unlink(file.c_str());
  return written;
}

// The key is written under a temporary name and then linked into place, so a
// reader never sees a half-written key and two instances starting together
// agree on one key: the second link fails and that instance reads the first's.
KeyState load_or_create_key(const std::filesystem::path& file, Key& key) {
  const KeyState state = load_key(file, key);
  if (state != KeyState::missing) return state;

  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  if (error) return KeyState::missing;

  randombytes_buf(key.bytes.data(), key.bytes.size());
  // Unique per process and per call, as threads of one process may race too.
  constexpr std::size_t tag_size = 8;
  std::array<unsigned char, tag_size> tag{};
  randombytes_buf(tag.data(), tag.size());
  std::array<char, 2 * tag_size + 1> tag_hex{};
  sodium_bin2hex(tag_hex.data(), tag_hex.size(), tag.data(), tag.size());
  auto staging = file;
  staging += ".new-" + std::to_string(::getpid()) + "-" + tag_hex.data();
  if (!write_key_file(staging, key)) return KeyState::missing;
  const bool linked = ::link(staging.c_str(), file.c_str()) == 0;
  const int link_error = errno;
  ::unlink(staging.c_str());
  if (linked) return KeyState::loaded;
  if (link_error != EEXIST) {
    // A file system without hard links: create the key in place instead.
    if (write_key_file(file, key)) return KeyState::loaded;
  }
  return load_key(file, key);
}

}  // namespace

SystemDataProtection::SystemDataProtection(std::filesystem::path key_file)
    : key_file_(std::move(key_file)) {}

ProtectResult SystemDataProtection::protect(std::string_view plain) {
  if (!sodium_ready()) return ProtectionFailure::unavailable;
  Key key;
  if (const KeyState state = load_or_create_key(key_file_, key); state != KeyState::loaded) return failure_of(state);

  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        nonce, key.bytes.data());

  const std::size_t encoded_size =
      sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string encoded(encoded_size, '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), nonce, box.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded_size - 1);  // the terminating NUL
  return std::string(prefix) + encoded;
}

std::optional<std::string> SystemDataProtection::unprotect(std::string_view stored) {
  if (!is_protected(stored) || !sodium_ready()) return std::nullopt;
  const std::string_view text = stored.substr(prefix.size());

  std::string box(text.size() / 4 * 3 + 3, '\0');
  std::size_t box_size = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), text.data(),
                        text.size(), nullptr, &box_size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      box_size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }

  Key key;
  if (load_key(key_file_, key) != KeyState::loaded) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
  const std::size_t cipher_size = box_size - crypto_secretbox_NONCEBYTES;
  std::string plain(cipher_size - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES, cipher_size, nonce,
                                 key.bytes.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

bool SystemDataProtection::is_protected(std::string_view stored) const {
  return stored.substr(0, prefix.size()) == prefix;
}

}  // namespace veld::platform
