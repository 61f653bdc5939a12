#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tesela::http {
struct Response;
}

namespace tesela::http {

// The error body every non-2xx answer carries: statusCode, code, Spanish message.
nlohmann::json errorBody(int status, const std::string& code, const std::string& message);

void sendJson(Response& res, int status, const nlohmann::json& body);
// The same with a body already encoded.
void sendJsonText(Response& res, int status, std::string body);
void sendError(Response& res, int status, const std::string& code, const std::string& message);

}  // namespace tesela::http
