#pragma once
#include <vector>

#include "http/api.h"
#include "modules/search/module.h"

namespace tesela {
struct App;
}

namespace tesela::modules::search {
// The sources a rebuild reads, as the server declared them.
void setSources(std::vector<Source> all);
}  // namespace tesela::modules::search

namespace tesela::modules::search::handlers {
void search(App& app, http::Context& ctx);
}  // namespace tesela::modules::search::handlers
