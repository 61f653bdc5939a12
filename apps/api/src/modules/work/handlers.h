#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "http/api.h"
#include "modules/work/rules.h"

namespace tesela {
struct App;
}

// One function per operation of the route table, and the few steps they share.
namespace tesela::modules::work::handlers {

// The task when the person may read it in its company; 404 otherwise.
Task load(App& app, const http::Context& ctx, const std::string& id);
// The task as the detail answer: with its subtasks.
nlohmann::json detail(App& app, const http::Context& ctx, const Task& t);
nlohmann::json reload(App& app, const http::Context& ctx, const std::string& id);
// The person may change the task with `permission` (403) and sent its current version (409 with
// the current detail).
void checkChange(App& app, const http::Context& ctx, const Task& t, int64_t version,
                 const std::string& permission = kUpdate);
// A line of the task's history.
void note(App& app, const http::Context& ctx, const std::string& companyId, const std::string& taskId,
          const std::string& action, const std::string& summary);

void list(App& app, http::Context& ctx);
void board(App& app, http::Context& ctx);
void boardColumn(App& app, http::Context& ctx);
void assignees(App& app, http::Context& ctx);
void taskTypes(App& app, http::Context& ctx);
void get(App& app, http::Context& ctx);
void create(App& app, http::Context& ctx);
void update(App& app, http::Context& ctx);
void trash(App& app, http::Context& ctx);
void restore(App& app, http::Context& ctx);

void command(App& app, http::Context& ctx, const std::string& name);
void move(App& app, http::Context& ctx);
void evidenceRule(App& app, http::Context& ctx);

void listComments(App& app, http::Context& ctx);
void comment(App& app, http::Context& ctx);
void listActivity(App& app, http::Context& ctx);
void listAttachments(App& app, http::Context& ctx);
void linkAttachment(App& app, http::Context& ctx);
// The task of a document about to be unlinked: its company, when the person may change it.
std::string openForAttachmentChange(App& app, const http::Context& ctx, const std::string& taskId);

}  // namespace tesela::modules::work::handlers
