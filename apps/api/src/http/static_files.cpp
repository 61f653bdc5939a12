/*
 * Serves the web build from a root folder. The request path is resolved against the files that
 * really exist under the root, and the chosen file is read whole into memory. Its headers are
 * picked by name: HTML pages get the content-security policy and no-cache, files under assets/ are
 * cached for a year as immutable, and everything else must revalidate.
 */
#include "http/static_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "http/errors.h"
#include "http/message.h"
#include "webpath.h"

namespace tesela::http {

const std::string& webContentSecurityPolicy() {
  static const std::string policy =
      "default-src 'self'; script-src 'self'; connect-src 'self'; img-src 'self' data: blob:; "
      "style-src 'self' 'unsafe-inline'; font-src 'self' data:; frame-ancestors 'none'; object-src 'none'; "
      "base-uri 'self'";
  return policy;
}

StaticFiles::StaticFiles(std::string root) : root_(std::move(root)) {}

void StaticFiles::serve(const Request& req, Response& res) const {
  namespace fs = std::filesystem;
  const fs::path root(root_);
  // The predicate passes an error_code, so a filesystem error does not throw; the candidate simply
  // counts as missing.
  std::string name = webpath::resolve(req.path, [&](const std::string& candidate) {
    std::error_code ec;
    return fs::is_regular_file(root / candidate, ec);
  });
  std::ifstream file(root / name, std::ios::binary);
  if (!file) {
    sendError(res, 404, "NOT_FOUND", "La aplicación web no está disponible en este servidor.");
    return;
  }
  std::ostringstream content;
  content << file.rdbuf();
  // This is a suffix test. For example, "index.html" has ".html" as its last five characters, so
  // it gets the policy header.
  const bool html = name.size() >= 5 && name.compare(name.size() - 5, 5, ".html") == 0;
  if (html) {
    res.setHeader("Content-Security-Policy", webContentSecurityPolicy());
    res.setHeader("Cache-Control", "no-cache");
  } else if (name.rfind("assets/", 0) == 0) {
    res.setHeader("Cache-Control", "public, max-age=31536000, immutable");
  } else {
    res.setHeader("Cache-Control", "no-cache");
  }
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Referrer-Policy", "same-origin");
  res.status = 200;
  res.setHeader("Content-Type", std::string(webpath::contentType(name)));
  res.body = std::move(content).str();
}

}  // namespace tesela::http
