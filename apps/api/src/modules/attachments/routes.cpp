/*
 * Registers the attachment module's single route, DELETE of one link, and hands each request the
 * hosts that were registered.
 */
#include <memory>

#include "modules/attachments/handlers.h"

namespace tesela::modules::attachments {

std::vector<http::Operation> operations(App& app, std::vector<Host> hosts) {
  // The hosts move into a shared pointer so every copy of the handler keeps them alive. app is
  // captured by reference and must outlive the returned operations.
  auto shared = std::make_shared<const std::vector<Host>>(std::move(hosts));
  return {{.id = "attachments.unlink", .method = "DELETE", .path = "/api/v1/attachments/{id}",
           .handler = [&app, shared](http::Context& ctx) { handlers::unlink(app, ctx, *shared); }}};
}

}  // namespace tesela::modules::attachments
