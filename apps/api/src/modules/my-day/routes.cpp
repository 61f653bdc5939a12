/*
 * Builds My Day's route table. Each entry pairs an operation id, method and path with a handler
 * and, where set, a permission, a company requirement or a body limit. Priority routes come first,
 * then the closure routes, then one POST route for each priority command.
 */
#include "modules/my-day/handlers.h"
#include "modules/my-day/module.h"
#include "modules/my-day/rules.h"

namespace tesela::modules::my_day {

std::vector<http::Operation> operations(App& app) {
  using http::CompanyUse;
  using namespace handlers;
  // Adapts a plain handler function into a callable that captures app by reference, so App must
  // outlive the returned operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  const std::string priorities = "/api/v1/my-day/priorities";
  std::vector<http::Operation> ops = {
      {.id = "my_day.day.get", .method = "GET", .path = "/api/v1/my-day", .handler = h(getDay), .permission = kRead},
      {.id = "my_day.people.list", .method = "GET", .path = "/api/v1/my-day/people", .handler = h(people),
       .permission = kRead},
      {.id = "my_day.priorities.create", .method = "POST", .path = priorities, .handler = h(create),
       .company = CompanyUse::Required, .permission = kCreate},
      {.id = "my_day.priorities.order", .method = "PUT", .path = priorities + "/order", .handler = h(order)},
      {.id = "my_day.priorities.carry_over", .method = "POST", .path = priorities + "/carry-over",
       .handler = h(carryOver), .permission = kCreate},
      {.id = "my_day.priorities.update", .method = "PATCH", .path = priorities + "/{id}", .handler = h(update)},
  };
  // Closure routes on /{id} set no permission; their handlers check it per company through load
  // and check.
  const std::string closures = "/api/v1/my-day/closures";
  const std::vector<http::Operation> closureOps = {
      {.id = "my_day.closures.list", .method = "GET", .path = closures, .handler = h(listClosures), .permission = kRead},
      {.id = "my_day.closures.create", .method = "POST", .path = closures, .handler = h(createClosures),
       .permission = kCreate},
      {.id = "my_day.closures.get", .method = "GET", .path = closures + "/{id}", .handler = h(getClosure)},
      {.id = "my_day.closures.update", .method = "PATCH", .path = closures + "/{id}", .handler = h(saveClosureTexts),
       .maxBody = 128 * 1024},
      {.id = "my_day.closures.refresh", .method = "POST", .path = closures + "/{id}/refresh", .handler = h(refreshClosure)},
      {.id = "my_day.closures.submit", .method = "POST", .path = closures + "/{id}/submit", .handler = h(submitClosure)},
      {.id = "my_day.closures.review", .method = "POST", .path = closures + "/{id}/review", .handler = h(reviewClosure)},
      {.id = "my_day.closures.reopen", .method = "POST", .path = closures + "/{id}/reopen", .handler = h(reopenClosure)},
      {.id = "my_day.closures.export", .method = "GET", .path = closures + "/{id}/export", .handler = h(exportClosure)},
  };
  ops.insert(ops.end(), closureOps.begin(), closureOps.end());
  // Each name becomes POST priorities/{id}/<name> with id my_day.priorities.<name>, for example
  // POST /api/v1/my-day/priorities/{id}/accept. name is a copy captured by value, so each handler
  // keeps its own command after the loop ends.
  for (const std::string name : {"accept", "decline", "complete", "reopen", "drop"})
    ops.push_back({.id = "my_day.priorities." + name, .method = "POST", .path = priorities + "/{id}/" + name,
                   .handler = [&app, name](http::Context& ctx) { command(app, ctx, name); }});
  return ops;
}

}  // namespace tesela::modules::my_day
