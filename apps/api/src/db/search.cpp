/*
 * Folds text to lower case without accents and builds "contains" search conditions for either
 * database engine. fold walks the input one UTF-8 sequence at a time with next, looks each code
 * point up in the sorted kRules table, and writes either the rule's replacement or the original
 * bytes; it then lowercases ASCII letters. contains turns a needle into SQL plus bound values. On
 * PostgreSQL it escapes LIKE wildcards and leaves the folding to the database's tesela_fold. On
 * SQLite it folds the needle here and chooses a substring scan or an FTS5 phrase match by the
 * needle's length in code points.
 */
#include "db/search.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "db/database.h"

namespace tesela::db::search {
namespace {

// One replacement: the code point to match and the UTF-8 text written in its place; an empty to
// drops the character, as the combining-mark rules do.
struct Rule {
  uint32_t code;
  const char* to;
};

// From PostgreSQL's unaccent.rules, for U+00A0–U+036F and U+2010–U+2044.
constexpr Rule kRules[] = {
    {0x00A1, "!"}, {0x00A9, "(C)"}, {0x00AB, "<<"}, {0x00AD, "-"}, {0x00AE, "(R)"}, {0x00B1, "+/-"},
    {0x00BB, ">>"}, {0x00BC, " 1/4"}, {0x00BD, " 1/2"}, {0x00BE, " 3/4"}, {0x00BF, "?"}, {0x00C0, "A"},
    {0x00C1, "A"}, {0x00C2, "A"}, {0x00C3, "A"}, {0x00C4, "A"}, {0x00C5, "A"}, {0x00C6, "AE"}, {0x00C7, "C"},
    {0x00C8, "E"}, {0x00C9, "E"}, {0x00CA, "E"}, {0x00CB, "E"}, {0x00CC, "I"}, {0x00CD, "I"}, {0x00CE, "I"},
    {0x00CF, "I"}, {0x00D0, "D"}, {0x00D1, "N"}, {0x00D2, "O"}, {0x00D3, "O"}, {0x00D4, "O"}, {0x00D5, "O"},
    {0x00D6, "O"}, {0x00D7, "*"}, {0x00D8, "O"}, {0x00D9, "U"}, {0x00DA, "U"}, {0x00DB, "U"}, {0x00DC, "U"},
    {0x00DD, "Y"}, {0x00DE, "TH"}, {0x00DF, "ss"}, {0x00E0, "a"}, {0x00E1, "a"}, {0x00E2, "a"}, {0x00E3, "a"},
    {0x00E4, "a"}, {0x00E5, "a"}, {0x00E6, "ae"}, {0x00E7, "c"}, {0x00E8, "e"}, {0x00E9, "e"}, {0x00EA, "e"},
    {0x00EB, "e"}, {0x00EC, "i"}, {0x00ED, "i"}, {0x00EE, "i"}, {0x00EF, "i"}, {0x00F0, "d"}, {0x00F1, "n"},
    {0x00F2, "o"}, {0x00F3, "o"}, {0x00F4, "o"}, {0x00F5, "o"}, {0x00F6, "o"}, {0x00F7, "/"}, {0x00F8, "o"},
    {0x00F9, "u"}, {0x00FA, "u"}, {0x00FB, "u"}, {0x00FC, "u"}, {0x00FD, "y"}, {0x00FE, "th"}, {0x00FF, "y"},
    {0x0100, "A"}, {0x0101, "a"}, {0x0102, "A"}, {0x0103, "a"}, {0x0104, "A"}, {0x0105, "a"}, {0x0106, "C"},
    {0x0107, "c"}, {0x0108, "C"}, {0x0109, "c"}, {0x010A, "C"}, {0x010B, "c"}, {0x010C, "C"}, {0x010D, "c"},
    {0x010E, "D"}, {0x010F, "d"}, {0x0110, "D"}, {0x0111, "d"}, {0x0112, "E"}, {0x0113, "e"}, {0x0114, "E"},
    {0x0115, "e"}, {0x0116, "E"}, {0x0117, "e"}, {0x0118, "E"}, {0x0119, "e"}, {0x011A, "E"}, {0x011B, "e"},
    {0x011C, "G"}, {0x011D, "g"}, {0x011E, "G"}, {0x011F, "g"}, {0x0120, "G"}, {0x0121, "g"}, {0x0122, "G"},
    {0x0123, "g"}, {0x0124, "H"}, {0x0125, "h"}, {0x0126, "H"}, {0x0127, "h"}, {0x0128, "I"}, {0x0129, "i"},
    {0x012A, "I"}, {0x012B, "i"}, {0x012C, "I"}, {0x012D, "i"}, {0x012E, "I"}, {0x012F, "i"}, {0x0130, "I"},
    {0x0131, "i"}, {0x0132, "IJ"}, {0x0133, "ij"}, {0x0134, "J"}, {0x0135, "j"}, {0x0136, "K"}, {0x0137, "k"},
    {0x0138, "q"}, {0x0139, "L"}, {0x013A, "l"}, {0x013B, "L"}, {0x013C, "l"}, {0x013D, "L"}, {0x013E, "l"},
    {0x013F, "L"}, {0x0140, "l"}, {0x0141, "L"}, {0x0142, "l"}, {0x0143, "N"}, {0x0144, "n"}, {0x0145, "N"},
    {0x0146, "n"}, {0x0147, "N"}, {0x0148, "n"}, {0x0149, "'n"}, {0x014A, "N"}, {0x014B, "n"}, {0x014C, "O"},
    {0x014D, "o"}, {0x014E, "O"}, {0x014F, "o"}, {0x0150, "O"}, {0x0151, "o"}, {0x0152, "OE"}, {0x0153, "oe"},
    {0x0154, "R"}, {0x0155, "r"}, {0x0156, "R"}, {0x0157, "r"}, {0x0158, "R"}, {0x0159, "r"}, {0x015A, "S"},
    {0x015B, "s"}, {0x015C, "S"}, {0x015D, "s"}, {0x015E, "S"}, {0x015F, "s"}, {0x0160, "S"}, {0x0161, "s"},
    {0x0162, "T"}, {0x0163, "t"}, {0x0164, "T"}, {0x0165, "t"}, {0x0166, "T"}, {0x0167, "t"}, {0x0168, "U"},
    {0x0169, "u"}, {0x016A, "U"}, {0x016B, "u"}, {0x016C, "U"}, {0x016D, "u"}, {0x016E, "U"}, {0x016F, "u"},
    {0x0170, "U"}, {0x0171, "u"}, {0x0172, "U"}, {0x0173, "u"}, {0x0174, "W"}, {0x0175, "w"}, {0x0176, "Y"},
    {0x0177, "y"}, {0x0178, "Y"}, {0x0179, "Z"}, {0x017A, "z"}, {0x017B, "Z"}, {0x017C, "z"}, {0x017D, "Z"},
    {0x017E, "z"}, {0x017F, "s"}, {0x0180, "b"}, {0x0181, "B"}, {0x0182, "B"}, {0x0183, "b"}, {0x0187, "C"},
    {0x0188, "c"}, {0x0189, "D"}, {0x018A, "D"}, {0x018B, "D"}, {0x018C, "d"}, {0x0190, "E"}, {0x0191, "F"},
    {0x0192, "f"}, {0x0193, "G"}, {0x0195, "hv"}, {0x0196, "I"}, {0x0197, "I"}, {0x0198, "K"}, {0x0199, "k"},
    {0x019A, "l"}, {0x019D, "N"}, {0x019E, "n"}, {0x01A0, "O"}, {0x01A1, "o"}, {0x01A2, "OI"}, {0x01A3, "oi"},
    {0x01A4, "P"}, {0x01A5, "p"}, {0x01AB, "t"}, {0x01AC, "T"}, {0x01AD, "t"}, {0x01AE, "T"}, {0x01AF, "U"},
    {0x01B0, "u"}, {0x01B2, "V"}, {0x01B3, "Y"}, {0x01B4, "y"}, {0x01B5, "Z"}, {0x01B6, "z"}, {0x01C4, "DZ"},
    {0x01C5, "Dz"}, {0x01C6, "dz"}, {0x01C7, "LJ"}, {0x01C8, "Lj"}, {0x01C9, "lj"}, {0x01CA, "NJ"},
    {0x01CB, "Nj"}, {0x01CC, "nj"}, {0x01CD, "A"}, {0x01CE, "a"}, {0x01CF, "I"}, {0x01D0, "i"}, {0x01D1, "O"},
    {0x01D2, "o"}, {0x01D3, "U"}, {0x01D4, "u"}, {0x01D5, "U"}, {0x01D6, "u"}, {0x01D7, "U"}, {0x01D8, "u"},
    {0x01D9, "U"}, {0x01DA, "u"}, {0x01DB, "U"}, {0x01DC, "u"}, {0x01DE, "A"}, {0x01DF, "a"}, {0x01E0, "A"},
    {0x01E1, "a"}, {0x01E4, "G"}, {0x01E5, "g"}, {0x01E6, "G"}, {0x01E7, "g"}, {0x01E8, "K"}, {0x01E9, "k"},
    {0x01EA, "O"}, {0x01EB, "o"}, {0x01EC, "O"}, {0x01ED, "o"}, {0x01F0, "j"}, {0x01F1, "DZ"}, {0x01F2, "Dz"},
    {0x01F3, "dz"}, {0x01F4, "G"}, {0x01F5, "g"}, {0x01F8, "N"}, {0x01F9, "n"}, {0x01FA, "A"}, {0x01FB, "a"},
    {0x0200, "A"}, {0x0201, "a"}, {0x0202, "A"}, {0x0203, "a"}, {0x0204, "E"}, {0x0205, "e"}, {0x0206, "E"},
    {0x0207, "e"}, {0x0208, "I"}, {0x0209, "i"}, {0x020A, "I"}, {0x020B, "i"}, {0x020C, "O"}, {0x020D, "o"},
    {0x020E, "O"}, {0x020F, "o"}, {0x0210, "R"}, {0x0211, "r"}, {0x0212, "R"}, {0x0213, "r"}, {0x0214, "U"},
    {0x0215, "u"}, {0x0216, "U"}, {0x0217, "u"}, {0x0218, "S"}, {0x0219, "s"}, {0x021A, "T"}, {0x021B, "t"},
    {0x021E, "H"}, {0x021F, "h"}, {0x0221, "d"}, {0x0224, "Z"}, {0x0225, "z"}, {0x0226, "A"}, {0x0227, "a"},
    {0x0228, "E"}, {0x0229, "e"}, {0x022A, "O"}, {0x022B, "o"}, {0x022C, "O"}, {0x022D, "o"}, {0x022E, "O"},
    {0x022F, "o"}, {0x0230, "O"}, {0x0231, "o"}, {0x0232, "Y"}, {0x0233, "y"}, {0x0234, "l"}, {0x0235, "n"},
    {0x0236, "t"}, {0x0237, "j"}, {0x0238, "db"}, {0x0239, "qp"}, {0x023A, "A"}, {0x023B, "C"}, {0x023C, "c"},
    {0x023D, "L"}, {0x023E, "T"}, {0x023F, "s"}, {0x0240, "z"}, {0x0243, "B"}, {0x0244, "U"}, {0x0246, "E"},
    {0x0247, "e"}, {0x0248, "J"}, {0x0249, "j"}, {0x024C, "R"}, {0x024D, "r"}, {0x024E, "Y"}, {0x024F, "y"},
    {0x0253, "b"}, {0x0255, "c"}, {0x0256, "d"}, {0x0257, "d"}, {0x025B, "e"}, {0x025F, "j"}, {0x0260, "g"},
    {0x0261, "g"}, {0x0262, "G"}, {0x0266, "h"}, {0x0267, "h"}, {0x0268, "i"}, {0x026A, "I"}, {0x026B, "l"},
    {0x026C, "l"}, {0x026D, "l"}, {0x0271, "m"}, {0x0272, "n"}, {0x0273, "n"}, {0x0274, "N"}, {0x0276, "OE"},
    {0x027C, "r"}, {0x027D, "r"}, {0x027E, "r"}, {0x0280, "R"}, {0x0282, "s"}, {0x0288, "t"}, {0x0289, "u"},
    {0x028B, "v"}, {0x028F, "Y"}, {0x0290, "z"}, {0x0291, "z"}, {0x0299, "B"}, {0x029B, "G"}, {0x029C, "H"},
    {0x029D, "j"}, {0x029F, "L"}, {0x02A0, "q"}, {0x02A3, "dz"}, {0x02A5, "dz"}, {0x02A6, "ts"}, {0x02AA, "ls"},
    {0x02AB, "lz"}, {0x02B9, "'"}, {0x02BA, "\""}, {0x02BB, "'"}, {0x02BC, "'"}, {0x02BD, "'"}, {0x02C2, "<"},
    {0x02C3, ">"}, {0x02C4, "^"}, {0x02C6, "^"}, {0x02C8, "'"}, {0x02CB, "`"}, {0x02D0, ":"}, {0x02D6, "+"},
    {0x02D7, "-"}, {0x02DC, "~"}, {0x0300, ""}, {0x0301, ""}, {0x0302, ""}, {0x0303, ""}, {0x0304, ""},
    {0x0305, ""}, {0x0306, ""}, {0x0307, ""}, {0x0308, ""}, {0x0309, ""}, {0x030A, ""}, {0x030B, ""},
    {0x030C, ""}, {0x030D, ""}, {0x030E, ""}, {0x030F, ""}, {0x0310, ""}, {0x0311, ""}, {0x0312, ""},
    {0x0313, ""}, {0x0314, ""}, {0x0315, ""}, {0x0316, ""}, {0x0317, ""}, {0x0318, ""}, {0x0319, ""},
    {0x031A, ""}, {0x031B, ""}, {0x031C, ""}, {0x031D, ""}, {0x031E, ""}, {0x031F, ""}, {0x0320, ""},
    {0x0321, ""}, {0x0322, ""}, {0x0323, ""}, {0x0324, ""}, {0x0325, ""}, {0x0326, ""}, {0x0327, ""},
    {0x0328, ""}, {0x0329, ""}, {0x032A, ""}, {0x032B, ""}, {0x032C, ""}, {0x032D, ""}, {0x032E, ""},
    {0x032F, ""}, {0x0330, ""}, {0x0331, ""}, {0x0332, ""}, {0x0333, ""}, {0x0334, ""}, {0x0335, ""},
    {0x0336, ""}, {0x0337, ""}, {0x0338, ""}, {0x0339, ""}, {0x033A, ""}, {0x033B, ""}, {0x033C, ""},
    {0x033D, ""}, {0x033E, ""}, {0x033F, ""}, {0x0340, ""}, {0x0341, ""}, {0x0342, ""}, {0x0343, ""},
    {0x0344, ""}, {0x0345, ""}, {0x0346, ""}, {0x0347, ""}, {0x0348, ""}, {0x0349, ""}, {0x034A, ""},
    {0x034B, ""}, {0x034C, ""}, {0x034D, ""}, {0x034E, ""}, {0x034F, ""}, {0x0350, ""}, {0x0351, ""},
    {0x0352, ""}, {0x0353, ""}, {0x0354, ""}, {0x0355, ""}, {0x0356, ""}, {0x0357, ""}, {0x0358, ""},
    {0x0359, ""}, {0x035A, ""}, {0x035B, ""}, {0x035C, ""}, {0x035D, ""}, {0x035E, ""}, {0x035F, ""},
    {0x0360, ""}, {0x0361, ""}, {0x0362, ""}, {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"},
    {0x2014, "-"}, {0x2015, "-"}, {0x2016, "||"}, {0x2018, "'"}, {0x2019, "'"}, {0x201A, ","}, {0x201B, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, ",,"}, {0x201F, "\""}, {0x2024, "."}, {0x2025, ".."},
    {0x2026, "..."}, {0x2032, "'"}, {0x2033, "\""}, {0x2039, "<"}, {0x203A, ">"}, {0x203C, "!!"}, {0x2044, "/"},
};

// Decodes one UTF-8 sequence at text[i]; a malformed byte stands for itself.
uint32_t next(std::string_view text, size_t& i, size_t& length) {
  // Read as unsigned so the comparisons with 0x80 and the shifts below see the byte's real value.
  const auto c = static_cast<unsigned char>(text[i]);
  // Sequence length from the lead byte's high bits: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
  // 11110xxx is 4, and any other lead, a stray continuation byte included, is taken as a single
  // byte.
  length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of text is taken one byte at a time, so nothing past text.size()
  // is ever read.
  if (i + length > text.size()) length = 1;
  // A lone non-ASCII byte returns a value above every rule's code, so lower_bound in fold reaches
  // the end and the byte is copied unchanged.
  if (length == 1) return c < 0x80 ? c : 0xFFFFFFFF;  // never a rule's code point
  // Keeps the lead byte's payload bits (0x7F >> 2 is 0x1F for two-byte leads). Example: "é" is C3
  // A9, so 0xC3 & 0x1F gives 0x03 and the loop gives (0x03 << 6) | (0xA9 & 0x3F) = 0xE9.
  uint32_t code = c & (0x7F >> length);
  // Each continuation byte adds its low six bits below the bits gathered so far.
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return code;
}

}  // namespace

// Uses the input size only as a starting capacity, since rules such as "(C)" or "AE" make the
// output longer and dropped combining marks make it shorter.
std::string fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    // next sets length before the loop's increment uses it, so each sequence is replaced or copied
    // whole.
    const uint32_t code = next(text, i, length);
    // lower_bound needs kRules in ascending code order, which the table keeps; an entry out of
    // order would make lookups near it miss.
    const auto rule = std::lower_bound(std::begin(kRules), std::end(kRules), code,
                                       [](const Rule& r, uint32_t c) { return r.code < c; });
    // Only an exact match is replaced; any character outside the table, such as CJK text or emoji,
    // is copied byte for byte.
    if (rule != std::end(kRules) && rule->code == code) out += rule->to;
    else out.append(text.substr(i, length));
  }
  // Lowercasing runs after substitution, so uppercase replacements end up lower case too: "Æb"
  // becomes "AEb" and then "aeb". Only ASCII A–Z change; bytes of multi-byte sequences are left
  // alone.
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only the term is bound as a value; index.table, index.text and idColumn go into the SQL text as
// given.
Condition contains(const Connection& conn, const Index& index, const std::string& idColumn, std::string_view needle) {
  if (conn.engine() == Engine::Postgres) {
    std::string pattern;
    for (char c : needle) {
      // Escapes the LIKE wildcards and the backslash itself with a backslash, PostgreSQL's default
      // LIKE escape, so "50%" becomes "50\%" and matches a literal percent sign.
      if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
      pattern.push_back(c);
    }
    // Both sides folded by the database, so the index's expression and the term agree.
    return {"tesela_fold(" + index.text + ") LIKE '%' || tesela_fold(?) || '%'", {pattern}};
  }
  // Folded here with the same fold that the tesela_fold function applies to the indexed body on
  // this engine.
  const std::string term = fold(needle);
  size_t letters = 0;
  // Counts code points, not bytes, by skipping continuation bytes (10xxxxxx): "ñu" folds to "nu"
  // and counts 2, and "日本" counts 2 though it is six bytes.
  for (char c : term) letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // A trigram index finds terms of three letters or more; shorter ones read the folded text.
  if (letters < 3) return {idColumn + " IN (SELECT id FROM " + index.table + " WHERE instr(body, ?) > 0)", {term}};
  // Wraps the term as one FTS5 string and doubles any inner double quote, so ab"c is bound as
  // "ab""c" and the needle matches as a phrase.
  std::string phrase = "\"";
  for (char c : term) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  return {idColumn + " IN (SELECT id FROM " + index.table + " WHERE body MATCH ?)", {phrase + "\""}};
}

}  // namespace tesela::db::search
