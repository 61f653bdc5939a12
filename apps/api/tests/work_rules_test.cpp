// The tasks module's rules, without a database.
#include <gtest/gtest.h>


#include <nlohmann/json.hpp>

#include "http/api.h"
#include "modules/work/rules.h"
#include "modules/work/wire.h"

using namespace tesela::modules::work;
using tesela::http::ApiError;

namespace {

// A task with the given status in company c1, assigned to u1. Every other field keeps its default,
// so each case sets only what it tests.
Task task(const std::string& status) {
  Task t;
  t.id = "t1";
  t.companyId = "c1";
  t.status = status;
  t.assigneeId = "u1";
  return t;
}

// The code and message of the refusal `fn` throws, or "" when it throws none.
template <typename F>
std::string refusal(F&& fn) {
  try {
    fn();
  } catch (const ApiError& e) {
    return e.code + ": " + e.what();
  }
  // Exceptions other than ApiError are not caught and fail the test.
  return "";
}

// Joins with bare commas, so an empty list gives "" and action lists compare as one string.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

TEST(WorkRules, AllowedActionsFollowStateTrashAndGrants) {
  // Each role sets one more of the three flags than the one before it.
  const Grants reader{true, false, false}, editor{true, true, false}, admin{true, true, true};
  Task closedParent = task("done");
  closedParent.parentStatus = "done";
  Task trashed = task("pending");
  trashed.deletedAt = 1;
  Task trashedUnderTrashedParent = trashed;
  trashedUnderTrashedParent.parentDeletedAt = 1;
  struct Case {
    Grants grants;
    Task t;
    std::string actions;
  };
  // Each expected list gives both the allowed actions and their order. A reader may only comment.
  // A trashed task offers only restore, and only to an editor, and even then not when its parent
  // is trashed too.
  const Case cases[] = {
      {reader, task("pending"), "comment"},
      {editor, task("pending"), "start,block,complete,cancel,edit,delete,comment"},
      {editor, task("blocked"), "unblock,cancel,edit,delete,comment"},
      {admin, task("in_progress"), "pause,block,complete,cancel,edit,delete,comment,set_evidence_rule"},
      {admin, task("done"), "reopen,delete,comment"},
      {editor, closedParent, "delete,comment"},  // a subtask reopens only under an open parent
      {editor, trashed, "restore"},
      {editor, trashedUnderTrashedParent, ""},
      {reader, trashed, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(allowedActions(c.grants, c.t)), c.actions) << c.t.status;
  // Attachments stay editable on a done task but not on a cancelled one, and never for a reader.
  EXPECT_TRUE(attachmentsEditable(editor, task("done")));
  EXPECT_FALSE(attachmentsEditable(editor, task("cancelled")));
  EXPECT_FALSE(attachmentsEditable(reader, task("pending")));
}

TEST(WorkRules, CommandsLeadWhereTheStateMachineSaysOrAreRefused) {
  Command start{.name = "start"};
  // start moves a pending task to in_progress, while from blocked it is refused with
  // INVALID_TRANSITION.
  EXPECT_EQ(transition(task("pending"), start, std::nullopt).status, "in_progress");
  EXPECT_EQ(refusal([&] { transition(task("blocked"), start, std::nullopt); }),
            "INVALID_TRANSITION: Ese movimiento no está disponible para esta tarea.");
  Command unblock{.name = "unblock", .unblockTo = "pending"};
  // unblockTo chooses the status to return to, and the summary names it: pending shows as
  // "Pendiente".
  EXPECT_EQ(transition(task("blocked"), unblock, std::nullopt).summary, "desbloqueó la tarea (Pendiente).");
  // reopen leads to in_progress from done but to pending from cancelled.
  EXPECT_EQ(transition(task("done"), {.name = "reopen", .reason = "x"}, std::nullopt).status, "in_progress");
  EXPECT_EQ(transition(task("cancelled"), {.name = "reopen", .reason = "x"}, std::nullopt).status, "pending");

  Task sub = task("done");
  sub.parentStatus = "cancelled";
  // A subtask cannot be reopened while its parent is closed; here the parent is cancelled.
  EXPECT_EQ(refusal([&] { transition(sub, {.name = "reopen", .reason = "x"}, std::nullopt); }),
            "PARENT_CLOSED: Reabre primero la tarea principal.");
  Task parent = task("pending");
  parent.subOpen = 2;
  EXPECT_NE(refusal([&] { transition(parent, {.name = "cancel", .reason = "x"}, std::nullopt); }).find("OPEN_SUBTASKS"),
            std::string::npos);
  // With open subtasks, cancel is refused unless cascade is set.
  EXPECT_EQ(transition(parent, {.name = "cancel", .reason = "x", .cascade = true}, std::nullopt).status, "cancelled");
  Task gone = task("pending");
  gone.deletedAt = 5;
  // A task with deletedAt set refuses commands such as start.
  EXPECT_NE(refusal([&] { transition(gone, start, std::nullopt); }).find("INVALID_TRANSITION"), std::string::npos);
}

TEST(WorkRules, CompletingNeedsClosedSubtasksAnAssigneeAndRequiredEvidence) {
  const Command complete{.name = "complete"};
  Task one = task("in_progress");
  one.subOpen = 1;
  // The message follows the count: 1 gives the singular wording, 3 the plural.
  EXPECT_EQ(refusal([&] { transition(one, complete, std::nullopt); }),
            "OPEN_SUBTASKS: La tarea tiene 1 subtarea abierta: termínala o cancélala primero.");
  one.subOpen = 3;
  EXPECT_EQ(refusal([&] { transition(one, complete, std::nullopt); }),
            "OPEN_SUBTASKS: La tarea tiene 3 subtareas abiertas: termínalas o cancélalas primero.");

  Task nobody = task("pending");
  nobody.assigneeId.reset();
  // Completing with no assignee is refused. Naming one needs a Candidate: with its flag false the
  // name is refused, and with it true the task gets u2.
  EXPECT_NE(refusal([&] { transition(nobody, complete, std::nullopt); }).find("ASSIGNEE_REQUIRED"), std::string::npos);
  const Command toOther{.name = "complete", .assigneeId = std::optional<std::string>("u2")};
  EXPECT_NE(refusal([&] { transition(nobody, toOther, Candidate{"Ana", false}); }).find("ASSIGNEE_INVALID"),
            std::string::npos);
  EXPECT_EQ(transition(nobody, toOther, Candidate{"Ana", true}).assigneeId, "u2");

  Task evidence = task("pending");
  evidence.requiresEvidence = true;
  // A task that requires evidence cannot be completed without it, and a note or one document is
  // enough.
  EXPECT_NE(refusal([&] { transition(evidence, complete, std::nullopt); }).find("EVIDENCE_REQUIRED"), std::string::npos);
  Command withNote = complete;
  withNote.evidenceNote = "Firmado";
  EXPECT_EQ(transition(evidence, withNote, std::nullopt).status, "done");
  // A note of only whitespace does not count as evidence.
  evidence.evidenceNote = "  \n";  // a blank note is no evidence
  EXPECT_FALSE(hasEvidence(evidence));
  evidence.evidenceDocs = 1;
  EXPECT_EQ(transition(evidence, complete, std::nullopt).status, "done");
}

TEST(WorkRules, AnEditChangesOnlyWhatDiffersAndRefusesWhatCannotBe) {
  Task t = task("pending");
  t.title = "Uno";
  t.priority = "medium";
  // Values equal to the current ones give no summaries, so nothing is recorded.
  EXPECT_TRUE(planEdit(t, {.title = "Uno", .priority = "medium"}, std::nullopt).summaries.empty());
  // Summaries come in title, priority, assignee order. An assigneeId that is an empty optional
  // means the assignee is removed.
  auto plan = planEdit(t, {.title = "Dos", .priority = "urgent", .assigneeId = std::optional<std::string>()}, std::nullopt);
  EXPECT_EQ(joined(plan.summaries), "cambió el título a «Dos».,cambió la prioridad a Urgente.,quitó al responsable.");
  EXPECT_NE(refusal([&] { planEdit(t, {.assigneeId = std::optional<std::string>("u2")}, Candidate{"Ana", false}); })
                .find("ASSIGNEE_INVALID"),
            std::string::npos);
  t.projectId = "p1";
  t.parentId = "t0";
  // The project of a subtask (parentId set) cannot be cleared.
  EXPECT_NE(refusal([&] { planEdit(t, {.projectId = std::optional<std::string>()}, std::nullopt); })
                .find("SUBTASK_PROJECT_FIXED"),
            std::string::npos);
}

TEST(WorkRules, DueDatesTrashAndBoardRanks) {
  Task timed = task("pending");
  timed.dueAt = 1000;
  // A task is overdue only once now is past dueAt, so 1000 is not overdue at 1000 but is at 1001.
  // A done task is not overdue even long after its due time.
  EXPECT_TRUE(isOverdue(timed, 1001));
  EXPECT_FALSE(isOverdue(timed, 1000));
  timed.status = "done";
  EXPECT_FALSE(isOverdue(timed, 5000));

  Task trashed = task("pending");
  trashed.deletedAt = 0;
  // A task deleted at 0 can still be restored at exactly kTrashKeepMs, but one unit later the
  // restore has expired. A task that is not in the trash is refused as an invalid transition.
  EXPECT_EQ(refusal([&] { checkRestorable(trashed, kTrashKeepMs); }), "");
  EXPECT_NE(refusal([&] { checkRestorable(trashed, kTrashKeepMs + 1); }).find("RESTORE_EXPIRED"), std::string::npos);
  EXPECT_NE(refusal([&] { checkRestorable(task("pending"), 0); }).find("INVALID_TRANSITION"), std::string::npos);

  // Between two ranks the midpoint is used: 100 and 200 give 150. Adjacent ranks leave no integer,
  // so nullopt is returned. With one neighbour, the rank steps kRankStep away from it, and with
  // none the third argument is used.
  EXPECT_EQ(rankBetween(100, 200, 7), 150);
  EXPECT_EQ(rankBetween(100, 101, 7), std::nullopt);  // no room: spread the ranks first
  EXPECT_EQ(rankBetween(100, std::nullopt, 7), 100 + kRankStep);
  EXPECT_EQ(rankBetween(std::nullopt, 100, 7), 100 - kRankStep);
  EXPECT_EQ(rankBetween(std::nullopt, std::nullopt, 7), 7);
  // Days are counted from 1970-01-01, which was a Thursday. Each day maps back to the Monday on or
  // before it: days 0 to 3 map to -3, and day 4 is itself a Monday.
  EXPECT_EQ(mondayOf(0), -3);   // 1970-01-01 was a Thursday
  EXPECT_EQ(mondayOf(-3), -3);
  EXPECT_EQ(mondayOf(3), -3);   // Sunday
  EXPECT_EQ(mondayOf(4), 4);
}

// The limit on a title is in characters: 200 "ñ" (400 bytes) pass both readers, and one character
// more is refused.
TEST(WorkWire, ATitleIsMeasuredInCharactersNotBytes) {
  tesela::http::Request req;
  tesela::http::Response res;
  tesela::http::Operation op;
  tesela::http::Context ctx(req, res, op);
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "ñ";  // 400 bytes
  ctx.body() = {{"title", accented}, {"version", 1}};
  EXPECT_EQ(wire::readNewTask(ctx).title, accented);
  EXPECT_EQ(wire::readEdit(ctx).edit.title, accented);
  ctx.body()["title"] = accented + "a";
  EXPECT_EQ(refusal([&] { wire::readNewTask(ctx); }), "VALIDATION_ERROR: Revisa los datos enviados.");
  EXPECT_EQ(refusal([&] { wire::readEdit(ctx); }), "VALIDATION_ERROR: Revisa los datos enviados.");
}

}  // namespace
