#include "modules/search/handlers.h"
#include "modules/search/module.h"

namespace tesela::modules::search {

std::vector<http::Operation> operations(App& app, std::vector<Source> sources) {
  setSources(std::move(sources));
  // Each module's read permission is checked per company inside: the scope is every company of
  // the person unless X-Company-Id names one.
  return {
      {.id = "search.results.get", .method = "GET", .path = "/api/v1/search",
       .handler = [&app](http::Context& ctx) { handlers::search(app, ctx); }},
  };
}

}  // namespace tesela::modules::search
