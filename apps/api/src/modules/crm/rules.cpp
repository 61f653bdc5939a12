/*
 * Turns typed client identities into keys that can be compared by equality, and into forms that
 * are safe to show. E-mails are trimmed and lower-cased, phones become E.164 with Mexican
 * defaults, RFCs are upper-cased without separators, and names are folded to lower-case ASCII with
 * single spaces. normalizeChannel sends a channel value to the matching rule, so a channel and a
 * person's main field end up in the same form. The masking, web-address, LIKE-pattern and tag
 * helpers shape what is stored or shown. Match values rank how a candidate was found. parseInstant
 * turns an ISO 8601 instant with a zone into milliseconds, and entryEditable decides from flags
 * alone.
 */
#include "modules/crm/rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/text.h"

namespace tesela::modules::crm {
namespace {

// Both helpers cast to unsigned char first because std::tolower and std::toupper are undefined for
// negative values, and a plain char holds negative values for UTF-8 bytes of 0x80 and above.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The base letter of a two-byte UTF-8 Latin letter (after 0xC3), lower case; 0 when it is none.
char latinBase(unsigned char second) {
  static const char* table =
      // À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
      "aaaaaaaceeeeiiiidnooooo\0ouuuuyts"
      // à á â ã ä å æ ç è é ê ë ì í î ï ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
      "aaaaaaaceeeeiiiidnooooo\0ouuuuyty";
  // Only a continuation byte from 0x80 to 0xBF is looked up; its offset from 0x80 indexes the
  // 64-entry table, and a '\0' entry gives 0 so that foldName keeps both original bytes.
  if (second < 0x80 || second > 0xBF) return 0;
  return table[second - 0x80];
}

}  // namespace

std::optional<std::string> normalizeEmail(std::string_view email) {
  std::string s = trim(email);
  // A blank input gives no value rather than an empty string, so the caller has nothing to store
  // for it.
  if (s.empty()) return std::nullopt;
  std::transform(s.begin(), s.end(), s.begin(), lower);
  return s;
}

std::string digitsOf(std::string_view text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// Trace "0052 1 55 1234 5678": it passes the character check and gives 15 digits starting with
// "00". The "00" is dropped, leaving 13 digits "5215512345678", and the leading "521" becomes
// "52". The result is "+525512345678".
std::optional<std::string> normalizePhone(std::string_view phone) {
  const std::string t = trim(phone);
  // Any character other than digits, '+', space, dash, parentheses or dot rejects the whole input,
  // so digitsOf never silently drops letters.
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == ' ' || c == '-' || c == '(' || c == ')' ||
          c == '.'))
      return std::nullopt;
  std::string d = digitsOf(t);
  // A leading '+' in the text or a leading "00" in the digits marks an international number; empty
  // input has neither and ends as no value.
  const bool international = (!t.empty() && t[0] == '+') || d.rfind("00", 0) == 0;
  // Ten digits with no international mark are taken as Mexican: "55 1234 5678" becomes
  // "+525512345678".
  if (!international && d.size() == 10) return "+52" + d;
  // The "00" is dropped only when the text did not start with '+', so "+0052…" keeps its zeros and
  // is refused below for starting with 0.
  if (!t.empty() && t[0] != '+' && d.rfind("00", 0) == 0) d = d.substr(2);
  // Bare digits of any length other than ten, such as nine or eleven, are not accepted.
  if (!international) return std::nullopt;
  // The mobile "1" Mexico dropped in 2019 still shows up in address books.
  if (d.size() == 13 && d.rfind("521", 0) == 0) d = "52" + d.substr(3);
  // More than 15 digits exceeds E.164, fewer than 8 is treated as too short, and a leading 0
  // cannot start a country code.
  if (d.size() < 8 || d.size() > 15 || d[0] == '0') return std::nullopt;
  return "+" + d;
}

// Separators are skipped and every other byte goes through upper, so "ghp-980312 ab1" becomes
// "GHP980312AB1". The result is no value when only separators were given.
std::optional<std::string> normalizeRfc(std::string_view rfc) {
  std::string out;
  for (size_t i = 0; i < rfc.size(); ++i) {
    const char c = rfc[i];
    if (c == ' ' || c == '-' || c == '.' || c == '\t') continue;
    // ñ → Ñ: the one non-ASCII letter an RFC may carry.
    if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < rfc.size() && static_cast<unsigned char>(rfc[i + 1]) == 0xB1) {
      out += "\xC3\x91";
      ++i;
      continue;
    }
    out += upper(c);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Whitespace only sets a flag. One space is written before the next kept character, and only when
// the output is not empty. This collapses runs and drops leading and trailing whitespace without a
// separate trim.
std::string foldName(std::string_view name) {
  std::string out;
  bool space = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    char letter = 0;
    std::string keep;
    // A 0xC3 lead byte consumes the byte after it: a mapped letter becomes its base letter,
    // otherwise both bytes are kept unchanged. A 0xC3 as the last byte falls to the final branch
    // and is kept alone.
    if (c == 0xC3 && i + 1 < name.size()) {
      letter = latinBase(static_cast<unsigned char>(name[i + 1]));
      if (!letter) keep = std::string(name.substr(i, 2));
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = true;
      continue;
    } else if (c < 0x80) {
      letter = lower(static_cast<char>(c));
    } else {
      // Bytes of other multi-byte characters are copied one at a time, so those letters are
      // neither folded nor lower-cased.
      keep = std::string(1, static_cast<char>(c));
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    if (letter) out += letter;
    else out += keep;
  }
  return out;
}

// A blank e-mail becomes "", and a phone or WhatsApp value that normalizePhone rejects falls back
// to its bare digits. Every other type is folded like a name.
std::string normalizeChannel(const std::string& type, std::string_view value) {
  if (type == "email") return normalizeEmail(value).value_or("");
  if (type == "phone" || type == "whatsapp") {
    if (auto p = normalizePhone(value)) return *p;
    return digitsOf(value);
  }
  return foldName(value);
}

std::string maskEmail(std::string_view email) {
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0) return "***";
  const std::string_view domain = email.substr(at + 1);
  const auto dot = domain.rfind('.');
  std::string out = std::string(1, email[0]) + "***@";
  if (domain.empty()) return out + "***";
  out += domain[0];
  out += "***";
  if (dot != std::string_view::npos && dot > 0) out += domain.substr(dot);
  return out;
}

// Only a "+52" number of exactly 12 digits (country code plus ten) gets the Mexican layout. Other
// numbers show their last four digits, and fewer than four digits hide everything.
std::string maskPhone(std::string_view e164) {
  const std::string d = digitsOf(e164);
  if (d.size() < 4) return "***";
  const std::string last = d.substr(d.size() - 4);
  if (e164.rfind("+52", 0) == 0 && d.size() == 12) return "+52 ** **** " + last;
  return "*** " + last;
}

bool isWebAddress(std::string_view url) {
  std::string lowerUrl(url);
  std::transform(lowerUrl.begin(), lowerUrl.end(), lowerUrl.begin(), lower);
  size_t start = 0;
  if (lowerUrl.rfind("https://", 0) == 0) start = 8;
  else if (lowerUrl.rfind("http://", 0) == 0) start = 7;
  else return false;
  // Whitespace or a control character anywhere rejects the address.
  for (char c : url)
    if (std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20) return false;
  // The host runs from after the scheme to the first '/', '?' or '#', or to the end.
  const auto end = lowerUrl.find_first_of("/?#", start);
  const std::string host = lowerUrl.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return !host.empty() && host[0] != '.' && host[0] != ':' && host.find('@') == std::string::npos;
}

// Example: "50%_a\b" becomes "%50\%\_a\\b%", which fits the ESCAPE '\' clauses in the store's LIKE
// queries.
std::string containsPattern(std::string_view needle) {
  std::string p = "%";
  for (char c : needle) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + "%";
}

std::vector<std::string> cleanTags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  for (const auto& t : tags) {
    auto v = trim(t);
    // Tags are compared after trimming, exactly and case-sensitively, so "Boda" and "boda" are
    // both kept.
    if (!v.empty() && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  }
  return out;
}

// Match::None has no case of its own and falls to the default, so it reads as "name".
const char* reasonOf(Match m) {
  switch (m) {
    case Match::Email: return "email";
    case Match::Phone: return "phone";
    case Match::Rfc: return "rfc";
    default: return "name";
  }
}

bool isStrong(Match m) { return m == Match::Email || m == Match::Phone || m == Match::Rfc; }

// Uses the enum order None < Name < Phone < Email < Rfc, so an e-mail match beats a phone match.
// On a tie the first argument is returned.
Match stronger(Match a, Match b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

std::string personName(std::string_view first, const std::optional<std::string>& last) {
  std::string n = trim(first);
  // The last name is appended with one space only when present and not blank, so ("Ana", nullopt)
  // gives "Ana".
  if (last && !isBlank(*last)) n += " " + trim(*last);
  return n;
}

}  // namespace tesela::modules::crm

#include "core/timezone.h"

namespace tesela::modules::crm {

// Fields sit at fixed offsets, so "YYYY-MM-DDTHH:MM" plus "Z" (17 characters) is the shortest
// accepted form. Seconds and a fraction are optional, but a zone is required.
std::optional<int64_t> parseInstant(std::string_view t) {
  // num returns -1 when a field runs past the end or holds a non-digit, and every caller treats
  // that as failure.
  auto num = [&](size_t at, size_t len) -> int {
    if (at + len > t.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  if (t.size() < 17 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':') return std::nullopt;
  const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2);
  // Upper bounds for month and day are not checked here; tz::parseDate rejects them when it reads
  // the rebuilt date string.
  if (y < 0 || mo < 1 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59) return std::nullopt;
  char date[24];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, mo, d);
  const auto day = tz::parseDate(date);
  if (!day) return std::nullopt;
  size_t at = 16;
  int sec = 0, ms = 0;
  if (at < t.size() && t[at] == ':') {
    sec = num(at + 1, 2);
    if (sec < 0 || sec > 59) return std::nullopt;
    at += 3;
    if (at < t.size() && t[at] == '.') {
      ++at;
      int digits = 0;
      while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
        // Only the first three fraction digits count and the rest are skipped. Padding then gives
        // milliseconds, so ".5" gives 500 and ".1234" gives 123.
        if (digits < 3) ms = ms * 10 + (t[at] - '0');
        ++digits, ++at;
      }
      if (digits == 0) return std::nullopt;
      for (; digits < 3; ++digits) ms *= 10;
    }
  }
  int64_t offset = 0;
  // 'Z' must be the last character, and "±HH:MM" must be exactly the last six with hours up to 14.
  // Anything else after the time is refused.
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z') && at + 1 == t.size()) {
  } else if (at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && t[at + 3] == ':') {
    const int oh = num(at + 1, 2), om = num(at + 4, 2);
    if (oh < 0 || oh > 14 || om < 0 || om > 59) return std::nullopt;
    offset = (t[at] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  // The day value is scaled by 86400 seconds, and the offset is subtracted to reach UTC.
  // "T05:30:00-06:00" has an offset of -21600 s, so it lands at 11:30.
  const int64_t seconds = *day * 86400 + h * 3600 + mi * 60 + sec - offset;
  return seconds * 1000 + ms;
}

}  // namespace tesela::modules::crm

namespace tesela::modules::crm {

bool entryEditable(std::string_view kind, bool own, bool canCreate, bool canAdmin, bool relationReadOnly) {
  if (kind == "system" || relationReadOnly) return false;
  return (own && canCreate) || canAdmin;
}

}  // namespace tesela::modules::crm
