/*
 * Declares the admin route table. h wraps a plain handler function into a context callback that
 * captures the app by reference, so the app must outlive these operations.
 */
#include "modules/admin/handlers.h"
#include "modules/admin/module.h"

namespace tesela::modules::admin {

std::vector<http::Operation> operations(App& app) {
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  return {
      {.id = "admin.users.list", .method = "GET", .path = "/api/v1/admin/users", .handler = h(handlers::listUsers),
       .company = http::CompanyUse::Ignore, .permission = "admin_users:read", .corporatePermission = true},
  };
}

}  // namespace tesela::modules::admin
