#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/attachments/module.h"
#include "modules/comments/module.h"
#include "modules/search/module.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Tasks: list, board, detail, creation, edits, state commands, board moves and trash, with their
// comments, activity and linked documents through the shared modules.
namespace tesela::modules::work {

std::vector<http::Operation> operations(App& app);

// How tasks take part in the shared comments and attachments.
comments::Host commentHost();
attachments::Host attachmentHost();
// Every task and project for the global search's rebuild.
search::Source searchSource();

// A task another module creates for the person (a message turned into a task): inserted in the
// company with its history line and audit entry; answers its id.
struct TaskFromElsewhere {
  std::string companyId, title, description, priority, historyLine;
  std::optional<std::string> assigneeId;
  std::optional<int64_t> dueAt;  // an all-day due date falls on the Mexico City day of this instant
  bool dueAllDay = false;
};
std::string createTask(App& app, const http::Context& ctx, const TaskFromElsewhere& t);

// Refuses (422 PROJECT_INVALID) a project that is not a live one of `companyId` the person may see:
// for the modules that file records under a project.
void requireLinkableProject(App& app, const http::Context& ctx, const std::string& companyId,
                            const std::string& projectId);

// A working week of tasks, subtasks, comments and activity around the Mexico City day of `nowMs`.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::work
