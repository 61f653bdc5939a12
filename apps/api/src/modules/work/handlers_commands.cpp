// State commands, board moves and the evidence rule.
#include <climits>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/work/handlers.h"
#include "modules/work/notices.h"
#include "modules/work/store.h"
#include "modules/work/texts.h"
#include "modules/work/wire.h"

namespace tesela::modules::work::handlers {

using http::Context;

// The task is loaded and the body read before checkChange, which refuses a missing permission
// (403) or a stale version (409). Only then are the assignee and the target state worked out. The
// changes follow in a fixed order: subtask cancellations first, then the task's own write, its
// history line, audit, notice, and the reloaded detail.
void command(App& app, Context& ctx, const std::string& name) {
  auto& conn = app.db.connection();
  const auto t = load(app, ctx, ctx.params.at("id"));
  const auto in = wire::readCommand(ctx, name);
  const auto& c = in.command;
  checkChange(app, ctx, t, in.version);
  std::optional<Candidate> assignee;
  // The nested optional tells an absent field from an explicit null. Only a named person is looked
  // up as a candidate of the task's company.
  if (c.assigneeId && *c.assigneeId) assignee = store::candidate(conn, t.companyId, **c.assigneeId);
  const auto to = transition(t, c, assignee);
  // With cascade, each open subtask is cancelled before the parent's own write, and each gets its
  // own history line carrying the reason.
  if (c.cascade)
    for (const auto& id : store::cancelOpenSubtasks(conn, t, c.reason, ctx.now))
      note(app, ctx, t.companyId, id, "cancel", "canceló la tarea con su tarea principal: " + c.reason);
  store::applyCommand(conn, t, c, to, ctx.now);
  note(app, ctx, t.companyId, t.id, name, to.summary);
  http::audit(conn, ctx, "tasks." + name, t.companyId, t.id);
  // t still holds the assignee from before the write. assignment rereads the task and sends a
  // notice only when the stored assignee differs from that one.
  notices::assignment(app, ctx, t.assigneeId, t.id);
  ctx.reply(200, reload(app, ctx, t.id));
}

namespace {

// The rank of a named neighbour card, which must still sit in the same column.
std::optional<int64_t> neighbourRank(db::Connection& conn, const Task& t, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  const auto n = store::find(conn, *id);
  if (!n || !sameColumn(t, *n)) http::fail(texts::kBoardStale);
  return n->rank;
}

}  // namespace

void move(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto t = load(app, ctx, ctx.params.at("id"));
  const auto in = wire::readMove(ctx);
  http::requirePermission(ctx, t.companyId, kUpdate);
  if (allowedActions(wire::grantsOf(ctx, t.companyId), t).empty()) http::failForbidden();
  http::checkVersion(in.version, t.version, [&] { return detail(app, ctx, t); });
  if (t.deletedAt) http::fail(texts::kInvalidTransition);
  // The before card gives the lower bound and the after card the upper one. A named card that is
  // gone or now sits in another column fails as a stale board.
  const auto above = neighbourRank(conn, t, in.beforeTaskId), below = neighbourRank(conn, t, in.afterTaskId);
  if (above && below && *above >= *below) http::fail(texts::kBoardStale);
  // Nothing of the same company and column may sit between the two named cards.
  if (store::cardsBetween(conn, t, above.value_or(INT64_MIN), below.value_or(INT64_MAX)) > 0)
    http::fail(texts::kBoardStale);
  // When the two ranks leave no room, rankBetween gives nothing. The company's ranks are then
  // spread apart and the whole move runs again, so permission, version and neighbours are checked
  // anew against the rewritten rows.
  const auto rank = rankBetween(above, below, t.rank);
  if (!rank) {
    store::spreadRanks(conn, t.companyId);
    return move(app, ctx);  // read the neighbours' new ranks
  }
  store::setRank(conn, t, *rank, ctx.now);
  ctx.reply(200, reload(app, ctx, t.id));
}

void evidenceRule(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto t = load(app, ctx, ctx.params.at("id"));
  const auto in = wire::readEvidenceRule(ctx);
  checkChange(app, ctx, t, in.version, kAdmin);
  if (t.deletedAt || !isOpen(t.status)) http::fail(texts::kNotEditable);
  // Sending the value the task already has writes nothing and leaves no history or audit line, but
  // the current detail is still the answer.
  if (in.requiresEvidence != t.requiresEvidence) {
    store::setEvidenceRule(conn, t, in.requiresEvidence, ctx.now);
    note(app, ctx, t.companyId, t.id, "evidence_rule",
         in.requiresEvidence ? "empezó a exigir evidencia." : "dejó de exigir evidencia.");
    http::audit(conn, ctx, "tasks.evidence_rule", t.companyId, t.id);
  }
  ctx.reply(200, reload(app, ctx, t.id));
}

}  // namespace tesela::modules::work::handlers
