/*
 * Declares the edit and delete handlers that `operations` binds to the comment-by-id routes.
 */
#pragma once
#include <vector>

#include "modules/comments/module.h"

namespace tesela::modules::comments::handlers {

void update(App& app, http::Context& ctx, const std::vector<Host>& hosts);
void remove(App& app, http::Context& ctx, const std::vector<Host>& hosts);

}  // namespace tesela::modules::comments::handlers
