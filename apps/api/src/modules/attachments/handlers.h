/*
 * Declares the unlink handler that routes.cpp binds to the attachment route.
 */
#pragma once
#include <vector>

#include "modules/attachments/module.h"

namespace tesela::modules::attachments::handlers {

void unlink(App& app, http::Context& ctx, const std::vector<Host>& hosts);

}  // namespace tesela::modules::attachments::handlers
