#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tesela::vault {

inline constexpr const char* kService = "mx.tesela.app";
inline constexpr const char* kUser = "api-session";
inline constexpr const char* kTarget = "api-session.mx.tesela.app";  // user "." service
inline constexpr size_t kMaxSecretBytes = 2560;

// A failure of the credential store, described in plain text for the page.
struct VaultError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The session token of the API, kept by the operating system's credential store.
class TokenVault {
 public:
  virtual ~TokenVault() = default;
  virtual std::optional<std::string> get() = 0;  // nullopt: no credential
  virtual void set(std::string_view token) = 0;  // creates or replaces
  virtual void remove() = 0;                     // succeeds when there was none
};

// The backend of this platform: libsecret on Linux, the Credential Manager on Windows.
std::unique_ptr<TokenVault> openPlatformVault();

// Overwrites memory in a way the compiler may not drop.
void secureZero(void* data, size_t size);

// Bytes that are zeroed before they are released.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t n) : bytes_(n) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& o) noexcept : bytes_(std::move(o.bytes_)) {}
  ~SecretBytes() { wipe(); }
  void wipe() {
    if (!bytes_.empty()) secureZero(bytes_.data(), bytes_.size());
  }
  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  void resize(size_t n) { bytes_.resize(n); }

 private:
  std::vector<unsigned char> bytes_;
};

// UTF-8 token -> UTF-16LE secret without a terminating zero. Throws VaultError for text that is
// not UTF-8 or a secret over kMaxSecretBytes, before anything reaches the store.
SecretBytes encodeSecret(std::string_view token);
// UTF-16LE secret -> UTF-8 token; throws VaultError when it is not valid UTF-16.
std::string decodeSecret(const unsigned char* data, size_t size);

}  // namespace tesela::vault
