// Documents' pure rules: which files pass the extension and leading-byte checks, how a file name is
// made safe for a header, and who may edit and share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/documents/rules.h"

namespace tesela::modules::documents {
namespace {

// Every name here has an allowed extension, so only the leading-byte check decides. Rows cover a
// head of another kind under a right extension, a head too short to decide, and text types holding
// a NUL byte or a binary signature.
TEST(DocumentsFiles, LeadingBytesMustMatchTheExtension) {
  struct Row {
    const char* name;
    std::string head;
    bool accepted;
  };
  const std::string zip("PK\x03\x04", 4);
  // Heads that contain NUL bytes are built with an explicit length, because a plain literal would
  // end at the first NUL.
  const std::vector<Row> rows = {
      {"contrato.pdf", "%PDF-1.7\n", true},
      {"contrato.PDF", "%PDF-1.4", true},
      {"contrato.pdf", "MZ\x90", false},  // a program renamed
      {"foto.png", "\x89PNG\r\n\x1a\n....", true},
      {"foto.png", "\xff\xd8\xff\xe0", false},
      {"foto.jpeg", "\xff\xd8\xff\xe0", true},
      {"foto.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {"foto.webp", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false},
      {"foto.webp", "RIFF\x10", false},  // too short to say, and never read past its end
      {"informe.docx", zip + "...", true},
      {"informe.docx", "%PDF-", false},
      {"datos.csv", "a,b\n1,2\n", true},
      {"datos.csv", std::string("a\0b", 3), false},
      {"notas.txt", "MZ is not text", false},
      {"notas.txt", "\x7f" "ELF\x02", false},
      {"audio.mp3", "ID3\x04", true},
      {"audio.m4a", std::string("\0\0\0\x20" "ftypM4A ", 12), true},
      {"video.mp4", "RIFF....", false},
      {"voz.ogg", "OggS\0", true},
  };
  for (const auto& r : rows) {
    const auto ext = extensionOf(r.name);
    EXPECT_TRUE(extensionAllowed(ext)) << r.name;
    EXPECT_EQ(leadingBytesMatch(ext, r.head), r.accepted) << r.name;
  }
  // Refused are unlisted kinds, a name without extension, a trailing dot, and a name whose last
  // part is not allowed even though an earlier part is.
  for (const char* refused : {"programa.exe", "sin-extension", "archivo.", "pagina.html", "grafico.svg", "x.pdf.js"})
    EXPECT_FALSE(extensionAllowed(extensionOf(refused))) << refused;
}

TEST(DocumentsFiles, OnlyFourTypesAreViewable) {
  // `viewable` judges the MIME type that `mimeFor` gives, not the extension, and refuses text/html
  // directly.
  for (const char* ext : {"pdf", "png", "jpg", "jpeg", "webp"}) EXPECT_TRUE(viewable(mimeFor(ext))) << ext;
  for (const char* ext : {"docx", "txt", "csv", "mp4", "mp3"}) EXPECT_FALSE(viewable(mimeFor(ext))) << ext;
  EXPECT_FALSE(viewable("text/html"));
}

TEST(DocumentsFiles, DispositionCarriesNoHeaderBreakOrPath) {
  // The quoted filename replaces non-ASCII characters with _, while filename* carries the UTF-8
  // bytes percent-encoded. Quotes, CR, LF and ; are removed, and the colon, space and = are
  // percent-encoded in filename*.
  EXPECT_EQ(contentDisposition("attachment", "Menú firmado.pdf"),
            "attachment; filename=\"Men_ firmado.pdf\"; filename*=UTF-8''Men%C3%BA%20firmado.pdf");
  EXPECT_EQ(contentDisposition("inline", "a\"b\r\nSet-Cookie: x=1;.pdf"),
            "inline; filename=\"abSet-Cookie: x=1.pdf\"; filename*=UTF-8''abSet-Cookie%3A%20x%3D1.pdf");
  // Slashes, backslashes and .. sequences are removed, while a single dot survives. A name left
  // empty becomes archivo.
  EXPECT_EQ(safeFileName("../../etc/passwd"), "etcpasswd");
  EXPECT_EQ(safeFileName("..\\..\\boot.ini"), "boot.ini");
  EXPECT_EQ(safeFileName("\r\n\""), "archivo");
  // Cut at 200 characters, never inside a character.
  std::string longName;
  for (int i = 0; i < 250; ++i) longName += "ñ";
  const auto cut = safeFileName(longName);
  // ñ takes two bytes in UTF-8, so 200 characters come to 400 bytes with no character split.
  EXPECT_EQ(cut.size(), 400u);
  // An unknown disposition type falls back to attachment.
  EXPECT_EQ(contentDisposition("otro", "a.pdf").rfind("attachment;", 0), 0u);
}

TEST(DocumentsAccess, EditingAndSharing) {
  struct Row {
    Access access;
    bool isTemplate;
    DocumentFlags expected;
  };
  // Owners and holders of canAdmin manage shares without editing, and canUpdate or an update share
  // grants editing only. For a template, canUpdate no longer edits, while canAdmin edits but does
  // not manage shares.
  const std::vector<Row> rows = {
      {{.canRead = true}, false, {false, false}},
      {{.owner = true, .canRead = true}, false, {false, true}},
      {{.canRead = true, .canUpdate = true}, false, {true, false}},
      {{.canRead = true, .share = "update"}, false, {true, false}},
      {{.canRead = true, .share = "read"}, false, {false, false}},
      {{.canRead = true, .canAdmin = true}, false, {false, true}},
      {{.canRead = true, .canUpdate = true}, true, {false, false}},
      {{.canRead = true, .canAdmin = true}, true, {true, false}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto f = flagsFor(rows[i].access, rows[i].isTemplate, false);
    EXPECT_EQ(f.canEdit, rows[i].expected.canEdit) << i;
    EXPECT_EQ(f.canManageShares, rows[i].expected.canManageShares) << i;
  }
  // restricted is open to anyone, director_private needs either flag, and an unknown level is
  // refused even with both.
  EXPECT_TRUE(confidentialityAllowed("restricted", false, false));
  EXPECT_FALSE(confidentialityAllowed("director_private", false, false));
  EXPECT_TRUE(confidentialityAllowed("director_private", true, false));
  EXPECT_TRUE(confidentialityAllowed("director_private", false, true));
  EXPECT_FALSE(confidentialityAllowed("secreto", true, true));
}

}  // namespace
}  // namespace tesela::modules::documents
