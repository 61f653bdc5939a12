// The token vault against the real credential store of the platform (Secret Service on Linux,
// the Credential Manager on Windows under wine). Plain C++ so that it cross-compiles alone.
//   vault_test            every case, leaving nothing stored
//   vault_test --keep T   stores T (the next run reads it, as after a restart)
//   vault_test --expect T reads T back, then deletes it
#include <cstdio>
#include <cstring>
#include <string>

#include "vault/vault.h"

#ifdef _WIN32
#include <windows.h>
#include <wincred.h>
#endif

using namespace tesela::vault;

namespace {

int failures = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      std::printf("FALLO %s:%d: %s\n", __FILE__, __LINE__, #cond);       \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

std::string failureOf(void (*f)(TokenVault&, const std::string&), TokenVault& v, const std::string& arg) {
  try {
    f(v, arg);
  } catch (const VaultError& e) {
    return e.what();
  }
  return "";
}

void allCases(TokenVault& v) {
  // Deleting what is not there succeeds; reading it gives nothing.
  v.remove();
  v.remove();
  CHECK(!v.get());

  const std::string token = "tsl_ficha-ñ-😀-0123456789";
  v.set(token);
  CHECK(v.get() == token);
  v.set("otra");  // a second sign-in replaces the first
  CHECK(v.get() == "otra");

  const std::string longest(1280, 'x');
  v.set(longest);
  CHECK(v.get() == longest);
  std::string err = failureOf([](TokenVault& vv, const std::string& t) { vv.set(t); }, v, std::string(1281, 'y'));
  CHECK(!err.empty());
  CHECK(v.get() == longest);  // refused before the store was touched
  err = failureOf([](TokenVault& vv, const std::string& t) { vv.set(t); }, v, "\xff\xfe");
  CHECK(!err.empty());

#ifdef _WIN32
  // The stored credential as other programs see it.
  PCREDENTIALW cred = nullptr;
  CHECK(CredReadW(L"api-session.mx.tesela.app", CRED_TYPE_GENERIC, 0, &cred));
  if (cred) {
    CHECK(cred->Type == CRED_TYPE_GENERIC);
    CHECK(cred->Persist == CRED_PERSIST_ENTERPRISE);
    CHECK(cred->UserName && std::wcscmp(cred->UserName, L"api-session") == 0);
    CHECK(cred->TargetAlias == nullptr || cred->TargetAlias[0] == 0);
    CHECK(cred->CredentialBlobSize == 2560);
    CHECK(cred->CredentialBlob[0] == 'x' && cred->CredentialBlob[1] == 0);
    CredFree(cred);
  }
  // A secret written by another program that is not UTF-16 is reported, not returned.
  unsigned char odd[] = {'a', 0, 'b'};
  CREDENTIALW raw = {};
  std::wstring target = L"api-session.mx.tesela.app", user = L"api-session";
  raw.Type = CRED_TYPE_GENERIC;
  raw.TargetName = target.data();
  raw.UserName = user.data();
  raw.CredentialBlobSize = sizeof odd;
  raw.CredentialBlob = odd;
  raw.Persist = CRED_PERSIST_ENTERPRISE;
  CHECK(CredWriteW(&raw, 0));
  err = failureOf([](TokenVault& vv, const std::string&) { vv.get(); }, v, "");
  CHECK(!err.empty());
#endif

  v.remove();
  CHECK(!v.get());
  v.remove();
}

}  // namespace

int main(int argc, char** argv) {
  auto v = openPlatformVault();
  try {
    if (argc == 3 && std::strcmp(argv[1], "--keep") == 0) {
      v->set(argv[2]);
    } else if (argc == 3 && std::strcmp(argv[1], "--expect") == 0) {
      auto token = v->get();
      CHECK(token && *token == argv[2]);
      v->remove();
      CHECK(!v->get());
    } else {
      allCases(*v);
    }
  } catch (const std::exception& e) {
    std::printf("FALLO: %s\n", e.what());
    ++failures;
  }
  std::printf(failures ? "vault: %d fallos\n" : "vault: bien\n", failures);
  return failures ? 1 : 0;
}
