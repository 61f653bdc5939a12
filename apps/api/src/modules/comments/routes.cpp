/*
 * Builds the two comment-by-id routes. Both handlers share one heap copy of the hosts, and that
 * copy lives as long as the returned closures. `app` is captured by reference, so it must outlive
 * the operations.
 */
#include <memory>

#include "modules/comments/handlers.h"

namespace tesela::modules::comments {

std::vector<http::Operation> operations(App& app, std::vector<Host> hosts) {
  auto shared = std::make_shared<const std::vector<Host>>(std::move(hosts));
  // Adapts a plain handler function into a context-only closure. The closure holds its own
  // `shared` pointer and the function pointer.
  auto h = [&app, shared](void (*fn)(App&, http::Context&, const std::vector<Host>&)) {
    return [&app, shared, fn](http::Context& ctx) { fn(app, ctx, *shared); };
  };
  return {
      {.id = "comments.update", .method = "PATCH", .path = "/api/v1/comments/{id}", .handler = h(handlers::update)},
      {.id = "comments.delete", .method = "DELETE", .path = "/api/v1/comments/{id}", .handler = h(handlers::remove)},
  };
}

}  // namespace tesela::modules::comments
