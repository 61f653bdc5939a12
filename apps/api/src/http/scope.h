#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela::db {
class Connection;
}

namespace tesela::http {

// The permission checks a handler makes after the pipeline's: on the company of a row, and over
// the companies a request covers. Every one of them refuses the same way.

bool holds(const Principal& p, const std::string& companyId, const std::string& permission);

enum class Refusal { Forbidden, NotFound };
// The person must hold `permission` in `companyId`. A row of another company than the one the
// request names is treated as absent (404) either way; without the permission the refusal is
// 403, or 404 where even the row's existence must not be told.
void requirePermission(const Context& ctx, const std::string& companyId, const std::string& permission,
                       Refusal refusal = Refusal::Forbidden);

// The companies a request covers: the X-Company-Id one, or (corporate view) every company of the
// person; none for a person without the corporate view.
std::vector<std::string> requestCompanies(const Context& ctx);
// Those of `companies` where the person holds `permission`.
std::vector<std::string> holding(const Context& ctx, const std::vector<std::string>& companies,
                                 const std::string& permission);
// The request's companies where the person holds `permission`; 403 when there is none.
std::vector<std::string> requireScope(const Context& ctx, const std::string& permission);

// "?, ?, ?" for n bound values.
std::string placeholders(size_t n);
// A query parameter, trimmed, or nothing when absent or blank.
std::optional<std::string> queryText(const Context& ctx, const std::string& name, size_t maxLength);

}  // namespace tesela::http
