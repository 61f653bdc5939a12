/*
 * Stores document files on disk under a server-chosen root folder, and signs upload addresses.
 * Every operation that takes a storage key passes it through checked(), which restricts the key to
 * a narrow character set before joining it to the root. keep and copy write through a ".parcial"
 * name and then rename it, so a file appears at its final name only once complete. signature and
 * signatureValid share a key that comes from settings, or is derived from the TOTP key when none
 * is set.
 */
#include "modules/documents/files.h"

#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <stdexcept>
#include <vector>

#include "core/crypto.h"
#include "core/settings.h"

namespace tesela::modules::documents::files {
namespace fs = std::filesystem;
namespace {

fs::path root(const Settings& s) {
  // The root is chosen in order: an explicit filesDir, then "data/files" in the working directory
  // for a PostgreSQL address, then a "files" folder beside the database file. For example, dbPath
  // "/srv/tesela/app.db" gives "/srv/tesela/files".
  if (!s.filesDir.empty()) return s.filesDir;
  // A PostgreSQL address has no folder: the files then go under the working directory.
  if (s.dbPath.rfind("postgres", 0) == 0) return fs::absolute("data") / "files";
  return fs::absolute(s.dbPath).parent_path() / "files";
}

// Only names the server made reach the file system.
fs::path checked(const Settings& s, const std::string& key) {
  // Only lower-case hex digits and hyphens are accepted. This excludes '/', '.' and '\', so a key
  // cannot name anything outside the root.
  if (key.empty() || key.find_first_not_of("0123456789abcdef-") != std::string::npos)
    throw std::runtime_error("nombre de archivo guardado no válido");
  return root(s) / key;
}

std::string signingKey(const Settings& s) {
  if (!s.fileSigningKey.empty()) return s.fileSigningKey;
  // Derived from the operator's own secret, so that every instance signs alike without another setting.
  return crypto::hmacSha256(s.totpKey, "tesela: firma de direcciones de subida");
}

}  // namespace

std::string pathOf(const Settings& s, const std::string& storageKey) { return checked(s, storageKey).string(); }

void keep(const Settings& s, const std::string& from, const std::string& storageKey) {
  const auto to = checked(s, storageKey);
  fs::create_directories(to.parent_path());
  // When the target exists, the received file at `from` is left where it is.
  if (fs::exists(to)) return;
  std::error_code ec;
  // The error code form is used because rename fails across file systems, and that case falls back
  // to copying.
  fs::rename(from, to, ec);
  if (ec) {
    // Another file system: copy to a temporary name, then rename, so a reader never sees half a file.
    const auto partial = to.string() + ".parcial";
    // On this path, the source file is copied and not removed.
    fs::copy_file(from, partial, fs::copy_options::overwrite_existing);
    fs::rename(partial, to);
  }
}

void copy(const Settings& s, const std::string& fromKey, const std::string& toKey) {
  const auto to = checked(s, toKey);
  fs::create_directories(to.parent_path());
  const auto partial = to.string() + ".parcial";
  fs::copy_file(checked(s, fromKey), partial, fs::copy_options::overwrite_existing);
  fs::rename(partial, to);
}

void remove(const Settings& s, const std::string& storageKey) {
  std::error_code ignored;
  // A missing file, or any other removal error, is ignored.
  fs::remove(checked(s, storageKey), ignored);
}

std::optional<std::string> read(const Settings& s, const std::string& storageKey) {
  std::ifstream in(checked(s, storageKey), std::ios::binary);
  // A missing or unreadable file gives nullopt rather than an exception.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256Of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no se pudo leer el archivo recibido");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 16);
  // The file is read in 64 KiB chunks. The final short read is still hashed through gcount before
  // the stream reports end of file.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(md.get(), buf.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(md.get(), out, &len);
  return crypto::hex(std::string_view(reinterpret_cast<const char*>(out), len));
}

std::string headOf(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string out(n, '\0');
  in.read(out.data(), static_cast<std::streamsize>(n));
  // A file shorter than n gives fewer bytes, and a file that cannot be opened gives an empty
  // string.
  out.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  return out;
}

std::string signature(const Settings& s, const std::string& uploadId, int64_t size, const std::string& sha256,
                      int64_t expiresAt) {
  // The fields are joined with newlines, so id "u1", size 10 and expiry 5 cannot collide with a
  // different split of the same characters.
  const std::string message = uploadId + "\n" + std::to_string(size) + "\n" + sha256 + "\n" + std::to_string(expiresAt);
  return crypto::hex(crypto::hmacSha256(signingKey(s), message));
}

bool signatureValid(const Settings& s, const std::string& uploadId, int64_t size, const std::string& sha256,
                    int64_t expiresAt, const std::string& sent) {
  // The comparison takes the same time wherever the strings first differ.
  return crypto::equalConstantTime(signature(s, uploadId, size, sha256, expiresAt), sent);
}

}  // namespace tesela::modules::documents::files
