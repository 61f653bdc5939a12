#pragma once
#include <optional>
#include <string>

namespace tesela::db {
class Connection;
}

namespace tesela::http {

struct Context;

// One entry of the audit log: who (the signed-in person, or `userId` where the request has
// none yet, as at sign-in), when, from which address, what, in which company, on what.
void audit(db::Connection& conn, const Context& ctx, const std::string& action,
           const std::optional<std::string>& companyId, const std::optional<std::string>& subject,
           const std::optional<std::string>& userId = std::nullopt);

}  // namespace tesela::http
