#pragma once
#include <string>

namespace tesela::http {

struct Request;
struct Response;

// The content-security policy sent with every HTML page of the web build.
const std::string& webContentSecurityPolicy();

// Serves the web build from a folder with the same path fallback as the desktop host:
// unknown paths get index.html so that the router can show the view after a reload.
class StaticFiles {
 public:
  explicit StaticFiles(std::string root);
  bool enabled() const { return !root_.empty(); }
  void serve(const Request& req, Response& res) const;

 private:
  std::string root_;
};

}  // namespace tesela::http
