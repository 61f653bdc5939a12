/*
 * Maps a request path onto a file name of a static bundle and picks its content type. resolve cuts
 * off any query or fragment and one trailing slash, percent-decodes with percentDecode, drops one
 * leading slash, and rejects unsafe names with isSafeName. Only after that does it ask the
 * caller's exists callback about up to three candidates, and every failure returns index.html.
 * contentType chooses a type from the file-name suffix alone.
 */
#include "webpath.h"

namespace tesela::webpath {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Splits on '/' and rejects any empty, '.' or '..' segment, so a leading, trailing or doubled
// slash fails. The second pass rejects backslashes and bytes below 0x20, which include NUL.
bool isSafeName(std::string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  // Uses <= so that a name ending in '/' still yields its final empty segment. After the last
  // segment, start becomes size()+1 and ends the loop.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  for (char c : name) {
    if (c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    // Needs two characters after '%', so "/x%" and "%2" fail here instead of reading past the end.
    if (i + 2 >= in.size()) return std::nullopt;
    int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%C3", hi is 12 and lo is 3, giving 195. Decoded separators are refused so that an
    // encoded slash cannot form new segments.
    char decoded = static_cast<char>(hi * 16 + lo);
    if (decoded == '/' || decoded == '\\' || decoded == '\0') return std::nullopt;
    out.push_back(decoded);
    i += 2;
  }
  return out;
}

std::string resolve(std::string_view requestPath, const std::function<bool(const std::string&)>& exists) {
  static const std::string kIndex = "index.html";
  auto query = requestPath.find_first_of("?#");
  // The query is cut before the trailing slash check, so "/docs/?v=1" becomes "/docs/" and then
  // "/docs".
  if (query != std::string_view::npos) requestPath = requestPath.substr(0, query);
  if (!requestPath.empty() && requestPath.back() == '/') requestPath.remove_suffix(1);
  auto decoded = percentDecode(requestPath);
  if (!decoded) return kIndex;
  std::string name = *decoded;
  // Only one leading slash is removed, after decoding, so "//x" keeps "/x" and then fails
  // isSafeName.
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty() || !isSafeName(name)) return kIndex;
  // An exact file wins over name.html, which wins over the directory index. For example, "/guide"
  // tries "guide", then "guide.html", then "guide/index.html".
  for (const std::string& candidate : {name, name + ".html", name + "/index.html"}) {
    if (exists(candidate)) return candidate;
  }
  return kIndex;
}

// Suffixes are checked in order, so "x.js.map" matches ".map" rather than ".js". Names with no
// listed suffix get a generic binary type.
std::string_view contentType(std::string_view f) {
  if (endsWith(f, ".html")) return "text/html; charset=utf-8";
  if (endsWith(f, ".js") || endsWith(f, ".mjs")) return "text/javascript; charset=utf-8";
  if (endsWith(f, ".css")) return "text/css; charset=utf-8";
  if (endsWith(f, ".svg")) return "image/svg+xml";
  if (endsWith(f, ".png")) return "image/png";
  if (endsWith(f, ".ico")) return "image/x-icon";
  if (endsWith(f, ".webmanifest")) return "application/manifest+json";
  if (endsWith(f, ".map") || endsWith(f, ".json")) return "application/json";
  if (endsWith(f, ".woff2")) return "font/woff2";
  if (endsWith(f, ".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace tesela::webpath
