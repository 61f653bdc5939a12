#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The tasks module's own logic, with no database and no HTTP: states and commands, what a person
// may do with a task, derived flags and board ranks.
namespace tesela::modules::work {

constexpr int64_t kDayMs = 24LL * 3600 * 1000;
constexpr int64_t kTrashKeepMs = 30 * kDayMs;       // restorable this long
constexpr int64_t kClosedOnBoardMs = 30 * kDayMs;   // done and cancelled cards shown this long
constexpr int64_t kRankStep = 1024;
constexpr int kBoardColumnLimit = 100;

// The module's permission keys.
inline const std::string kRead = "tasks:read";
inline const std::string kCreate = "tasks:create";
inline const std::string kUpdate = "tasks:update";
inline const std::string kAdmin = "tasks:admin";

extern const std::vector<std::string> kStatuses;    // in board order
extern const std::vector<std::string> kPriorities;  // most urgent first
extern const std::vector<std::string> kCommands;

// A task as stored, with its counts and its parent's state.
struct Task {
  std::string id, companyId, title, description, status, priority, taskType, taskTypeName;
  std::optional<std::string> projectId, projectCode, projectName, projectConfidentiality, parentId, assigneeId,
      assigneeName, evidenceNote, blockedReason,
      cancelledReason, parentStatus;
  std::optional<int64_t> dueAt, dueDay, deletedAt, parentDeletedAt;
  bool dueAllDay = false, requiresEvidence = false, assigneeHasAccess = false;
  bool projectSeen = false;  // the reading person owns or belongs to its restricted project
  int64_t createdAt = 0, updatedAt = 0, version = 0, rank = 0, subTotal = 0, subOpen = 0, comments = 0,
          evidenceDocs = 0;
};

bool isOpen(const std::string& status);
int priorityRank(const std::string& priority);
std::string priorityLabel(const std::string& priority);
std::string statusLabel(const std::string& status);
// Commands legal from a status, in their fixed order.
std::vector<std::string> commandsFrom(const std::string& status);

bool hasEvidence(const Task& t);
// Open, not in the trash and past its due time (an all-day task: past its Mexico City day).
bool isOverdue(const Task& t, int64_t now);

// What the person holds in the task's company.
struct Grants {
  bool read = false, update = false, admin = false;
};
std::vector<std::string> allowedActions(const Grants& g, const Task& t);
// Documents may be unlinked while the task can be edited, or reopened after it was done.
bool attachmentsEditable(const Grants& g, const Task& t);

// A new subtask's parent must be an open task of the same company outside the trash, and not a
// subtask itself (one level only).
void checkParent(const Task* parent, const std::string& companyId);
// A task in the trash comes back within 30 days, and only after its parent.
void checkRestorable(const Task& t, int64_t now);

// Someone a task may be given to, as the store found them.
struct Candidate {
  std::string name;
  bool canReceive = false;
};

// A due date on the Mexico City calendar: none, a day, or a day and time.
struct Due {
  std::optional<int64_t> at, day;
  bool allDay = false;
};

// A change of a task's fields; absent members are left as they are.
struct TaskEdit {
  std::optional<std::string> title, description, priority;
  std::optional<std::optional<std::string>> assigneeId, projectId;
  std::optional<Due> due;
};
struct EditPlan {
  bool title = false, description = false, priority = false, assignee = false, project = false, due = false;
  std::vector<std::string> summaries;  // one activity line per change, in order
};
// What actually changes and the lines it leaves; refuses an assignee who cannot receive tasks and
// a project the handler did not find for the person (`projectName` absent).
EditPlan planEdit(const Task& t, const TaskEdit& e, const std::optional<Candidate>& assignee,
                  const std::optional<std::string>& projectName = std::nullopt);

// A state command with what it carries.
struct Command {
  std::string name;                                  // start, pause, block, unblock, complete, cancel, reopen
  std::string reason;                                // block, cancel, reopen
  std::string unblockTo = "in_progress";             // unblock
  std::optional<std::optional<std::string>> assigneeId;  // complete
  std::optional<std::string> evidenceNote;           // complete
  bool cascade = false;                              // cancel: the open subtasks too
};
struct Transition {
  std::string status;
  std::string summary;
  std::optional<std::string> assigneeId;  // complete: the person it ends with
};
// Where a command leads from the task's state, or its refusal. `assignee` is the person the
// command names (complete), when it names one.
Transition transition(const Task& t, const Command& c, const std::optional<Candidate>& assignee);

// A card may sit next to another only in the same company, column and outside the trash.
bool sameColumn(const Task& moving, const Task& neighbour);
// The rank between two neighbours (either may be absent); nothing when there is no room left.
std::optional<int64_t> rankBetween(const std::optional<int64_t>& above, const std::optional<int64_t>& below,
                                   int64_t current);

// The Monday of a day number (days since 1970-01-01, a Thursday).
int64_t mondayOf(int64_t day);

}  // namespace tesela::modules::work
