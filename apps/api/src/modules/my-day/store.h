#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modules/my-day/rules.h"

namespace tesela::db {
class Connection;
}

// Every SQL statement of My Day.
namespace tesela::modules::my_day::store {

struct Company {
  std::string id, code, name, color;
};
std::vector<Company> companies(db::Connection& conn, const std::vector<std::string>& ids);

// A task as My Day lists it.
struct DueTask {
  std::string id, title, status, priority, companyId;
  std::optional<int64_t> dueAt, dueDay;
  std::optional<std::string> assigneeName;
};
struct TaskSection {
  int64_t total = 0;
  std::vector<DueTask> items;  // the first kSectionLimit by due time
};
enum class TaskKind { Overdue, DueToday, Mine };
// Open tasks of the companies: overdue or due on `day` (measured against `now` when `day` is
// today), or assigned to `userId` and due by `day`. `onlyOf` keeps those assigned to one person.
TaskSection tasks(db::Connection& conn, const std::vector<std::string>& companies, TaskKind kind, int64_t day,
                  bool isToday, int64_t now, const std::string& userId, const std::optional<std::string>& onlyOf);

struct Person {
  std::string id, displayName;
};
// The company's active people with My Day.
std::vector<Person> people(db::Connection& conn, const std::string& companyId);
bool hasMyDay(db::Connection& conn, const std::string& userId, const std::string& companyId);

std::optional<Priority> find(db::Connection& conn, const std::string& id);
// The day's priorities the person owns (active, done, proposed) or proposed to others (not dropped).
std::vector<Priority> section(db::Connection& conn, const std::vector<std::string>& companies, const std::string& day,
                              const std::string& userId);
// The person's own list of a day in one company, in its order.
std::vector<Priority> ownList(db::Connection& conn, const std::string& owner, const std::string& companyId,
                              const std::string& day);
int64_t openCount(db::Connection& conn, const std::string& owner, const std::string& companyId, const std::string& day);

struct NewPriority {
  std::string id, companyId, owner, day, title, status;
  std::optional<std::string> note, proposedBy, carriedFrom;
};
// Added last in the owner's list of the day.
void insert(db::Connection& conn, const NewPriority& p, int64_t now);
void edit(db::Connection& conn, const std::string& id, const std::string& title, const std::optional<std::string>& note,
          int64_t now);
void setStatus(db::Connection& conn, const std::string& id, const std::string& status,
               const std::optional<std::string>& declineReason, int64_t now);
void setPosition(db::Connection& conn, const std::string& id, int64_t position, int64_t now);
// The active priorities of a day not carried to another day yet, in order.
std::vector<Priority> carriable(db::Connection& conn, const std::string& owner, const std::string& companyId,
                                const std::string& day);

}  // namespace tesela::modules::my_day::store
