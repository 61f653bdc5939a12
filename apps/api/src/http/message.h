#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesela::http {

class EventStream;

// A request as the pipeline and modules see it, whatever transport carried it.
struct Request {
  std::string method;
  std::string path;  // percent-decoded, without the query
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;
  std::string bodyFile;  // a body streamed to disk instead of `body`
  uint64_t bodyFileSize = 0;
  std::string bodyFileSha256;  // of the body streamed to disk, taken while it arrived
  std::string remoteAddr;

  // The first value of a header (names compared without case), empty when absent.
  std::string header(const std::string& name) const;
  const std::string* param(const std::string& name) const;
};

struct Response {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Set by an operation that answers with an event stream instead of a body.
  std::shared_ptr<EventStream> stream;

  // Replaces a header of that name; Set-Cookie headers are kept apart.
  void setHeader(const std::string& name, const std::string& value);
  const std::string* header(const std::string& name) const;
};

bool sameName(const std::string& a, const std::string& b);
// Splits a request target into the decoded path and query; false when the target is malformed.
bool parseTarget(const std::string& target, std::string& path, std::vector<std::pair<std::string, std::string>>& query);

}  // namespace tesela::http
