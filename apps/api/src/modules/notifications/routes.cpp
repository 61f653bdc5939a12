/*
 * Builds the notifications route table: ten operations under /api/v1/notifications. Each has an
 * id, a method, a path and a handler bound to the app, and all ignore the company header.
 */
#include "modules/notifications/handlers.h"
#include "modules/notifications/module.h"

namespace tesela::modules::notifications {

std::vector<http::Operation> operations(App& app) {
  using namespace handlers;
  // h turns a plain handler function into a callable that captures app by reference, so the App
  // must outlive the returned operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  const std::string base = "/api/v1/notifications";
  // A person's own notices: no company header and no permission, every statement names the person.
  const auto I = http::CompanyUse::Ignore;
  // The {id} segment of the delete path is what remove() reads from ctx.params.
  return {
      {.id = "notifications.summary.get", .method = "GET", .path = base + "/summary", .handler = h(summary), .company = I},
      {.id = "notifications.items.list", .method = "GET", .path = base, .handler = h(list), .company = I},
      {.id = "notifications.items.read", .method = "POST", .path = base + "/read", .handler = h(markRead), .company = I},
      {.id = "notifications.items.unread", .method = "POST", .path = base + "/unread", .handler = h(markUnread),
       .company = I},
      {.id = "notifications.items.archive", .method = "POST", .path = base + "/archive", .handler = h(archive),
       .company = I},
      {.id = "notifications.items.unarchive", .method = "POST", .path = base + "/unarchive", .handler = h(unarchive),
       .company = I},
      {.id = "notifications.items.delete", .method = "DELETE", .path = base + "/{id}", .handler = h(remove),
       .company = I},
      {.id = "notifications.preferences.get", .method = "GET", .path = base + "/preferences",
       .handler = h(getPreferences), .company = I},
      {.id = "notifications.preferences.update", .method = "PUT", .path = base + "/preferences",
       .handler = h(putPreferences), .company = I},
      {.id = "notifications.desktop.claim", .method = "POST", .path = base + "/desktop/claim", .handler = h(claim),
       .company = I},
  };
}

}  // namespace tesela::modules::notifications
