/*
 * Builds the error body every refusal carries and writes JSON answers into a Response. Both
 * senders mark the answer no-store and application/json, whether the body is a tree to encode or
 * text already encoded.
 */
#include "http/errors.h"

#include "http/message.h"

#include <nlohmann/json.hpp>

namespace tesela::http {

nlohmann::json errorBody(int status, const std::string& code, const std::string& message) {
  return {{"statusCode", status}, {"code", code}, {"message", message}};
}

// The dump replaces invalid UTF-8 with U+FFFD instead of throwing, so a bad stored text cannot
// turn a reply into an exception.
void sendJson(Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.setHeader("Cache-Control", "no-store");
  // Moved in rather than copied: Me of a person in many companies is several kilobytes.
  res.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  res.setHeader("Content-Type", "application/json");
}

void sendJsonText(Response& res, int status, std::string body) {
  res.status = status;
  res.setHeader("Cache-Control", "no-store");
  res.body = std::move(body);
  res.setHeader("Content-Type", "application/json");
}

// The answer's statusCode in the body always equals the HTTP status.
void sendError(Response& res, int status, const std::string& code, const std::string& message) {
  sendJson(res, status, errorBody(status, code, message));
}

}  // namespace tesela::http
