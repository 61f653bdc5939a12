#pragma once
#include <cstdint>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Quotes: drafts of priced proposals to a client, their numbers per company and issuers, and the
// server's calculation of their amounts on the exact decimal engine.
namespace tesela::modules::quotes {

std::vector<http::Operation> operations(App& app);

inline constexpr const char* kRead = "quotes:read";
inline constexpr const char* kCreate = "quotes:create";
inline constexpr const char* kUpdate = "quotes:update";
inline constexpr const char* kCostRead = "quote_costs:read";
inline constexpr const char* kCostUpdate = "quote_costs:update";

// Two issuers per demo company (one pending), its cities and conditions, and a few drafts on demo
// clients.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::quotes
