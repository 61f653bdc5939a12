// Linux backend: one item of the Secret Service (GNOME Keyring, KWallet…) for the current user.
#include <libsecret/secret.h>

#include "vault/vault.h"

namespace tesela::vault {
namespace {

// A single static schema with two string attributes. Every lookup, store and clear in this file
// passes service = kService and user = kUser, so all of them address the same item.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "mx.tesela.app.Credential",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Takes ownership of error and frees it before throwing. A null error, as when a store reports
// failure without details, produces the generic text.
[[noreturn]] void fail(const char* what, GError* error) {
  std::string text = std::string(what) + ": " + (error && error->message ? error->message : "error desconocido");
  if (error) g_error_free(error);
  throw VaultError(text);
}

class SecretServiceVault final : public TokenVault {
 public:
  std::optional<std::string> get() override {
    GError* error = nullptr;
    // An error throws. A null value without an error means no item exists, which get reports as
    // nullopt.
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", kService, "user",
                                                            kUser, nullptr);
    if (error) fail("No se pudo leer la sesión guardada en el llavero", error);
    if (!value) return std::nullopt;
    gsize size = 0;
    const gchar* bytes = secret_value_get(value, &size);
    // The value is unreferenced on both paths, whether decoding succeeds or throws.
    try {
      std::string token = decodeSecret(reinterpret_cast<const unsigned char*>(bytes), size);
      secret_value_unref(value);  // libsecret keeps secrets in memory it wipes on release
      return token;
    } catch (...) {
      secret_value_unref(value);
      throw;
    }
  }

  void set(std::string_view token) override {
    SecretBytes secret = encodeSecret(token);
    SecretValue* value =
        secret_value_new(reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()),
                         "application/octet-stream");
    // secret_value_new copies the bytes, so the encoded buffer can be wiped right away.
    secret.wipe();
    GError* error = nullptr;
    // Storing with the same attributes in the default collection replaces an existing item instead
    // of adding a second one.
    gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                    "Tesela: sesión del servidor (api-session.mx.tesela.app)", value,
                                                    nullptr, &error, "service", kService, "user", kUser, nullptr);
    secret_value_unref(value);
    // Failure is detected by either the return value or the error. The error may be null here,
    // which fail handles.
    if (!ok || error) fail("No se pudo guardar la sesión en el llavero", error);
  }

  void remove() override {
    GError* error = nullptr;
    // Only a reported error is treated as failure, so clearing when no item exists succeeds.
    secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "user", kUser, nullptr);
    if (error) fail("No se pudo borrar la sesión del llavero", error);
  }
};

}  // namespace

std::unique_ptr<TokenVault> openPlatformVault() { return std::make_unique<SecretServiceVault>(); }

}  // namespace tesela::vault
