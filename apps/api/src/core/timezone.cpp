/*
 * Reads a zone's binary TZif file into a sorted list of UTC transition instants, each with the
 * offset that starts there, plus an optional fixed offset from the file's footer rule for instants
 * past the last transition. offsetAt looks an instant up in that list, and toUtc inverts it for
 * wall-clock times. The free functions count calendar days since 1970-01-01, convert them to and
 * from YYYY-MM-DD text, and combine them with the display zone, which is loaded on first use and
 * shared by localDay, localDate and instantOf.
 */
#include "core/timezone.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tesela::tz {
namespace {

// Reads bytes big-endian and throws when the file ends early; a 4-byte value is sign-extended, so
// FF FF FF FF gives -1.
int64_t be(const std::string& s, size_t at, int bytes) {
  if (at + bytes > s.size()) throw std::runtime_error("archivo de zona horaria truncado");
  int64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  if (bytes == 4 && (v & 0x80000000)) v -= int64_t(1) << 32;
  return v;
}

// The standard offset of a POSIX TZ rule without daylight time ("CST6"), else nothing.
std::optional<int32_t> fixedRule(const std::string& rule) {
  // Skips the abbreviation, either bare letters or a quoted <...> form, to reach the offset: in
  // "CST6" i stops at 3, and in "<-03>3" it stops just past the '>'.
  size_t i = 0;
  if (i < rule.size() && rule[i] == '<') {
    i = rule.find('>');
    if (i == std::string::npos) return std::nullopt;
    ++i;
  } else {
    while (i < rule.size() && std::isalpha(static_cast<unsigned char>(rule[i]))) ++i;
  }
  int sign = 1;
  if (i < rule.size() && (rule[i] == '+' || rule[i] == '-')) sign = rule[i++] == '-' ? -1 : 1;
  int h = 0, m = 0, sec = 0, consumed = 0;
  if (std::sscanf(rule.c_str() + i, "%d%n", &h, &consumed) != 1) return std::nullopt;
  i += consumed;
  if (i < rule.size() && rule[i] == ':') {
    std::sscanf(rule.c_str() + i + 1, "%d%n", &m, &consumed);
    i += 1 + consumed;
    if (i < rule.size() && rule[i] == ':') {
      std::sscanf(rule.c_str() + i + 1, "%d%n", &sec, &consumed);
      i += 1 + consumed;
    }
  }
  if (i != rule.size()) return std::nullopt;  // a daylight-time part follows
  return static_cast<int32_t>(-sign * (h * 3600 + m * 60 + sec));  // POSIX counts west as positive
}

}  // namespace

Zone Zone::load(const std::string& name, const std::string& root) {
  std::ifstream in(root + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("no se encontró la zona horaria " + name + " en " + root);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (s.size() < 44 || s.compare(0, 4, "TZif") != 0) throw std::runtime_error("zona horaria no válida: " + name);
  auto counts = [&](size_t at) {
    std::vector<int64_t> c(6);
    for (int i = 0; i < 6; ++i) c[i] = be(s, at + 20 + 4 * i, 4);
    return c;  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  };
  Zone z;
  z.name_ = name;
  auto c = counts(0);
  size_t at = 44;
  int timeSize = 4;
  // From version 2 on, a second header and block with 8-byte times follow the first one. The first
  // block is skipped by adding up its sizes, and only the second block is read.
  if (s[4] >= '2') {
    at += c[3] * 4 + c[3] + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0];
    c = counts(at);
    at += 44;
    timeSize = 8;
  }
  const int64_t timecnt = c[3], typecnt = c[4];
  std::vector<int64_t> times(timecnt);
  for (int64_t i = 0; i < timecnt; ++i) times[i] = be(s, at + i * timeSize, timeSize);
  at += timecnt * timeSize;
  std::vector<int> idx(timecnt);
  for (int64_t i = 0; i < timecnt; ++i) idx[i] = static_cast<unsigned char>(s.at(at + i));
  at += timecnt;
  std::vector<int32_t> typeOffsets(typecnt);
  for (int64_t i = 0; i < typecnt; ++i) typeOffsets[i] = static_cast<int32_t>(be(s, at + i * 6, 4));
  at += typecnt * 6 + c[5] + c[2] * (timeSize + 4) + c[1] + c[0];
  if (typecnt == 0) throw std::runtime_error("zona horaria sin tipos: " + name);
  z.initialOffset_ = typeOffsets[0];
  for (int64_t i = 0; i < timecnt; ++i) {
    z.transitions_.push_back(times[i]);
    z.offsets_.push_back(typeOffsets.at(idx[i]));
  }
  // Only a version 2 or later file has a footer: a POSIX TZ rule between two newlines. It is used
  // only when fixedRule finds no daylight part in it.
  if (timeSize == 8 && at < s.size() && s[at] == '\n') {
    size_t end = s.find('\n', at + 1);
    if (end != std::string::npos) z.fixedAfter_ = fixedRule(s.substr(at + 1, end - at - 1));
  }
  return z;
}

const Zone& Zone::display() {
  // A function-local static is initialised once, even across threads; if load throws, the next
  // call tries again.
  static const Zone zone = load("America/Mexico_City");
  return zone;
}

int64_t Zone::offsetAt(int64_t utc) const {
  // upper_bound finds the first transition after utc, so the one before it is in force. An instant
  // equal to a transition already takes the new offset.
  auto it = std::upper_bound(transitions_.begin(), transitions_.end(), utc);
  if (it == transitions_.begin()) return initialOffset_;
  if (it == transitions_.end() && fixedAfter_) return *fixedAfter_;
  return offsets_[static_cast<size_t>(it - transitions_.begin() - 1)];
}

int64_t Zone::toUtc(int64_t local) const {
  // The offset depends on the instant, so the first guess reads local as if it were an instant.
  // For a zone at -21600 with no transition nearby, local 0 gives guess 21600 and utc 21600.
  int64_t guess = local - offsetAt(local);
  int64_t off = offsetAt(guess);
  int64_t utc = local - off;
  // In a gap the wall time does not exist: the later offset moves it forward, as clocks did.
  if (offsetAt(utc) != off) utc = local - offsetAt(utc);
  return utc;
}

// Years start in March, so a leap day falls last in its year, and era is a floor division into
// 400-year spans of 146097 days. For 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe =
// 135080, and 4*146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::string civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(y), m, d);
  return buf;
}

std::optional<int64_t> parseDate(const std::string& text) {
  // The shape is checked before stoi, so stoi never sees a non-digit. The round trip rejects days
  // too large for the month: 2026-02-30 reads back as 2026-03-02.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  const int y = std::stoi(text.substr(0, 4));
  const int m = std::stoi(text.substr(5, 2));
  const int d = std::stoi(text.substr(8, 2));
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  const int64_t days = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
  if (civilFromDays(days) != text) return std::nullopt;  // 2026-02-30 and the like
  return days;
}

std::optional<int> parseTime(const std::string& text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (size_t i : {0, 1, 3, 4})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  const int h = std::stoi(text.substr(0, 2)), m = std::stoi(text.substr(3, 2));
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

int64_t localDay(int64_t ms) {
  // Both divisions floor rather than truncate, so times before 1970 land on the earlier second and
  // day: ms = -1 gives secs = -1, and a local value of -1 gives day -1.
  const int64_t secs = (ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int64_t local = secs + Zone::display().offsetAt(secs);
  return (local >= 0 ? local / 86400 : (local - 86399) / 86400);
}

std::string localDate(int64_t ms) { return civilFromDays(localDay(ms)); }

int64_t instantOf(int64_t day, int minutes) {
  return Zone::display().toUtc(day * 86400 + int64_t(minutes) * 60) * 1000;
}

std::string addDays(const std::string& date, int64_t n) {
  auto d = parseDate(date);
  if (!d) throw std::invalid_argument("fecha no válida: " + date);
  return civilFromDays(*d + n);
}

}  // namespace tesela::tz
