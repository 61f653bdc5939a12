#pragma once
#include "http/api.h"

namespace tesela {
struct App;
}

// One function per operation of the route table.
namespace tesela::modules::admin::handlers {

void listUsers(App& app, http::Context& ctx);

}  // namespace tesela::modules::admin::handlers
