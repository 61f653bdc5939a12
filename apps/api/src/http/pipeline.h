#pragma once
#include <memory>
#include <vector>

#include "core/fair_gate.h"

#include "http/api.h"
#include "http/router.h"

namespace tesela {
struct App;
}

namespace tesela::http {

// Runs every /api operation through the same checks, in order: origin (CORS), body, session,
// CSRF, forced set-up, company, permission, step-up, idempotency, then the handler in one
// transaction. Every refusal carries the error body; every request leaves one log line.
class Pipeline {
 public:
  explicit Pipeline(App& app);
  // Throws std::invalid_argument on a route declared twice.
  void add(std::vector<Operation> operations);
  // True when the path is an API path (the request was answered either way).
  void dispatch(const httplib::Request& req, httplib::Response& res);
  void preflight(const httplib::Request& req, httplib::Response& res);
  // The exact allow-list of origins; /health answers the desktop window and web origins too.
  void applyCors(const httplib::Request& req, httplib::Response& res, bool& allowed);

 private:
  void run(Context& ctx);
  void authenticate(Context& ctx);
  void authorize(Context& ctx);
  void runWithIdempotency(Context& ctx);
  void runHandler(Context& ctx);
  void log(const Context* ctx, const httplib::Request& req, const httplib::Response& res, double ms,
           const std::string& code);

  App& app_;
  Router router_;
  // Requests that work at once. Many more threads than cores only fight over the CPU and
  // SQLite's shared WAL index; the rest wait their turn here instead of spinning there.
  FairGate running_;
};

// Writes the error body for `e` into res.
void sendApiError(httplib::Response& res, const ApiError& e);

}  // namespace tesela::http
