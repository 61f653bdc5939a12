#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela::db {
class Connection;
}

namespace tesela::http {

// Shared pieces of company-scoped records: which companies a request covers, permission checks
// on a row's own company, bound placeholder lists and the audit entry.

bool holds(const Principal& p, const std::string& companyId, const std::string& permission);
// The X-Company-Id company when the person holds `permission` there, or else (corporate view)
// every company of the person where they hold it.
std::vector<std::string> scopeCompanies(const Context& ctx, const std::string& permission);
// "?, ?, ?" for n bound values.
std::string placeholders(size_t n);
// A row of another company than the one the request names is treated as absent.
void checkRowCompany(const Context& ctx, const std::string& rowCompanyId, const std::string& permission);
void audit(db::Connection& conn, const Context& ctx, const std::string& action, const std::string& companyId,
           const std::optional<std::string>& subject);
// A query parameter, trimmed, or nothing when absent or blank.
std::optional<std::string> queryText(const Context& ctx, const std::string& name, size_t maxLength);

}  // namespace tesela::http
