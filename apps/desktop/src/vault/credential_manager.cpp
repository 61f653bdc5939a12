// Windows backend: one generic credential of the current user, kept across sign-outs (enterprise).
#include <windows.h>
#include <wincred.h>

#include "vault/vault.h"

namespace tesela::vault {
namespace {

// The first call, with length -1, returns the size including the terminator, so the string is
// sized one less. On failure (n is 0) or empty input, the result stays empty.
std::wstring wide(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

// Asks the system for the text of a Win32 error code and converts it to UTF-8. It trims the
// trailing newline and spaces the system text ends with, and falls back to "error N" when no text
// is available.
std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) {
    int len = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), len, nullptr, nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  // A buffer allocated through FORMAT_MESSAGE_ALLOCATE_BUFFER must be released with LocalFree.
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

[[noreturn]] void fail(const char* what, DWORD code) { throw VaultError(std::string(what) + ": " + systemMessage(code)); }

class CredentialManagerVault final : public TokenVault {
 public:
  std::optional<std::string> get() override {
    PCREDENTIALW cred = nullptr;
    // CredReadW allocates the credential itself. A missing credential is reported as nullopt,
    // matching TokenVault::get; any other error throws with the system text.
    if (!CredReadW(wide(kTarget).c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
      DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) return std::nullopt;
      fail("No se pudo leer la sesión guardada en el Administrador de credenciales", code);
    }
    // Both the success path and the exception path zero the stored blob and free it, so the copy
    // read from the store never outlives this call.
    try {
      std::string token = decodeSecret(cred->CredentialBlob, cred->CredentialBlobSize);
      if (cred->CredentialBlob) SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
      CredFree(cred);
      return token;
    } catch (...) {
      if (cred->CredentialBlob) SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
      CredFree(cred);
      throw;
    }
  }

  void set(std::string_view token) override {
    // Encoding first means invalid or oversized tokens throw before the store is touched.
    SecretBytes secret = encodeSecret(token);
    // The wide strings must outlive CredWriteW, because the CREDENTIALW fields point into their
    // buffers.
    std::wstring target = wide(kTarget), user = wide(kUser), comment = wide("Sesión de Tesela");
    CREDENTIALW cred = {};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = user.data();
    cred.Comment = comment.data();
    cred.TargetAlias = nullptr;
    cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
    // An empty secret is written with a null blob and size 0.
    cred.CredentialBlob = secret.size() ? secret.data() : nullptr;
    cred.Persist = CRED_PERSIST_ENTERPRISE;
    // Writing the same target name replaces an existing credential, which gives set its
    // create-or-replace behaviour.
    if (!CredWriteW(&cred, 0)) fail("No se pudo guardar la sesión en el Administrador de credenciales", GetLastError());
  }

  void remove() override {
    // Deleting a credential that does not exist counts as success. Any other error throws.
    if (!CredDeleteW(wide(kTarget).c_str(), CRED_TYPE_GENERIC, 0)) {
      DWORD code = GetLastError();
      if (code != ERROR_NOT_FOUND) fail("No se pudo borrar la sesión del Administrador de credenciales", code);
    }
  }
};

}  // namespace

std::unique_ptr<TokenVault> openPlatformVault() { return std::make_unique<CredentialManagerVault>(); }

}  // namespace tesela::vault
