#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "http/api.h"

namespace tesela {
struct App;
}

// The notifications tasks and projects send, in the writer's transaction.
namespace tesela::modules::work::notices {

// Tells the task's assignee, when the write gave it to someone else than `before`.
void assignment(App& app, const http::Context& ctx, const std::optional<std::string>& before, const std::string& taskId);

// The record a comment was written on.
struct Commented {
  std::string entityType;  // task | project
  std::string id, companyId, title;
};
// Tells each person the new comment mentions; of a restricted project, only those who see it.
void mentions(App& app, const http::Context& ctx, const Commented& on, const nlohmann::json& comment);

// Tells a person added to a project's members.
void memberAdded(App& app, const http::Context& ctx, const std::string& userId, const std::string& projectId,
                 const std::string& companyId, const std::string& projectName);

}  // namespace tesela::modules::work::notices
