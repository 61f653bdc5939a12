#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "modules/work/rules.h"

namespace tesela::db {
class Connection;
}

// Every SQL statement of the tasks module.
namespace tesela::modules::work::store {

// The list and board filters, already checked against their allow-lists.
struct Filter {
  std::optional<std::string> projectId;  // an id, or "none"
  enum class Assignee { Any, Person, None, NoAccess } assignee = Assignee::Any;
  std::string assigneeId;                // with Assignee::Person
  std::optional<std::string> priority;
  std::optional<std::string> due;        // overdue | today | week | none
  std::optional<std::string> text;
  // The list only; the board always shows every state outside the trash.
  bool list = false;
  bool trash = false;
  std::optional<std::set<std::string>> statuses;  // absent: the open ones (outside the trash)
};

std::optional<Task> find(db::Connection& conn, const std::string& id);
// A task's subtasks, oldest first; those in the trash too when the task is there.
std::vector<Task> subtasks(db::Connection& conn, const Task& parent);

// The list's order: priority, then due time (none last), then id.
struct ListPosition {
  int64_t priorityRank = 0, dueAt = 0;
  std::string id;
};
constexpr int64_t kNoDue = 9'000'000'000'000'000'000LL;  // the due time sorted after every real one
ListPosition positionOf(const Task& t);
// Up to `limit` + 1 tasks after `after`: the extra one tells that another page follows.
std::vector<Task> listPage(db::Connection& conn, const std::vector<std::string>& companies, const Filter& f,
                           const std::optional<ListPosition>& after, int limit, int64_t now);

struct BoardColumn {
  std::string status;
  int64_t total = 0;        // counted on the first page only
  std::vector<Task> cards;  // in board order, at most the page's limit
  bool more = false;        // more cards follow the last one
};
// A card's place in the board order, where the next page of its column starts.
struct BoardPosition {
  int64_t rank = 0;
  std::string id;
};
// The first cards of a status, or with `after` those that follow that place.
BoardColumn boardColumn(db::Connection& conn, const std::vector<std::string>& companies, const Filter& f,
                        const std::string& status, int64_t now, const std::optional<BoardPosition>& after = std::nullopt,
                        int limit = kBoardColumnLimit);

struct Person {
  std::string id, displayName;
};
// The company's active people who can see its tasks.
std::vector<Person> assignees(db::Connection& conn, const std::string& companyId);
struct TaskType {
  std::string key, name;
  bool requiresEvidence = false;
};
std::vector<TaskType> taskTypes(db::Connection& conn);
std::optional<TaskType> taskType(db::Connection& conn, const std::string& key);
// Whether someone can receive the company's tasks, and their name.
Candidate candidate(db::Connection& conn, const std::string& companyId, const std::string& userId);

// A new card's board rank: first in the company's board order.
int64_t firstRank(db::Connection& conn, const std::string& companyId);

struct NewTask {
  std::string id, companyId, title, description, priority, taskType, createdBy;
  std::optional<std::string> parentId, projectId, assigneeId;
  Due due;
  bool requiresEvidence = false;
};
void insert(db::Connection& conn, const NewTask& t, int64_t now);
// Writes the changed fields of a plan and moves the version on.
void applyEdit(db::Connection& conn, const Task& t, const TaskEdit& e, const EditPlan& plan, int64_t now);
void applyCommand(db::Connection& conn, const Task& t, const Command& c, const Transition& to, int64_t now);
// Cancels the open subtasks with their parent; returns their ids.
std::vector<std::string> cancelOpenSubtasks(db::Connection& conn, const Task& parent, const std::string& reason,
                                            int64_t now);
// The task and its subtasks still outside go to the trash together.
void trash(db::Connection& conn, const Task& t, int64_t now);
// The task and the subtasks that went to the trash with it come back.
void restore(db::Connection& conn, const Task& t, int64_t now);
void setEvidenceRule(db::Connection& conn, const Task& t, bool required, int64_t now);

// Cards of the task's company and column strictly between two ranks.
int64_t cardsBetween(db::Connection& conn, const Task& t, int64_t above, int64_t below);
// Spreads the company's ranks out again, keeping their order.
void spreadRanks(db::Connection& conn, const std::string& companyId);
void setRank(db::Connection& conn, const Task& t, int64_t rank, int64_t now);

}  // namespace tesela::modules::work::store
