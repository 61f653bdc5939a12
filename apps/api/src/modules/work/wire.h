#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/work/store.h"

// The tasks module's requests read with Fields, and its records written as the contract's JSON.
namespace tesela::modules::work::wire {

// What the person holds in a company, for the rules.
Grants grantsOf(const http::Context& ctx, const std::string& companyId);

// ?trash=true: the list of the trash, which needs tasks:update.
bool wantsTrash(const http::Context& ctx);
// The list (`list`) or board filters of the query, checked against their allow-lists.
store::Filter readFilter(const http::Context& ctx, bool list);
std::optional<store::ListPosition> readListPosition(const http::PageRequest& page);
// The column asked for by `status` (one of the five), where its page starts (`cursor`) and its `limit`.
struct ColumnQuery {
  std::string status;
  std::optional<store::BoardPosition> after;
  int limit = kBoardColumnLimit;
};
ColumnQuery readColumnQuery(const http::Context& ctx);

struct NewTaskInput {
  std::string title, priority = "medium", taskType = "general";
  std::optional<std::string> description, assigneeId, projectId, parentId;
  Due due;
};
NewTaskInput readNewTask(const http::Context& ctx);
struct Versioned {
  int64_t version = 0;
};
struct EditInput : Versioned {
  TaskEdit edit;
};
EditInput readEdit(const http::Context& ctx);
struct CommandInput : Versioned {
  Command command;
};
CommandInput readCommand(const http::Context& ctx, const std::string& name);
struct MoveInput : Versioned {
  std::optional<std::string> beforeTaskId, afterTaskId;
};
MoveInput readMove(const http::Context& ctx);
struct EvidenceRuleInput : Versioned {
  bool requiresEvidence = false;
};
EvidenceRuleInput readEvidenceRule(const http::Context& ctx);
Versioned readVersion(const http::Context& ctx);

nlohmann::json task(const http::Context& ctx, const Task& t);
nlohmann::json detail(const http::Context& ctx, const Task& t, const std::vector<Task>& subtasks);
// One page of the list: `rows` may hold one more than `limit`, which only tells that more follow.
std::string listPage(const http::Context& ctx, std::vector<Task>& rows, int limit);
std::string board(const http::Context& ctx, const std::vector<store::BoardColumn>& columns);
std::string boardPage(const http::Context& ctx, const store::BoardColumn& column);
nlohmann::json assignees(const std::vector<store::Person>& people);
nlohmann::json taskTypes(const std::vector<store::TaskType>& types);

}  // namespace tesela::modules::work::wire
