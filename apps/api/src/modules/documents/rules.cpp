/*
 * Holds the pure file and access rules of the documents module: which extensions are accepted and
 * their MIME types, whether a body's first bytes fit its extension, which types may be shown
 * inline, how a file name is made fit for a Content-Disposition header, and which flags an access
 * grants. Handlers use extensionOf and extensionAllowed at intent time, and leadingBytesMatch and
 * mimeFor when the body arrives.
 */
#include "modules/documents/rules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tesela::modules::documents {
namespace {

struct FileKind {
  const char* extension;
  const char* mime;
};
// Extensions are in lower case. extensionAllowed and mimeFor both search this table, but
// leadingBytesMatch needs its own case for an extension, or it rejects every body of that kind.
constexpr std::array<FileKind, 16> kKinds{{
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"txt", "text/plain; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"ogg", "audio/ogg"},
    {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},
    {"mp4", "video/mp4"},
}};

// A head shorter than the prefix fails, because substr returns fewer characters.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// Returns the lower-cased text after the last dot: "Report.Final.PDF" gives "pdf", while "notes"
// and "notes." give an empty string, which no table entry matches.
std::string extensionOf(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == fileName.size()) return "";
  std::string ext(fileName.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool extensionAllowed(std::string_view extension) {
  return std::any_of(kKinds.begin(), kKinds.end(), [&](const FileKind& k) { return extension == k.extension; });
}

std::string mimeFor(std::string_view extension) {
  for (const auto& k : kKinds)
    if (extension == k.extension) return k.mime;
  // Extensions not in the table get the generic binary type.
  return "application/octet-stream";
}

// Each accepted extension has its own signature at a fixed offset; an extension with no case
// fails.
bool leadingBytesMatch(std::string_view ext, std::string_view head) {
  if (ext == "pdf") return startsWith(head, "%PDF-");
  if (ext == "png") return startsWith(head, "\x89PNG\r\n\x1a\n");
  if (ext == "jpg" || ext == "jpeg") return startsWith(head, "\xff\xd8\xff");
  // Twelve bytes are needed because the second marker starts at offset 8.
  if (ext == "webp") return head.size() >= 12 && startsWith(head, "RIFF") && head.substr(8, 4) == "WEBP";
  if (ext == "docx" || ext == "xlsx" || ext == "pptx" || ext == "odt" || ext == "ods")
    return startsWith(head, std::string_view("PK\x03\x04", 4));
  if (ext == "ogg") return startsWith(head, "OggS");
  if (ext == "mp3")
    return startsWith(head, "ID3") ||
           (head.size() > 1 && static_cast<unsigned char>(head[0]) == 0xff && (static_cast<unsigned char>(head[1]) & 0xe0) == 0xe0);
  // The marker sits at offset 4, so at least 8 bytes are needed.
  if (ext == "m4a" || ext == "mp4") return head.size() >= 8 && head.substr(4, 4) == "ftyp";
  if (ext == "txt" || ext == "csv") {
    // Text has no NUL byte, and a program renamed to .txt begins with one of these.
    if (startsWith(head, "MZ") || startsWith(head, "\x7f" "ELF")) return false;
    // Only the bytes passed in head are searched, so a NUL further into the file is not seen.
    return head.find('\0') == std::string_view::npos;
  }
  return false;
}

// Only these four types are sent inline; the handlers force every other type to attachment.
bool viewable(std::string_view mime) {
  return mime == "application/pdf" || mime == "image/png" || mime == "image/jpeg" || mime == "image/webp";
}

std::string safeFileName(std::string_view fileName) {
  std::string out;
  for (unsigned char c : fileName) {
    // Drops control bytes, DEL, and characters that would break a quoted header value or form a
    // path. Bytes of 0x80 and above are kept, so UTF-8 names survive.
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '/' || c == ';') continue;
    out += static_cast<char>(c);
  }
  // At most 200 characters, cut on a character boundary.
  size_t chars = 0, i = 0;
  // Only lead bytes are counted, so a multibyte character counts once. Once the 200th character
  // starts, the next loop takes its continuation bytes; for example, 250 ASCII characters are cut
  // to 200.
  for (; i < out.size() && chars < 200; ++i)
    if ((static_cast<unsigned char>(out[i]) & 0xc0) != 0x80) ++chars;
  while (i < out.size() && (static_cast<unsigned char>(out[i]) & 0xc0) == 0x80) ++i;
  out.resize(i);
  while (!out.empty() && (out.front() == ' ' || out.front() == '.')) out.erase(0, 1);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Leading spaces and dots and trailing spaces have been removed by now; if nothing remains, a
  // fixed fallback name is used.
  return out.empty() ? "archivo" : out;
}

// Gives both a plain filename for older clients and an RFC 5987 filename* with percent-encoded
// UTF-8. For example, "año.pdf" gives filename="a_o.pdf" and filename*=UTF-8''a%C3%B1o.pdf.
std::string contentDisposition(const std::string& disposition, std::string_view fileName) {
  const std::string name = safeFileName(fileName);
  std::string ascii, encoded;
  static const char* hexDigits = "0123456789ABCDEF";
  for (unsigned char c : name) {
    // One '_' per character outside ASCII in the fallback name.
    if (c < 0x80) ascii += static_cast<char>(c);
    else if ((c & 0xc0) != 0x80) ascii += '_';
    // In the C locale isalnum accepts only ASCII letters and digits, so every byte of 0x80 and
    // above is percent-encoded.
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hexDigits[c >> 4];
      encoded += hexDigits[c & 15];
    }
  }
  // Any disposition other than inline becomes attachment.
  return (disposition == "inline" ? "inline" : "attachment") + std::string("; filename=\"") + ascii +
         "\"; filename*=UTF-8''" + encoded;
}

DocumentFlags flagsFor(const Access& a, bool isTemplate, bool inTrash) {
  DocumentFlags f;
  // For templates only admins can edit, and the function returns before any share rights are set.
  if (isTemplate) {
    f.canEdit = a.canAdmin;
    return f;
  }
  f.canEdit = a.canUpdate || a.share == "update";
  // Still true in the trash, where shares can be revoked but not granted.
  (void)inTrash;
  // Owners and admins manage shares, but only while they can still read the document.
  f.canManageShares = (a.owner || a.canAdmin) && a.canRead;
  return f;
}

// normal and restricted are open to anyone. director_private needs an admin or a document that is
// already private, so others can keep that level but not newly set it. Any other level is refused.
bool confidentialityAllowed(const std::string& level, bool admin, bool alreadyPrivate) {
  if (level == "normal" || level == "restricted") return true;
  return level == "director_private" && (admin || alreadyPrivate);
}

}  // namespace tesela::modules::documents
