/*
 * Writes a quote's printable preview as a hand-built PDF. Text is converted to WinAnsi bytes and
 * escaped for PDF strings. Long text is wrapped by character count. Pages keeps a content stream
 * per page and a falling y position, and opens a new page near the bottom. document() then writes
 * the catalogue, the page tree, the two Helvetica fonts, each page with its content, the
 * cross-reference table and the trailer. preview draws the header, the item table, the totals, and
 * the scope and terms, using money, trimZeros and longDate to turn stored decimal and date text
 * into what is printed.
 */
#include "modules/quotes/pdf.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/quotes/rules.h"

namespace tesela::modules::quotes::pdf {
namespace {

// Built-in Helvetica with WinAnsi covers Spanish; anything else prints as "?".
std::string winAnsi(const std::string& utf8) {
  std::string out;
  // The lead byte gives the sequence length and its payload bits; each continuation byte then adds
  // six more bits.
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t len = 1;
    if (c >= 0xF0) cp = c & 0x07, len = 4;
    else if (c >= 0xE0) cp = c & 0x0F, len = 3;
    else if (c >= 0xC0) cp = c & 0x1F, len = 2;
    // The bound stops a sequence cut short at the end of the text from reading past it. For "ñ",
    // bytes C3 B1 give (0x03 << 6) | 0x31 = 0xF1, which is printed as that one byte.
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (cp == 0x2014) out += '\x97';
    else if (cp == 0x2013) out += '\x96';
    else if (cp == 0x20AC) out += '\x80';
    else if (cp == 0x2022 || cp == 0xB7) out += '\xB7';
    else if (cp >= 0x20 && cp <= 0xFF && !(cp >= 0x7F && cp < 0xA0)) out += static_cast<char>(cp);
    else if (cp == '\n' || cp == '\t') out += ' ';
    else out += '?';
  }
  return out;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : winAnsi(text)) {
    // Parentheses and backslash delimit PDF literal strings; escaping after the WinAnsi conversion
    // keeps their bytes unchanged.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Cut into lines of at most `width` characters at spaces.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> out;
  std::string line, word;
  auto flush = [&] {
    if (!line.empty()) out.push_back(line);
    line.clear();
  };
  // The loop runs one step past the end so the last word is placed like any other.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ' || text[i] == '\n') {
      // The +1 counts the joining space. At width 10, "hello" plus "world" needs 11, so "world"
      // starts a new line. A word longer than the width is not cut: it gets a line of its own.
      if (line.size() + word.size() + 1 > width) flush();
      if (!word.empty()) line += (line.empty() ? "" : " ") + word;
      word.clear();
      // A newline ends the line even when more would fit; empty text gives no lines at all.
      if (i < text.size() && text[i] == '\n') flush();
    } else {
      word += text[i];
    }
  }
  flush();
  return out;
}

// y_ is the baseline in points from the bottom of a 792-point page; it starts at 750 and falls,
// and anything below 60 goes on a new page.
class Pages {
 public:
  void text(double x, const std::string& s, double size = 9, bool bold = false) {
    if (y_ < 60) newPage();
    char head[96];
    // F1 and F2 are the regular and bold fonts that document() binds to objects 3 and 4.
    std::snprintf(head, sizeof head, "BT /%s %.1f Tf %.1f %.1f Td (", bold ? "F2" : "F1", size, x, y_);
    current() += head + escaped(s) + ") Tj ET\n";
  }
  void down(double by) {
    y_ -= by;
    if (y_ < 60) newPage();
  }
  // Drawn from x 50 to 562, eight points above the current y, so it sits just under the row drawn
  // before the last down().
  void rule() { current() += "0.6 w 50 " + std::to_string(static_cast<int>(y_ + 8)) + " m 562 " + std::to_string(static_cast<int>(y_ + 8)) + " l S\n"; }
  std::string document() const;

 private:
  std::string& current() {
    // The first page is made on first use, so a Pages with nothing drawn has no page strings.
    if (pages_.empty()) pages_.emplace_back();
    return pages_.back();
  }
  void newPage() {
    pages_.emplace_back();
    y_ = 750;
  }
  std::vector<std::string> pages_;
  double y_ = 750;
};

std::string Pages::document() const {
  std::vector<std::string> objects;
  // At least one page is always written, so an empty document is still a valid one-page PDF.
  const size_t n = pages_.empty() ? 1 : pages_.size();
  // 1 catalogue, 2 page tree, 3–4 fonts, then each page and its content.
  std::string kids;
  // Page i is object 5 + 2i and its content is 6 + 2i: two pages give kids "5 0 R 7 0 R" with
  // contents 6 and 8.
  for (size_t i = 0; i < n; ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < n; ++i) {
    const std::string content = pages_.empty() ? std::string() : pages_[i];
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> "
                      "/Contents " + std::to_string(6 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Each object's byte offset is recorded before it is written, for the xref table.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char row[24];
    // Each xref row is a ten-digit offset, a five-digit generation and "n", padded to the fixed
    // row width.
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", o);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

std::string money(const std::string& decimal) {
  const bool negative = !decimal.empty() && decimal[0] == '-';
  const std::string body = negative ? decimal.substr(1) : decimal;
  const auto point = body.find('.');
  std::string whole = body.substr(0, point), fraction = point == std::string::npos ? "" : body.substr(point + 1);
  // find_first_not_of gives npos when every digit is zero; the minimum with size - 1 keeps one
  // digit, so "000" becomes "0".
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  fraction = (fraction + "00").substr(0, 2);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes before every digit whose count of remaining digits is a multiple of three:
    // "1234567" gives "1,234,567", and "-1234.5" ends as "-1,234.50".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + "." + fraction;
}

// Text without a point is returned unchanged; "0.0000" ends as "0".
std::string trimZeros(const std::string& decimal) {
  if (decimal.find('.') == std::string::npos) return decimal;
  auto out = decimal;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string longDate(const std::string& iso) {
  static const char* months[] = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
  if (iso.size() != 10) return iso;
  // Any text that is not ten characters, or whose month is outside 1–12, is printed as it is. The
  // day goes through stoi, so "05" prints as "5".
  const int month = std::stoi(iso.substr(5, 2));
  if (month < 1 || month > 12) return iso;
  return std::to_string(std::stoi(iso.substr(8, 2))) + " " + months[month - 1] + " " + iso.substr(0, 4);
}

std::string preview(const Preview& p) {
  const auto& q = *p.quote;
  const auto& v = q.current;
  Pages doc;
  doc.text(50, p.issuer ? p.issuer->legalName : p.companyName, 14, true);
  doc.down(18);
  if (!p.issuer) {
    doc.text(50, "Sin entidad emisora", 9);
    doc.down(14);
  } else if (p.issuer->status == "pending_confirmation") {
    doc.text(50, "DATOS FISCALES POR CONFIRMAR", 11, true);
    doc.down(16);
  }
  doc.text(50, "Cotización " + q.number + " · v" + std::to_string(v.versionNo), 12, true);
  // No down() comes before this, so the status shares the title's baseline, at the right.
  doc.text(400, "Vista previa · " + std::string(statusLabel(q.status)), 9);
  doc.down(16);
  doc.text(50, "Cliente: " + p.clientName, 10);
  doc.down(14);
  doc.text(50, "Vigencia: " + longDate(v.validUntil) + " · Moneda: " + v.currency, 10);
  doc.down(24);
  doc.text(50, "Concepto", 9, true);
  doc.text(300, "Cant.", 9, true);
  doc.text(350, "Precio u.", 9, true);
  doc.text(430, "% Desc.", 9, true);
  doc.text(490, "Importe", 9, true);
  doc.down(14);
  doc.rule();
  for (const auto& i : v.items) {
    const auto lines = wrap(i.description, 45);
    // The first wrapped line shares the row with the figures; the rest follow below in the
    // description column.
    doc.text(50, lines.empty() ? std::string() : lines[0]);
    doc.text(300, trimZeros(i.quantity) + " " + i.unit);
    doc.text(350, money(i.unitPrice));
    doc.text(430, trimZeros(i.discountPct));
    doc.text(490, money(i.lineTotal));
    for (size_t k = 1; k < lines.size(); ++k) {
      doc.down(11);
      doc.text(50, lines[k]);
    }
    doc.down(14);
  }
  doc.rule();
  doc.down(6);
  auto total = [&](const std::string& label, const std::string& value, bool bold = false) {
    doc.text(380, label, 10, bold);
    doc.text(490, value, 10, bold);
    doc.down(14);
  };
  total("Subtotal", money(v.subtotal));
  // The discount row is left out when the stored total is exactly the text "0.00".
  if (v.discountTotal != "0.00") total("Descuento", "-" + money(v.discountTotal));
  total("Impuestos", money(v.taxTotal));
  total("Total", money(v.total) + " " + v.currency, true);
  // Only scope and terms are printed, and each only when present; costs and internal notes are
  // never drawn.
  for (const auto& [label, text] : {std::pair{"Alcance", v.scopeText}, std::pair{"Condiciones", v.termsText}}) {
    if (!text) continue;
    doc.down(10);
    doc.text(50, label, 10, true);
    doc.down(14);
    for (const auto& line : wrap(*text, 95)) {
      doc.text(50, line);
      doc.down(12);
    }
  }
  return doc.document();
}

}  // namespace tesela::modules::quotes::pdf
