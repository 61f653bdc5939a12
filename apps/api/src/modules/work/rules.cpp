/*
 * Holds the tasks module's rules with no storage: status and priority lists, labels, the commands
 * each status allows, what a person may do, and the checks and plans handlers run before writing.
 * Callers load Task records and Candidates first. planEdit and transition then decide the outcome
 * or call http::fail with a message from texts. commandsFrom is consulted by both allowedActions
 * and transition, so the commands offered and the commands accepted come from the same table.
 */
#include "modules/work/rules.h"

#include <algorithm>

#include "core/text.h"
#include "core/timezone.h"
#include "modules/work/texts.h"

namespace tesela::modules::work {

const std::vector<std::string> kStatuses = {"pending", "in_progress", "blocked", "done", "cancelled"};
const std::vector<std::string> kPriorities = {"urgent", "high", "medium", "low"};
const std::vector<std::string> kCommands = {"start", "pause", "block", "unblock", "complete", "cancel", "reopen"};

bool isOpen(const std::string& status) { return status == "pending" || status == "in_progress" || status == "blocked"; }

// Returns the index in kPriorities, so urgent is 0 and low is 3. An unknown value gets 2, the same
// rank as medium.
int priorityRank(const std::string& priority) {
  for (size_t i = 0; i < kPriorities.size(); ++i)
    if (kPriorities[i] == priority) return static_cast<int>(i);
  return 2;
}

// Anything not matched, medium included, gets the medium label.
std::string priorityLabel(const std::string& priority) {
  if (priority == "urgent") return "Urgente";
  if (priority == "high") return "Alta";
  if (priority == "low") return "Baja";
  return "Media";
}

// An unknown status gets the pending label.
std::string statusLabel(const std::string& status) {
  if (status == "in_progress") return "En curso";
  if (status == "blocked") return "Bloqueada";
  if (status == "done") return "Terminada";
  if (status == "cancelled") return "Cancelada";
  return "Pendiente";
}

// Done and cancelled allow only reopen, and an unknown status allows nothing.
std::vector<std::string> commandsFrom(const std::string& status) {
  if (status == "pending") return {"start", "block", "complete", "cancel"};
  if (status == "in_progress") return {"pause", "block", "complete", "cancel"};
  if (status == "blocked") return {"unblock", "cancel"};
  if (status == "done" || status == "cancelled") return {"reopen"};
  return {};
}

// Evidence is either at least one evidence document or a note with non-blank text.
bool hasEvidence(const Task& t) { return t.evidenceDocs > 0 || (t.evidenceNote && !isBlank(*t.evidenceNote)); }

bool isOverdue(const Task& t, int64_t now) {
  if (!isOpen(t.status) || t.deletedAt || !t.dueAt) return false;
  // All-day tasks compare calendar days, so a task due today is not overdue until that local day
  // ends. Timed tasks compare instants.
  if (t.dueAllDay) return *t.dueDay < tz::localDay(now);
  return *t.dueAt < now;
}

std::vector<std::string> allowedActions(const Grants& g, const Task& t) {
  std::vector<std::string> out;
  // A trashed task offers only restore, and only to someone who can update while its parent is not
  // also in the trash.
  if (t.deletedAt) {
    if (g.update && !t.parentDeletedAt) out.push_back("restore");
    return out;
  }
  if (g.update) {
    for (auto& c : commandsFrom(t.status)) {
      // A subtask reopens only under an open parent.
      if (c == "reopen" && t.parentStatus && !isOpen(*t.parentStatus)) continue;
      out.push_back(c);
    }
    // Edit is offered only for open tasks, while delete is offered in any state to those who can
    // update.
    if (isOpen(t.status)) out.push_back("edit");
    out.push_back("delete");
  }
  if (g.read) out.push_back("comment");
  if (g.admin && isOpen(t.status)) out.push_back("set_evidence_rule");
  return out;
}

// Relies on allowedActions. A done task qualifies only while it could be reopened, that is with
// update rights and no closed parent. A cancelled task never qualifies, because it has neither
// edit nor done status.
bool attachmentsEditable(const Grants& g, const Task& t) {
  const auto actions = allowedActions(g, t);
  auto has = [&](const char* a) { return std::find(actions.begin(), actions.end(), a) != actions.end(); };
  return has("edit") || (t.status == "done" && has("reopen"));
}

void checkParent(const Task* parent, const std::string& companyId) {
  // The checks run in order, each calling http::fail with its own text. A missing, other-company
  // or trashed parent is checked first, then a parent that is itself a subtask, then a closed
  // parent.
  if (!parent || parent->companyId != companyId || parent->deletedAt) http::fail(texts::kParentInvalid);
  if (parent->parentId) http::fail(texts::kNestedSubtask);
  if (!isOpen(parent->status)) http::fail(texts::kParentClosedForSubtasks);
}

void checkRestorable(const Task& t, int64_t now) {
  if (!t.deletedAt) http::fail(texts::kNotInTrash);
  if (t.parentDeletedAt) http::fail(texts::kParentInTrash);
  // Trash age is measured from deletion. At exactly 30 days the task can still be restored; one
  // millisecond later it cannot.
  if (now - *t.deletedAt > kTrashKeepMs) http::fail(texts::kRestoreExpired);
}

EditPlan planEdit(const Task& t, const TaskEdit& e, const std::optional<Candidate>& assignee,
                  const std::optional<std::string>& projectName) {
  EditPlan plan;
  // Only fields present in the edit and different from the stored value count. Resending unchanged
  // values therefore yields an empty plan with no summaries.
  if (e.title && *e.title != t.title) {
    plan.title = true;
    plan.summaries.push_back("cambió el título a «" + *e.title + "».");
  }
  if (e.description && *e.description != t.description) {
    plan.description = true;
    plan.summaries.push_back("cambió la descripción.");
  }
  if (e.priority && *e.priority != t.priority) {
    plan.priority = true;
    plan.summaries.push_back("cambió la prioridad a " + priorityLabel(*e.priority) + ".");
  }
  // The outer optional means the field was sent; an inner null means unassign. A new person must
  // come with a Candidate that can receive tasks.
  if (e.assigneeId && *e.assigneeId != t.assigneeId) {
    if (*e.assigneeId && !(assignee && assignee->canReceive)) http::fail(texts::kAssigneeInvalid);
    plan.assignee = true;
    plan.summaries.push_back(*e.assigneeId ? "asignó la tarea a " + assignee->name + "." : "quitó al responsable.");
  }
  // A subtask's project cannot be changed. Setting a project needs projectName from the handler,
  // while clearing it needs nothing.
  if (e.projectId && *e.projectId != t.projectId) {
    if (t.parentId) http::fail(texts::kSubtaskProjectFixed);
    if (*e.projectId && !projectName) http::fail(texts::kProjectInvalid);
    plan.project = true;
    plan.summaries.push_back(*e.projectId ? "pasó la tarea al proyecto «" + *projectName + "»." : "quitó el proyecto.");
  }
  // A due change counts when the instant or the all-day flag differs. The day field is not
  // compared on its own.
  if (e.due && (e.due->at != t.dueAt || e.due->allDay != t.dueAllDay)) {
    plan.due = true;
    plan.summaries.push_back(e.due->at ? "cambió el vencimiento." : "quitó la fecha de vencimiento.");
  }
  return plan;
}

Transition transition(const Task& t, const Command& c, const std::optional<Candidate>& assignee) {
  const auto legal = commandsFrom(t.status);
  // The command must be listed by commandsFrom for the current status, and a trashed task accepts
  // no command.
  if (t.deletedAt || std::find(legal.begin(), legal.end(), c.name) == legal.end()) http::fail(texts::kInvalidTransition);
  if (c.name == "start") return {"in_progress", "inició la tarea.", {}};
  if (c.name == "pause") return {"pending", "pausó la tarea.", {}};
  if (c.name == "block") return {"blocked", "bloqueó la tarea: " + c.reason, {}};
  if (c.name == "unblock") return {c.unblockTo, "desbloqueó la tarea (" + statusLabel(c.unblockTo) + ").", {}};
  if (c.name == "complete") {
    if (t.subOpen > 0) texts::failOpenSubtasks(t.subOpen);
    // An absent assigneeId keeps the current assignee. A sent null leaves no one, which is
    // refused. A different person must be able to receive the task.
    const std::optional<std::string> person = c.assigneeId ? *c.assigneeId : t.assigneeId;
    if (!person) http::fail(texts::kAssigneeRequired);
    if (person != t.assigneeId && !(assignee && assignee->canReceive)) http::fail(texts::kAssigneeInvalid);
    // Required evidence may come from the command's note or from what the task already has.
    if (t.requiresEvidence && !c.evidenceNote && !hasEvidence(t)) http::fail(texts::kEvidenceRequired);
    return {"done", "terminó la tarea.", person};
  }
  if (c.name == "cancel") {
    // Open subtasks block a cancel unless cascade is set.
    if (t.subOpen > 0 && !c.cascade) http::fail(texts::kOpenSubtasksOnCancel);
    return {"cancelled", "canceló la tarea: " + c.reason, {}};
  }
  // reopen
  if (t.parentStatus && !isOpen(*t.parentStatus)) http::fail(texts::kParentClosed);
  // Only reopen reaches this point, from done or cancelled. Done goes back to in progress and
  // cancelled back to pending.
  return {t.status == "done" ? "in_progress" : "pending", "reabrió la tarea: " + c.reason, {}};
}

bool sameColumn(const Task& moving, const Task& neighbour) {
  return neighbour.id != moving.id && neighbour.companyId == moving.companyId && neighbour.status == moving.status &&
         !neighbour.deletedAt;
}

std::optional<int64_t> rankBetween(const std::optional<int64_t>& above, const std::optional<int64_t>& below,
                                   int64_t current) {
  // With both neighbours the midpoint is used; for example, 1024 and 2048 give 1536. A gap under
  // 2, such as 10 and 11, has no integer between and yields nothing. With one neighbour the rank
  // steps 1024 past it, and with none the current rank stays.
  if (above && below) {
    if (*below - *above < 2) return std::nullopt;
    return *above + (*below - *above) / 2;
  }
  if (above) return *above + kRankStep;
  if (below) return *below - kRankStep;
  return current;
}

// Day 0 is a Thursday, so (day + 3) % 7 counts days since Monday, and the second modulo keeps
// negative days in range. Days 4 and 6 both give 4, and day -5 gives -10.
int64_t mondayOf(int64_t day) { return day - ((day + 3) % 7 + 7) % 7; }

}  // namespace tesela::modules::work
