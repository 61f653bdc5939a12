#include "http/scope.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "db/database.h"

namespace tesela::http {

bool holds(const Principal& p, const std::string& companyId, const std::string& permission) {
  const Membership* m = p.membership(companyId);
  if (!m) return false;
  for (const auto& k : m->permissions)
    if (k == permission) return true;
  return false;
}

std::vector<std::string> scopeCompanies(const Context& ctx, const std::string& permission) {
  const auto& p = *ctx.principal;
  std::vector<std::string> out;
  if (ctx.companyId) {
    if (holds(p, *ctx.companyId, permission)) out.push_back(*ctx.companyId);
    return out;
  }
  if (!p.canUseCorporateView) return out;
  for (const auto& m : p.memberships)
    if (holds(p, m.companyId, permission)) out.push_back(m.companyId);
  return out;
}

std::string placeholders(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

void checkRowCompany(const Context& ctx, const std::string& rowCompanyId, const std::string& permission) {
  if (ctx.companyId && *ctx.companyId != rowCompanyId) failNotFound();
  if (!holds(*ctx.principal, rowCompanyId, permission)) failNotFound();
}

void audit(db::Connection& conn, const Context& ctx, const std::string& action, const std::string& companyId,
           const std::optional<std::string>& subject) {
  conn.prepare("INSERT INTO audit_log (id, at, user_id, company_id, action, subject_id, ip) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(crypto::uuid(), ctx.now, ctx.userId(), companyId, action, subject, ctx.ip)
      .run();
}

std::optional<std::string> queryText(const Context& ctx, const std::string& name, size_t maxLength) {
  if (!ctx.req.has_param(name)) return std::nullopt;
  std::string v = ctx.req.get_param_value(name);
  const auto a = v.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::nullopt;
  v = v.substr(a, v.find_last_not_of(" \t\r\n") - a + 1);
  if (v.size() > maxLength)
    failValidation({{name, "Debe tener como máximo " + std::to_string(maxLength) + " caracteres."}});
  return v;
}

}  // namespace tesela::http
