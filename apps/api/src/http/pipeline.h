#pragma once
#include <memory>
#include <vector>

#include "http/api.h"
#include "http/router.h"

namespace tesela {
struct App;
}

namespace tesela::http {

// Runs every /api operation through the same checks, in order: origin (CORS), session, CSRF,
// forced set-up, company, permission, step-up, body, idempotency, then the handler in one
// transaction. Every refusal carries the error body; every request leaves one log line.
class Pipeline {
 public:
  explicit Pipeline(App& app);
  // Throws std::invalid_argument on a route declared twice.
  void add(std::vector<Operation> operations);
  // The operation a request will reach, for the transport's limits before the body is read.
  const Operation* find(const std::string& method, const std::string& path) const;
  void dispatch(const Request& req, Response& res);
  void preflight(const Request& req, Response& res);
  // The exact allow-list of origins; /health answers the desktop window and web origins too.
  void applyCors(const Request& req, Response& res, bool& allowed);

 private:
  void run(Context& ctx);
  void authenticate(Context& ctx);
  void authorize(Context& ctx);
  void runWithIdempotency(Context& ctx);
  void runHandler(Context& ctx);
  void readBody(Context& ctx);
  void log(const Context* ctx, const Request& req, const Response& res, double ms, const std::string& code);

  App& app_;
  Router router_;
};

// Writes the error body for `e` into res.
void sendApiError(Response& res, const ApiError& e);
// 503 with Retry-After: the server or its database is too busy right now.
ApiError busyError();

}  // namespace tesela::http
