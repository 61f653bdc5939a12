/*
 * Turns task and project rows into search entries and hands them to the search index: one task
 * with its direct subtasks, one project, or every row for a rebuild. Each path reads all its rows
 * and finishes the statement before anything is written, since the connection runs one statement
 * at a time. Trashed rows stay in the index but are marked hidden, and a restricted project's
 * entry carries its own id.
 */
#include "modules/work/indexing.h"

#include <vector>

#include "db/database.h"
#include "modules/work/module.h"

namespace tesela::modules::work::indexing {
namespace {

const std::string kTasks = "SELECT id, company_id, title, description, deleted_at FROM tasks";
const std::string kProjects =
    "SELECT id, company_id, name, code, COALESCE(description, ''), confidentiality, deleted_at FROM projects";

search::Entry taskEntry(const db::Statement& st) {
  const auto id = st.text(0);
  return {.module = "tasks", .entityType = "task", .entityId = id, .companyId = st.text(1), .title = st.text(2),
          .body = st.text(3), .linkPath = "/tareas/" + id, .hidden = !st.isNull(4)};
}

search::Entry projectEntry(const db::Statement& st) {
  const auto id = st.text(0);
  search::Entry e{.module = "projects", .entityType = "project", .entityId = id, .companyId = st.text(1),
                  .title = st.text(2), .subtitle = st.text(3), .body = st.text(4), .linkPath = "/proyectos/" + id,
                  .hidden = !st.isNull(6)};
  // Only a restricted project gets restrictedProjectId, so search can limit that entry to the
  // people who may open the project.
  if (st.text(5) == "restricted") e.restrictedProjectId = id;
  return e;
}

}  // namespace

void task(db::Connection& conn, const std::string& taskId, int64_t now) {
  // The query matches the task and its direct subtasks only; subtasks of subtasks are not
  // selected.
  auto st = conn.prepare(kTasks + " WHERE id = ? OR parent_task_id = ?");
  st.bindAll(taskId, taskId);
  // Read first, then written: one statement at a time on the connection.
  std::vector<search::Entry> entries;
  while (st.step()) entries.push_back(taskEntry(st));
  for (const auto& e : entries) search::index(conn, e, now);
}

void project(db::Connection& conn, const std::string& projectId, int64_t now) {
  auto st = conn.prepare(kProjects + " WHERE id = ?");
  st.bindAll(projectId);
  if (!st.step()) return;
  const auto e = projectEntry(st);
  st.reset();
  search::index(conn, e, now);
}

// All entries are gathered and both statements reset before emit is first called, so no statement
// is still open when the callback runs.
void all(db::Connection& conn, const std::function<void(const search::Entry&)>& emit) {
  std::vector<search::Entry> entries;
  auto tasks = conn.prepare(kTasks);
  while (tasks.step()) entries.push_back(taskEntry(tasks));
  tasks.reset();
  auto projects = conn.prepare(kProjects);
  while (projects.step()) entries.push_back(projectEntry(projects));
  projects.reset();
  for (const auto& e : entries) emit(e);
}

}  // namespace tesela::modules::work::indexing

namespace tesela::modules::work {
search::Source searchSource() { return indexing::all; }
}  // namespace tesela::modules::work
