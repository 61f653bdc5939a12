/*
 * Parses semantic-version text into Version and orders two versions. parseVersion strips and
 * validates build metadata first, then splits off the pre-release part, then requires three
 * numeric core parts. Small helpers check digit-only text, identifier characters and leading
 * zeros. compareVersions compares the core numbers, then the pre-release identifiers one at a
 * time.
 */
#include "updater/semver.h"

#include <charconv>

namespace tesela::updater {
namespace {

bool numeric(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Identifiers are one or more ASCII letters, digits or hyphens.
bool identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

// Rejects leading zeros except "0" itself. Values beyond unsigned long long, such as
// "18446744073709551616", make from_chars fail and yield nullopt.
std::optional<unsigned long long> number(std::string_view s) {
  if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Keeps empty pieces: "1..2" gives {"1","","2"} and "" gives {""}. This lets callers reject empty
// identifiers.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

}  // namespace

std::optional<Version> parseVersion(std::string_view text) {
  // Build metadata is removed before looking for '-', because it may contain hyphens:
  // "1.0.0-rc.1+b-5" loses "+b-5" first, leaving the pre-release "rc.1".
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.')) {
      if (!identifier(id)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  std::string_view pre;
  bool hasPre = false;
  // Only the first '-' separates the pre-release, so "1.0.0-alpha-2" has the pre-release
  // identifier "alpha-2".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    hasPre = true;
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  Version v;
  auto a = number(core[0]), b = number(core[1]), c = number(core[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a, v.minor = *b, v.patch = *c;
  if (hasPre) {
    for (auto id : split(pre, '.')) {
      // Numeric pre-release identifiers may not have leading zeros ("01" fails), while mixed ones
      // such as "0a" pass.
      if (!identifier(id) || (numeric(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  return v;
}

int compareVersions(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;  // a release outranks its pre-releases
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    bool nx = numeric(x), ny = numeric(y);
    if (nx && ny) {
      // Because leading zeros were rejected, a shorter digit string is the smaller number ("9" <
      // "10"), and equal lengths compare correctly as text.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (nx != ny) {
      return nx ? -1 : 1;
    } else if (x != y) {
      // Alphanumeric identifiers compare in ASCII order, so "Beta" < "alpha".
      return x < y ? -1 : 1;
    }
  }
  // When all shared identifiers are equal, the longer list is newer: "alpha" < "alpha.1".
  if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
  return 0;
}

}  // namespace tesela::updater
