/*
 * Parses WebAuthn authenticator data and CBOR attestation objects with libcbor, and verifies
 * signatures with an OpenSSL key rebuilt from a COSE public key. parseAttestationObject reads fmt
 * and authData and passes the latter to parseAuthenticatorData, which extracts the credential id
 * and the raw COSE key bytes. coseAlgorithm validates such a key through parseCose, and
 * verifySignature uses it as a gate before buildKey turns the CoseKey into an EVP_PKEY for a
 * SHA-256 verification.
 */
#include "auth/webauthn.h"

#include <cbor.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <optional>

namespace tesela::auth::webauthn {
namespace {

struct CborDeleter {
  // cbor_decref takes the address of a pointer, so the deleter passes its local copy.
  void operator()(cbor_item_t* item) const { cbor_decref(&item); }
};
using CborPtr = std::unique_ptr<cbor_item_t, CborDeleter>;

// Returns null on any decode error, freeing a partly built item; consumed receives how many bytes
// the first item used.
CborPtr load(std::string_view bytes, size_t* consumed = nullptr) {
  cbor_load_result result{};
  cbor_item_t* item = cbor_load(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &result);
  if (!item || result.error.code != CBOR_ERR_NONE) {
    if (item) cbor_decref(&item);
    return nullptr;
  }
  if (consumed) *consumed = result.read;
  return CborPtr(item);
}

std::optional<int64_t> intValue(cbor_item_t* item) {
  if (cbor_isa_uint(item)) return static_cast<int64_t>(cbor_get_int(item));
  // CBOR negative integers store n for the value -1 - n, so a stored 6 yields -7.
  if (cbor_isa_negint(item)) return -1 - static_cast<int64_t>(cbor_get_int(item));
  return std::nullopt;
}

std::optional<std::string> bytesValue(cbor_item_t* item) {
  // Only definite-length byte strings are accepted; chunked ones read as absent.
  if (!cbor_isa_bytestring(item) || !cbor_bytestring_is_definite(item)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(cbor_bytestring_handle(item)), cbor_bytestring_length(item));
}

std::optional<std::string> textValue(cbor_item_t* item) {
  if (!cbor_isa_string(item) || !cbor_string_is_definite(item)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(cbor_string_handle(item)), cbor_string_length(item));
}

struct CoseKey {
  int64_t kty = 0, alg = 0, crv = 0;
  std::string x, y, n, e;
};

std::optional<CoseKey> parseCose(std::string_view cose) {
  auto item = load(cose);
  if (!item || !cbor_isa_map(item.get()) || !cbor_map_is_definite(item.get())) return std::nullopt;
  CoseKey key;
  std::string minus1, minus2, minus3;
  cbor_pair* pairs = cbor_map_handle(item.get());
  for (size_t i = 0; i < cbor_map_size(item.get()); ++i) {
    auto label = intValue(pairs[i].key);
    if (!label) continue;
    switch (*label) {
      case 1: key.kty = intValue(pairs[i].value).value_or(0); break;
      case 3: key.alg = intValue(pairs[i].value).value_or(0); break;
      // Label -1 is an integer curve for one key type and a byte string for the other; the bytes
      // become n when kty is 3.
      case -1:
        if (auto v = intValue(pairs[i].value)) key.crv = *v;
        else minus1 = bytesValue(pairs[i].value).value_or("");
        break;
      case -2: minus2 = bytesValue(pairs[i].value).value_or(""); break;
      case -3: minus3 = bytesValue(pairs[i].value).value_or(""); break;
      default: break;
    }
  }
  // Labels -1 and -2 mean different things per key type, so they are read once kty is known.
  if (key.kty == 3) {
    key.n = minus1;
    key.e = minus2;
  } else {
    key.x = minus2;
    key.y = minus3;
  }
  return key;
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

PkeyPtr buildKey(const CoseKey& key) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (!bld) return nullptr;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  const char* type = nullptr;
  std::string point;
  bool ok = true;
  // ES256 keys become an uncompressed P-256 point, a 0x04 byte followed by x and y; any other alg
  // is built as RSA from big-endian n and e.
  if (key.alg == kAlgES256) {
    type = "EC";
    point = std::string(1, '\x04') + key.x + key.y;
    ok = OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) &&
         OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  } else {
    type = "RSA";
    n = BN_bin2bn(reinterpret_cast<const unsigned char*>(key.n.data()), static_cast<int>(key.n.size()), nullptr);
    e = BN_bin2bn(reinterpret_cast<const unsigned char*>(key.e.data()), static_cast<int>(key.e.size()), nullptr);
    ok = n && e && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n) &&
         OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
  }
  OSSL_PARAM* params = ok ? OSSL_PARAM_BLD_to_param(bld) : nullptr;
  EVP_PKEY* pkey = nullptr;
  if (params) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    if (ctx && EVP_PKEY_fromdata_init(ctx) > 0) EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    if (pkey && key.alg == kAlgES256) {
      // An off-curve point must never verify anything.
      EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr);
      bool valid = check && EVP_PKEY_public_check(check) == 1;
      EVP_PKEY_CTX_free(check);
      if (!valid) {
        EVP_PKEY_free(pkey);
        pkey = nullptr;
      }
    }
  }
  // Builder, params and big numbers are freed on every path; only the key, if one was built,
  // leaves through PkeyPtr.
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(n);
  BN_free(e);
  return PkeyPtr(pkey);
}

uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

bool parseAuthenticatorData(std::string_view bytes, AuthenticatorData& out, std::string& error) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The fixed part is 37 bytes: a 32-byte RP ID hash, one flag byte and a 4-byte big-endian
  // signature counter.
  if (bytes.size() < 37) {
    error = "authenticatorData demasiado corto";
    return false;
  }
  out.rpIdHash = std::string(bytes.substr(0, 32));
  out.flags = p[32];
  out.signCount = be32(p + 33);
  out.credentialId.clear();
  out.publicKeyCose.clear();
  if (out.flags & AttestedData) {
    // Attested data adds a 16-byte AAGUID at offset 37 and a big-endian id length at 53 and 54, so
    // the id starts at 55.
    if (bytes.size() < 37 + 16 + 2) {
      error = "datos de credencial incompletos";
      return false;
    }
    size_t idLen = (size_t(p[53]) << 8) | p[54];
    size_t pos = 55;
    // At least one byte must follow the id for the key, e.g. a 16-byte id needs 72 bytes in all.
    if (idLen == 0 || idLen > 1023 || bytes.size() < pos + idLen + 1) {
      error = "identificador de credencial no válido";
      return false;
    }
    out.credentialId = std::string(bytes.substr(pos, idLen));
    pos += idLen;
    size_t consumed = 0;
    auto key = load(bytes.substr(pos), &consumed);
    // libcbor reads the first complete item, so trailing extension data is left alone.
    if (!key || consumed == 0) {
      error = "clave pública no válida";
      return false;
    }
    // Only the bytes of the first CBOR item are kept, so anything after the key is left out of
    // publicKeyCose.
    out.publicKeyCose = std::string(bytes.substr(pos, consumed));
  }
  return true;
}

bool parseAttestationObject(std::string_view bytes, std::string& fmt, AuthenticatorData& out, std::string& error) {
  auto item = load(bytes);
  if (!item || !cbor_isa_map(item.get()) || !cbor_map_is_definite(item.get())) {
    error = "attestationObject no es CBOR válido";
    return false;
  }
  std::optional<std::string> authData;
  fmt.clear();
  cbor_pair* pairs = cbor_map_handle(item.get());
  for (size_t i = 0; i < cbor_map_size(item.get()); ++i) {
    auto name = textValue(pairs[i].key);
    if (!name) continue;
    // Map keys that are not text strings are skipped, and attStmt is not read.
    if (*name == "fmt") fmt = textValue(pairs[i].value).value_or("");
    if (*name == "authData") authData = bytesValue(pairs[i].value);
  }
  if (fmt.empty() || !authData) {
    error = "faltan fmt o authData";
    return false;
  }
  if (!parseAuthenticatorData(*authData, out, error)) return false;
  // Plain authenticator data without an attested credential is refused here.
  if (!(out.flags & AttestedData) || out.credentialId.empty()) {
    error = "sin datos de credencial";
    return false;
  }
  return true;
}

int coseAlgorithm(std::string_view cose) {
  auto key = parseCose(cose);
  if (!key) return 0;
  // ES256 needs kty 2, curve 1 and 32-byte coordinates; RS256 needs kty 3, a modulus of at least
  // 256 bytes (2048 bits) and a non-empty exponent.
  if (key->alg == kAlgES256 && key->kty == 2 && key->crv == 1 && key->x.size() == 32 && key->y.size() == 32)
    return kAlgES256;
  if (key->alg == kAlgRS256 && key->kty == 3 && key->n.size() >= 256 && !key->e.empty()) return kAlgRS256;
  return 0;
}

bool verifySignature(std::string_view cose, std::string_view data, std::string_view signature) {
  // A nonzero result means parseCose already succeeded, so dereferencing key below rests on this
  // check.
  if (coseAlgorithm(cose) == 0) return false;
  auto key = parseCose(cose);
  auto pkey = buildKey(*key);
  if (!pkey) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Any failed step, from context creation to the final comparison, makes the result false.
  bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pkey.get()) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

}  // namespace tesela::auth::webauthn
