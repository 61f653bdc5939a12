#include <chrono>
#include <cstdlib>

#include "core/app.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/search/handlers.h"
#include "modules/search/texts.h"
#include "modules/search/wire.h"

namespace tesela::modules::search::handlers {
namespace {

// The X-Company-Id company, or every company of the person.
std::vector<std::string> scopeOf(const http::Context& ctx) {
  if (ctx.companyId) return {*ctx.companyId};
  std::vector<std::string> out;
  for (const auto& m : ctx.principal->memberships) out.push_back(m.companyId);
  return out;
}

// How long a search may take before it answers SEARCH_TIMEOUT: TESELA_SEARCH_BUDGET_MS, 3 s when
// unset or not a number (0 makes every search time out, which tests of the message use).
std::chrono::milliseconds budget() {
  static const auto ms = [] {
    const char* v = std::getenv("TESELA_SEARCH_BUDGET_MS");
    if (!v || !*v) return 3000L;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return *end == '\0' && n >= 0 ? n : 3000L;
  }();
  return std::chrono::milliseconds(ms);
}

}  // namespace

void search(App& app, http::Context& ctx) {
  const auto started = std::chrono::steady_clock::now();
  const auto in = wire::read(ctx);
  const auto scope = scopeOf(ctx);
  store::Query q{.terms = in.terms, .adminCompanies = http::holding(ctx, scope, "projects:admin"),
                 .userId = ctx.userId(), .limit = in.limit + 1};
  std::vector<wire::Answer> out;
  for (const auto* g : in.groups) {
    q.module = g->key;
    q.companies = http::holding(ctx, scope, g->permission);
    auto hits = store::find(app.db.connection(), q);
    if (hits.empty()) continue;
    const bool more = static_cast<int>(hits.size()) > in.limit;
    if (more) hits.pop_back();
    out.push_back({g, std::move(hits), more});
  }
  const auto spent = std::chrono::steady_clock::now() - started;
  if (spent >= budget()) http::fail(texts::kTimeout);
  ctx.replyJson(200, wire::answer(out, in.terms));
}

}  // namespace tesela::modules::search::handlers
