#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesela::webpath {

// Decodes %XX escapes. Returns nullopt for a malformed escape, an encoded
// separator (%2F, %5C) or an encoded NUL, which no file name of the bundle has.
std::optional<std::string> percentDecode(std::string_view in);

// Resolves a request path of the web bundle to the name of a file in it:
// trailing slash removed, percent-decoded, then the path itself, path + ".html",
// path + "/index.html" and finally "index.html". `exists` is asked with names
// without the leading slash. Names that could climb out of the bundle
// (".." or "." segments, backslashes, empty segments) are never asked for.
std::string resolve(std::string_view requestPath, const std::function<bool(const std::string&)>& exists);

// Content type for a resolved file name.
std::string_view contentType(std::string_view fileName);

}  // namespace tesela::webpath
