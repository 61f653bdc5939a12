/*
 * Sends the notifications that tasks and projects produce: to a task's new assignee, to each
 * person mentioned in a task or project comment, and to someone added to a project's members. Each
 * one uses the app's connection, with the request's user as sender and ctx.now as the time. A
 * mention's body is cut to a short excerpt so that no UTF-8 character is split.
 */
#include "modules/work/notices.h"

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "db/database.h"
#include "modules/notifications/module.h"
#include "modules/work/projects.h"
#include "modules/work/store.h"

namespace tesela::modules::work::notices {
namespace {

// At most `max` bytes, cut before a character, never inside one.
std::string excerpt(const std::string& text, size_t max = 280) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

}  // namespace

void assignment(App& app, const http::Context& ctx, const std::optional<std::string>& before, const std::string& taskId) {
  auto& conn = app.db.connection();
  const auto t = store::find(conn, taskId);
  // Nothing is sent when the task is gone, has no assignee, or still has the assignee from before
  // the write. Comparing the optionals also counts a task that had no assignee before as a change.
  if (!t || !t->assigneeId || t->assigneeId == before) return;
  notifications::notify(conn,
                        {.recipient = *t->assigneeId, .companyId = t->companyId, .kind = "task_assigned",
                         .title = "Te asignaron «" + t->title + "»", .linkPath = "/tareas/" + t->id},
                        ctx.userId(), ctx.now);
}

void mentions(App& app, const http::Context& ctx, const Commented& on, const nlohmann::json& comment) {
  auto& conn = app.db.connection();
  const bool project = on.entityType == "project";
  const std::string body = excerpt(comment.value("body", ""));
  // A comment without a mentions array sends nothing. Each mention is sent on its own, with the
  // same excerpt as body.
  for (const auto& m : comment.value("mentions", nlohmann::json::array())) {
    const auto userId = m.value("id", "");
    // The mention is kept for whoever reads the company's projects, but a restricted project's
    // notice only reaches people who may open it.
    if (project && !projects::store::seenBy(conn, on.id, userId)) continue;
    notifications::notify(conn,
                          {.recipient = userId, .companyId = on.companyId,
                           .kind = project ? "project_mention" : "task_mention",
                           .title = "Te mencionaron en «" + on.title + "»", .body = body,
                           .linkPath = (project ? "/proyectos/" : "/tareas/") + on.id},
                          ctx.userId(), ctx.now);
  }
}

void memberAdded(App& app, const http::Context& ctx, const std::string& userId, const std::string& projectId,
                 const std::string& companyId, const std::string& projectName) {
  notifications::notify(app.db.connection(),
                        {.recipient = userId, .companyId = companyId, .kind = "project_member",
                         .title = "Te agregaron al proyecto «" + projectName + "»", .linkPath = "/proyectos/" + projectId},
                        ctx.userId(), ctx.now);
}

}  // namespace tesela::modules::work::notices
