/*
 * Declares the HTTP operations of the tasks module and the hooks that let the shared comments and
 * attachments code work on tasks. Each route wraps a free function from handlers together with the
 * App. Each state command gets its own generated route from kCommands.
 */
#include "modules/work/handlers.h"
#include "modules/work/module.h"

namespace tesela::modules::work {

// Comments hang on the task entity type, with the module's read key and admin key.
comments::Host commentHost() { return {"task", kRead, kAdmin}; }

// Attachments hang on the task entity type, with their own unlink permission key, and
// handlers::openForAttachmentChange is passed as the host's hook.
attachments::Host attachmentHost() { return {"task", "tasks.attachment.unlink", handlers::openForAttachmentChange}; }

std::vector<http::Operation> operations(App& app) {
  using http::CompanyUse;
  using http::Idempotency;
  using namespace handlers;
  // Adapts a plain handler function to a context-only callable. app is captured by reference, so
  // it must outlive the returned operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  const std::string tasks = "/api/v1/tasks", task = "/api/v1/tasks/{id}";
  // Only the collection routes set a permission here, and create, assignees and task types also
  // require a company. The routes on a single task set neither.
  std::vector<http::Operation> ops = {
      {.id = "work.tasks.list", .method = "GET", .path = tasks, .handler = h(list), .permission = kRead},
      {.id = "work.tasks.create", .method = "POST", .path = tasks, .handler = h(create), .company = CompanyUse::Required,
       .permission = kCreate, .idempotency = Idempotency::Header},
      {.id = "work.tasks.board", .method = "GET", .path = tasks + "/board", .handler = h(board), .permission = kRead},
      {.id = "work.tasks.board_column", .method = "GET", .path = tasks + "/board/column", .handler = h(boardColumn),
       .permission = kRead},
      {.id = "work.assignees.list", .method = "GET", .path = tasks + "/assignees", .handler = h(assignees),
       .company = CompanyUse::Required, .permission = kRead},
      {.id = "work.task_types.list", .method = "GET", .path = "/api/v1/task-types", .handler = h(taskTypes),
       .company = CompanyUse::Required, .permission = kRead},
      {.id = "work.tasks.get", .method = "GET", .path = task, .handler = h(get)},
      {.id = "work.tasks.update", .method = "PATCH", .path = task, .handler = h(update),
       .idempotency = Idempotency::Header},
      {.id = "work.tasks.delete", .method = "DELETE", .path = task, .handler = h(trash)},
      {.id = "work.tasks.restore", .method = "POST", .path = task + "/restore", .handler = h(restore)},
      {.id = "work.tasks.move", .method = "POST", .path = task + "/move", .handler = h(move)},
      {.id = "work.tasks.evidence_rule", .method = "PATCH", .path = task + "/evidence-rule", .handler = h(evidenceRule)},
      {.id = "work.comments.list", .method = "GET", .path = task + "/comments", .handler = h(listComments)},
      {.id = "work.comments.create", .method = "POST", .path = task + "/comments", .handler = h(comment),
       .idempotency = Idempotency::Header},
      {.id = "work.activity.list", .method = "GET", .path = task + "/activity", .handler = h(listActivity)},
      {.id = "work.attachments.list", .method = "GET", .path = task + "/attachments", .handler = h(listAttachments)},
      {.id = "work.attachments.link", .method = "POST", .path = task + "/attachments", .handler = h(linkAttachment)},
  };
  // Adds one POST route per command; for example, start gives id work.tasks.start at
  // /api/v1/tasks/{id}/start. The name is copied into each lambda so every handler passes its own
  // command on.
  for (const auto& name : kCommands)
    ops.push_back({.id = "work.tasks." + name, .method = "POST", .path = task + "/" + name,
                   .handler = [&app, name](http::Context& ctx) { command(app, ctx, name); }});
  return ops;
}

}  // namespace tesela::modules::work
