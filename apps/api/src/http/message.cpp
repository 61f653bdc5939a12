/*
 * Percent-decodes request targets into a path and ordered query pairs, and looks up headers and
 * query parameters by name. Header names compare without case, query names exactly, and each
 * lookup returns the first match in order. Response headers are replaced by name, except
 * Set-Cookie, which is appended.
 */
#include "http/message.h"

#include <strings.h>

namespace tesela::http {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' that starts no valid escape stays as it is, for the operation's own check to refuse.
std::string decode(std::string_view in, bool plusIsSpace) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    // An escape needs two characters after the '%': i + 2 < size makes sure in[i + 2] exists, so
    // "%4" at the end stays literal.
    const int hi = c == '%' && i + 2 < in.size() ? hexValue(in[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(in[i + 2]) : -1;
    if (lo >= 0) {
      // "%41" becomes "A" and i skips both hex digits; "%00" yields a NUL byte in the output.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      // '+' becomes a space only in query parts; in the path it stays '+'.
      out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
  }
  return out;
}

}  // namespace

bool sameName(const std::string& a, const std::string& b) {
  // Equal lengths are checked first, so strncasecmp compares whole names and "Accept" never
  // matches "Accept-Language".
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return {};
}

const std::string* Request::param(const std::string& name) const {
  for (const auto& [k, v] : query)
    if (k == name) return &v;
  return nullptr;
}

void Response::setHeader(const std::string& name, const std::string& value) {
  // Set-Cookie is always appended so several cookies each keep their own header; any other name
  // overwrites the first header of that name, or is added when absent.
  if (!sameName(name, "Set-Cookie"))
    for (auto& [k, v] : headers)
      if (sameName(k, name)) {
        v = value;
        return;
      }
  headers.emplace_back(name, value);
}

const std::string* Response::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return &v;
  return nullptr;
}

bool parseTarget(const std::string& target, std::string& path, std::vector<std::pair<std::string, std::string>>& query) {
  // Only targets starting with '/' are taken; "*" or an absolute URL returns false.
  if (target.empty() || target.front() != '/') return false;
  const size_t mark = target.find('?');
  path = decode(std::string_view(target).substr(0, mark), false);
  if (mark == std::string::npos) return true;
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty parts from "&&" or a trailing '&' are skipped; "a" without '=' gives ("a", ""), and a
    // repeated name stays as several pairs.
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    query.emplace_back(decode(part.substr(0, eq), true),
                       eq == std::string_view::npos ? std::string() : decode(part.substr(eq + 1), true));
  }
  return true;
}

}  // namespace tesela::http
