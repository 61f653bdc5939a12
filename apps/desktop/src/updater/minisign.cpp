/*
 * Verifies minisign signatures with libsodium. The public key file is base64-decoded, and its
 * first non-empty line that is not an untrusted comment is decoded again into an algorithm tag,
 * key id and Ed25519 key. The signature file is decoded into four positional lines. The file
 * signature is checked over the data, or over its BLAKE2b digest for the prehashed form, and then
 * a second signature is checked over that signature followed by the trusted comment.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace tesela::updater {
namespace {

std::vector<unsigned char> base64(std::string_view text, const char* what) {
  // Decoded output is never longer than its base64 text, so sizing the buffer to the input is
  // enough; it is shrunk to the real length afterwards.
  std::vector<unsigned char> out(text.size());
  size_t len = 0;
  // Spaces, tabs and line breaks inside the text are skipped rather than rejected.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw VerifyError(std::string("no se pudo decodificar ") + what);
  }
  out.resize(len);
  return out;
}

// Splits on '\n' and drops one trailing '\r', so "a\r\nb\n" gives {"a","b"}. Interior empty lines
// are kept, which keeps the signature file's line indices positional.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

bool startsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

std::string verifyMinisign(std::string_view data, std::string_view signatureFileBase64,
                           std::string_view publicKeyFileBase64) {
  // sodium_init returns 1 when libsodium is already initialised, so only a negative result counts
  // as failure.
  if (sodium_init() < 0) throw VerifyError("libsodium no se pudo iniciar");

  auto keyFile = base64(publicKeyFileBase64, "la clave pública");
  auto keyLines = lines(std::string_view(reinterpret_cast<const char*>(keyFile.data()), keyFile.size()));
  std::string keyLine;
  for (const auto& l : keyLines) {
    if (!l.empty() && !startsWith(l, "untrusted comment:")) {
      keyLine = l;
      break;
    }
  }
  auto key = base64(keyLine, "la clave pública");
  // A key is 42 bytes: the "Ed" tag, an 8-byte key id and a 32-byte public key.
  if (key.size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || key[0] != 'E' || key[1] != 'd') {
    throw VerifyError("la clave pública no es una clave de minisign");
  }

  auto sigFile = base64(signatureFileBase64, "la firma");
  auto sigLines = lines(std::string_view(reinterpret_cast<const char*>(sigFile.data()), sigFile.size()));
  if (sigLines.size() < 4 || !startsWith(sigLines[0], "untrusted comment:") ||
      !startsWith(sigLines[2], "trusted comment: ")) {
    throw VerifyError("la firma no tiene el formato de minisign");
  }
  auto sig = base64(sigLines[1], "la firma");
  auto globalSig = base64(sigLines[3], "la firma del comentario");
  // The signature is 74 bytes (a 2-byte tag, the 8-byte key id and 64 bytes of Ed25519 signature);
  // the global signature is the bare 64 bytes.
  if (sig.size() != 2 + 8 + crypto_sign_BYTES || globalSig.size() != crypto_sign_BYTES) {
    throw VerifyError("la firma no tiene el formato de minisign");
  }
  const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
  const bool legacy = sig[0] == 'E' && sig[1] == 'd';
  if (!prehashed && !legacy) throw VerifyError("algoritmo de firma desconocido");
  // The key id after the tag must match the key's, or the file was signed by a different key.
  if (std::memcmp(sig.data() + 2, key.data() + 2, 8) != 0) {
    throw VerifyError("la firma se hizo con otra clave");
  }
  const unsigned char* pk = key.data() + 10;
  const unsigned char* signature = sig.data() + 10;

  int bad;
  if (prehashed) {
    // crypto_generichash_BYTES_MAX is 64, giving the unkeyed BLAKE2b-512 digest of the whole data
    // that prehashed signatures cover.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    bad = crypto_sign_verify_detached(signature, digest, sizeof digest, pk);
  } else {
    bad = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                      pk);
  }
  if (bad) throw VerifyError("la firma no corresponde al archivo");

  // The global signature covers the 64 raw signature bytes followed by the comment text, so a
  // 10-byte comment yields a 74-byte signed message.
  const std::string trusted = sigLines[2].substr(std::strlen("trusted comment: "));
  std::vector<unsigned char> signedComment(signature, signature + crypto_sign_BYTES);
  signedComment.insert(signedComment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(globalSig.data(), signedComment.data(), signedComment.size(), pk)) {
    throw VerifyError("el comentario de confianza de la firma fue alterado");
  }
  return trusted;
}

}  // namespace tesela::updater
