/*
 * Tests the WebAuthn helpers with real keys. The helpers make P-256 and RSA-2048 keys with
 * OpenSSL, encode their public halves as COSE maps with libcbor, and sign with SHA-256.
 * verifySignature is then checked on good, altered and foreign signatures. Other tests feed an
 * off-curve key, an EdDSA key and bytes that are not CBOR to coseAlgorithm and verifySignature.
 * The last test hands parseAuthenticatorData authenticator data that is built by hand, with
 * attested credential data and trailing extension bytes.
 */
#include <cbor.h>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "auth/webauthn.h"
#include "core/crypto.h"

using namespace tesela;
namespace wa = tesela::auth::webauthn;

namespace {

// Reads a big-number key parameter as unsigned big-endian bytes of minimal length. For example,
// the modulus of a 2048-bit RSA key gives 256 bytes.
std::string bnParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::string out(static_cast<size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

// The item is consumed: its reference is released after serialising, so the caller must not use it
// again. The buffer comes from cbor_serialize_alloc and is released with free.
std::string encode(cbor_item_t* item) {
  unsigned char* buffer = nullptr;
  size_t size = 0;
  size_t length = cbor_serialize_alloc(item, &buffer, &size);
  std::string out(reinterpret_cast<char*>(buffer), length);
  free(buffer);
  cbor_decref(&item);
  return out;
}

// A COSE label of zero or more is stored as an unsigned integer. A negative label n is stored as a
// CBOR negative integer holding -1-n, so label -3 stores 2. cbor_move hands both items to the map.
void put(cbor_item_t* map, int64_t label, cbor_item_t* value) {
  cbor_item_t* key = label >= 0 ? cbor_build_uint8(static_cast<uint8_t>(label))
                                : cbor_build_negint16(static_cast<uint16_t>(-1 - label));
  cbor_map_add(map, {cbor_move(key), cbor_move(value)});
}

cbor_item_t* bytes(const std::string& b) {
  return cbor_build_bytestring(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

// Owns the OpenSSL key and frees it when destroyed, and holds the CBOR-encoded public key next to
// it.
struct Key {
  EVP_PKEY* pkey = nullptr;
  std::string cose;
  ~Key() { EVP_PKEY_free(pkey); }
};

// The COSE map holds label 1 (key type 2), label 3 (algorithm -7), label -1 (curve 1), and labels
// -2 and -3 for the two 32-byte coordinates.
std::unique_ptr<Key> ecKey() {
  auto k = std::make_unique<Key>();
  k->pkey = EVP_EC_gen("P-256");
  unsigned char point[65];
  size_t len = 0;
  // The public key comes as a 65-byte uncompressed point: one prefix byte, then 32 bytes of x and
  // 32 bytes of y, hence the offsets 1 and 33.
  EVP_PKEY_get_octet_string_param(k->pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &len);
  cbor_item_t* map = cbor_new_definite_map(5);
  put(map, 1, cbor_build_uint8(2));
  put(map, 3, cbor_build_negint8(6));  // -7
  put(map, -1, cbor_build_uint8(1));
  put(map, -2, bytes(std::string(reinterpret_cast<char*>(point) + 1, 32)));
  put(map, -3, bytes(std::string(reinterpret_cast<char*>(point) + 33, 32)));
  k->cose = encode(map);
  return k;
}

// The RSA map holds key type 3, algorithm -257, the modulus under -1 and the exponent under -2.
std::unique_ptr<Key> rsaKey() {
  auto k = std::make_unique<Key>();
  k->pkey = EVP_RSA_gen(2048);
  cbor_item_t* map = cbor_new_definite_map(4);
  put(map, 1, cbor_build_uint8(3));
  put(map, 3, cbor_build_negint16(256));  // -257
  put(map, -1, bytes(bnParam(k->pkey, OSSL_PKEY_PARAM_RSA_N)));
  put(map, -2, bytes(bnParam(k->pkey, OSSL_PKEY_PARAM_RSA_E)));
  k->cose = encode(map);
  return k;
}

// DigestSign is called twice: once for the largest possible length and once to sign. The resize
// keeps only the bytes written, because an ECDSA signature can be shorter than that maximum.
std::string signWith(EVP_PKEY* key, const std::string& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
  size_t len = 0;
  EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string sig(len, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size());
  EVP_MD_CTX_free(ctx);
  sig.resize(len);
  return sig;
}

}  // namespace

TEST(WebAuthn, VerifiesEs256AndRs256SignaturesAndRefusesTamperedOnes) {
  // The same checks run for both key types: a good signature passes, while changed data, one
  // flipped signature bit, or a fresh key of the same type each fail.
  for (auto make : {ecKey, rsaKey}) {
    auto key = make();
    // The signed data is laid out like a real assertion: authenticator data followed by the
    // SHA-256 hash of the client data.
    const std::string data = "authenticator data" + crypto::sha256("client data");
    const std::string sig = signWith(key->pkey, data);
    EXPECT_NE(wa::coseAlgorithm(key->cose), 0);
    EXPECT_TRUE(wa::verifySignature(key->cose, data, sig));
    EXPECT_FALSE(wa::verifySignature(key->cose, data + "x", sig));
    std::string bad = sig;
    bad[bad.size() / 2] ^= 1;
    EXPECT_FALSE(wa::verifySignature(key->cose, data, bad));
    auto other = make();
    EXPECT_FALSE(wa::verifySignature(other->cose, data, sig));
  }
}

TEST(WebAuthn, RefusesUnsupportedAndOffCurveKeys) {
  // The coordinates 0x01… and 0x02… are not a point on the curve, so verification must fail
  // whatever the signature is.
  cbor_item_t* map = cbor_new_definite_map(5);
  put(map, 1, cbor_build_uint8(2));
  put(map, 3, cbor_build_negint8(6));
  put(map, -1, cbor_build_uint8(1));
  put(map, -2, bytes(std::string(32, '\x01')));
  put(map, -3, bytes(std::string(32, '\x02')));
  const std::string offCurve = encode(map);
  EXPECT_FALSE(wa::verifySignature(offCurve, "data", std::string(70, '\x30')));

  cbor_item_t* eddsa = cbor_new_definite_map(3);
  put(eddsa, 1, cbor_build_uint8(1));
  put(eddsa, 3, cbor_build_negint8(7));  // -8, EdDSA
  put(eddsa, -2, bytes(std::string(32, '\x03')));
  // An EdDSA key, and input that is not CBOR at all, both give algorithm 0.
  EXPECT_EQ(wa::coseAlgorithm(encode(eddsa)), 0);
  EXPECT_EQ(wa::coseAlgorithm("not cbor"), 0);
}

// Builds the authenticator data in its byte layout: a 32-byte hash, one flag byte, a 4-byte
// big-endian counter (7), a 16-byte zero id, a 2-byte big-endian credential id length (0, then
// 20), the id, the COSE key, and then the extension data.
TEST(WebAuthn, ParsesAttestedCredentialDataAndLeavesTrailingExtensions) {
  auto key = ecKey();
  const std::string credentialId = crypto::randomBytes(20);
  std::string authData = crypto::sha256("localhost");
  // The extra 0x80 bit goes with the extension data appended after the key.
  authData += static_cast<char>(wa::UserPresent | wa::UserVerified | wa::AttestedData | 0x80);
  authData += std::string("\x00\x00\x00\x07", 4);
  authData += std::string(16, '\0');
  authData += static_cast<char>(0);
  authData += static_cast<char>(credentialId.size());
  authData += credentialId + key->cose;
  authData += encode(cbor_build_string("extension"));  // extension data after the key

  wa::AuthenticatorData parsed;
  std::string error;
  // The parsed key equals the COSE bytes alone, so the key's end is found by decoding CBOR rather
  // than by taking the rest of the buffer.
  ASSERT_TRUE(wa::parseAuthenticatorData(authData, parsed, error)) << error;
  EXPECT_EQ(parsed.signCount, 7u);
  EXPECT_EQ(parsed.credentialId, credentialId);
  EXPECT_EQ(parsed.publicKeyCose, key->cose);

  // 36 bytes stop inside the counter, which ends at byte 37. 60 bytes end 5 bytes into the 20-byte
  // credential id.
  EXPECT_FALSE(wa::parseAuthenticatorData(authData.substr(0, 36), parsed, error));
  std::string truncated = authData.substr(0, 60);
  EXPECT_FALSE(wa::parseAuthenticatorData(truncated, parsed, error));
}
