/*
 * Builds small but structurally complete PDF, PNG and DOCX files as byte strings, so the demo
 * library has real content to serve and check. Each builder lays out its container by hand: the
 * PDF records each object's byte offset for its cross-reference table, the PNG wraps raw pixel
 * rows in an uncompressed zlib stream inside checksummed chunks, and the DOCX packs three XML
 * parts into a ZIP archive with no compression. PNG and ZIP share the one crc32 helper, and the
 * be32/le16/le32 writers supply the byte orders each format requires.
 */
#include "modules/documents/seed_files.h"

#include <array>
#include <cstdint>

namespace tesela::modules::documents::demo {
namespace {

// Standard CRC-32 with the reflected polynomial PNG and ZIP both use. The 256-entry table is built
// once, on first call. Inverting before and after the loop is part of the algorithm, so an empty
// string gives 0.
uint32_t crc32(const std::string& data, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (unsigned char b : data) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG lengths, CRCs and the Adler-32 trailer require: 0x0102
// becomes 00 00 01 02.
void be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
}
// Least significant byte first, as ZIP and deflate headers require: 0x0800 becomes 00 08.
void le16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void le32(std::string& out, uint32_t v) {
  // The low half goes first, which makes the whole value little-endian.
  le16(out, v & 0xffff);
  le16(out, v >> 16);
}

// Makes a UTF-8 line fit a PDF literal string drawn in Helvetica. Parentheses and backslashes get
// a backslash so they cannot end the string early.
std::string escapePdf(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    // Helvetica's standard encoding lacks UTF-8: accents are dropped to their base letter.
    if (c >= 0x80) {
      // Each accented letter arrives as a 0xc3 lead byte plus one continuation byte. The lead is
      // skipped, and the continuation byte is replaced by the letter at the same position in `to`.
      if (c == 0xc3) continue;
      static const std::string from = "\xa1\xa9\xad\xb3\xba\xb1\x81\x89\x8d\x93\x9a\x91";
      static const std::string to = "aeiounAEIOUN";
      const auto at = from.find(static_cast<char>(c));
      if (at != std::string::npos) out += to[at];
      // Any other byte of 0x80 or above is dropped, so unsupported characters vanish rather than
      // print as garbage.
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::string pdf(const std::string& line) {
  // A single text object: font F1 at 18 points, placed 72 units from the left and 720 up on a
  // 612×792 page.
  const std::string content = "BT /F1 18 Tf 72 720 Td (" + escapePdf(line) + ") Tj ET\n";
  // Objects are numbered by their position here (1–5), and the "N 0 R" references inside them
  // depend on that order.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is written, since the xref table must point at where
    // "N 0 obj" starts.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // The count includes entry 0, the mandatory free entry, so five objects give a section of 6
  // entries.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[24];
    // Each entry is exactly 20 bytes (a 10-digit offset, generation, flag and two-byte line end),
    // which 24 leaves room for.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string png(int width, int height, unsigned rgb, unsigned band) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    // Rows strictly between a third and two thirds of the height take the band colour. For height
    // 40 that is rows 14–25.
    const unsigned c = (y > height / 3 && y < 2 * height / 3) ? band : rgb;
    for (int x = 0; x < width; ++x) {
      raw += static_cast<char>((c >> 16) & 0xff);
      raw += static_cast<char>((c >> 8) & 0xff);
      raw += static_cast<char>(c & 0xff);
    }
  }
  // zlib stream of stored deflate blocks (no compression needed for a few kilobytes).
  std::string z = "\x78\x01";
  // Stored deflate blocks hold at most 65535 bytes. A 64×40 image has 40×193 = 7720 raw bytes, so
  // it needs one block.
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    // Only the block that reaches the end of the data gets the final-block flag.
    z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
    le16(z, static_cast<uint32_t>(n));
    // LEN is followed by its one's complement, which decoders check against it.
    le16(z, static_cast<uint32_t>(~n & 0xffff));
    z += raw.substr(at, n);
  }
  // Adler-32 of the uncompressed rows, appended big-endian to end the zlib stream.
  uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) {
    a = (a + ch) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, (b << 16) | a);
  auto chunk = [](std::string& out, const std::string& type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    out += type + data;
    // A chunk's CRC covers its type and data but not its length.
    be32(out, crc32(type + data));
  };
  std::string ihdr;
  be32(ihdr, static_cast<uint32_t>(width));
  be32(ihdr, static_cast<uint32_t>(height));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

// Makes a minimal word-processing package: a content-types part, a root relationship pointing at
// word/document.xml, and the document with one paragraph per string, inserted as given.
std::string docx(const std::vector<std::string>& paragraphs) {
  std::string body;
  for (const auto& p : paragraphs) body += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
       "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body +
           "</w:body></w:document>"}};
  std::string out, central;
  for (const auto& [name, data] : entries) {
    // The local header's offset is captured before writing it, because the central directory entry
    // must point back to it.
    const uint32_t offset = static_cast<uint32_t>(out.size()), crc = crc32(data);
    const auto size = static_cast<uint32_t>(data.size());
    // The local and central headers share most fields, so one lambda writes both. The central one
    // adds a version-made-by field and, after the name length fields, comment, disk, attribute and
    // offset fields.
    auto header = [&](std::string& h, bool isCentral) {
      le32(h, isCentral ? 0x02014b50 : 0x04034b50);
      if (isCentral) le16(h, 20);
      le16(h, 20);
      le16(h, 0x0800);  // UTF-8 names
      le16(h, 0);       // stored
      le16(h, 0);
      le16(h, 0x21);
      le32(h, crc);
      // Compressed and uncompressed sizes are equal because entries are stored.
      le32(h, size);
      le32(h, size);
      le16(h, static_cast<uint32_t>(name.size()));
      le16(h, 0);
      if (isCentral) {
        le16(h, 0);
        le16(h, 0);
        le16(h, 0);
        le32(h, 0);
        le32(h, offset);
      }
      h += name;
    };
    header(out, false);
    out += data;
    // The central directory is built on the side and appended only after all entries, since it
    // must follow the file data.
    header(central, true);
  }
  const auto centralAt = static_cast<uint32_t>(out.size());
  out += central;
  // End-of-central-directory record: the entry count appears twice (this disk and total), then the
  // directory's size and start offset, then an empty comment.
  le32(out, 0x06054b50);
  le16(out, 0);
  le16(out, 0);
  le16(out, static_cast<uint32_t>(entries.size()));
  le16(out, static_cast<uint32_t>(entries.size()));
  le32(out, static_cast<uint32_t>(central.size()));
  le32(out, centralAt);
  le16(out, 0);
  return out;
}

}  // namespace tesela::modules::documents::demo
