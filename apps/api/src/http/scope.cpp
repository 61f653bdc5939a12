/*
 * Permission helpers over the person's memberships. holds is the base test, an exact match of a
 * permission key within one company's membership. requirePermission guards a single row, while
 * requestCompanies, holding and requireScope narrow the set of companies a request may cover. The
 * remaining helpers build SQL placeholders and read query text.
 */
#include "http/scope.h"

#include "core/text.h"

namespace tesela::http {

bool holds(const Principal& p, const std::string& companyId, const std::string& permission) {
  const Membership* m = p.membership(companyId);
  if (!m) return false;
  for (const auto& k : m->permissions)
    if (k == permission) return true;
  return false;
}

void requirePermission(const Context& ctx, const std::string& companyId, const std::string& permission,
                       Refusal refusal) {
  // This runs before the permission test, so a row of another company stays hidden even when the
  // person holds the permission there.
  if (ctx.companyId && *ctx.companyId != companyId) failNotFound();
  if (holds(*ctx.principal, companyId, permission)) return;
  if (refusal == Refusal::NotFound) failNotFound();
  failForbidden();
}

std::vector<std::string> requestCompanies(const Context& ctx) {
  if (ctx.companyId) return {*ctx.companyId};
  std::vector<std::string> out;
  // Without X-Company-Id and without the corporate view, the list is empty; requireScope then
  // answers 403.
  if (!ctx.principal->canUseCorporateView) return out;
  for (const auto& m : ctx.principal->memberships) out.push_back(m.companyId);
  return out;
}

std::vector<std::string> holding(const Context& ctx, const std::vector<std::string>& companies,
                                 const std::string& permission) {
  std::vector<std::string> out;
  for (const auto& c : companies)
    if (holds(*ctx.principal, c, permission)) out.push_back(c);
  return out;
}

std::vector<std::string> requireScope(const Context& ctx, const std::string& permission) {
  auto out = holding(ctx, requestCompanies(ctx), permission);
  if (out.empty()) failForbidden();
  return out;
}

// For example, n = 3 gives "?, ?, ?" and n = 0 gives "". The resource list skips its query when
// there are no companies.
std::string placeholders(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

std::optional<std::string> queryText(const Context& ctx, const std::string& name, size_t maxLength) {
  auto v = ctx.query(name);
  if (!v) return std::nullopt;
  std::string text = trim(*v);
  if (text.empty()) return std::nullopt;
  // The limit is checked after trimming and counts bytes, via size().
  if (text.size() > maxLength)
    failValidation({{name, "Debe tener como máximo " + std::to_string(maxLength) + " caracteres."}});
  return text;
}

}  // namespace tesela::http
