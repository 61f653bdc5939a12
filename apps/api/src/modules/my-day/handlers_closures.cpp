/*
 * Answers the daily-closure routes. A closure is first loaded by id behind a read check. Writes
 * then pass check (permission, state transition, version), update the store, record an audit entry
 * and reply with the closure read back from the database. Creation builds a snapshot from each
 * company's facts for the day, and export returns the closure as a markdown file.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/my-day/closure_store.h"
#include "modules/my-day/closure_wire.h"
#include "modules/my-day/handlers.h"
#include "modules/my-day/rules.h"
#include "modules/my-day/texts.h"

namespace tesela::modules::my_day::handlers {
namespace {

using http::Context;
namespace cs = closures::store;
namespace cw = closures::wire;
using closures::Action;

// The closure when the person may read its company's My Day; 404 otherwise.
cs::Closure load(App& app, const Context& ctx) {
  auto c = cs::find(app.db.connection(), ctx.params.at("id"));
  if (!c) http::failNotFound();
  // Refusal::NotFound gives a person without read the same answer as an id that does not exist.
  http::requirePermission(ctx, c->companyId, kRead, http::Refusal::NotFound);
  return *c;
}

// The checks every write makes, in this order: permission, the state table (a closure that moved
// on answers that, whatever version the screen held), then the version.
std::string check(const Context& ctx, const cs::Closure& c, const std::string& permission, Action action,
                  int64_t version) {
  // An empty permission skips this test; reopenClosure passes "" because it has already decided
  // permission through mayReopen.
  if (!permission.empty()) http::requirePermission(ctx, c.companyId, permission);
  const auto to = closures::transition(c.status, action);
  // The lambda gives checkVersion the current closure in wire form, built only if checkVersion
  // calls it.
  http::checkVersion(version, c.version, [&] { return cw::closure(ctx, c); });
  return to;
}

void replyWith(App& app, Context& ctx, const std::string& id) {
  // Reads the row again after the write, so the reply carries what the store now holds rather than
  // the copy loaded before the change.
  ctx.reply(200, cw::closure(ctx, *cs::find(app.db.connection(), id)));
}

// Gathers the company's facts for the day and turns them into the snapshot JSON and counts,
// stamped with now.
cw::Snapshot compute(db::Connection& conn, const std::string& companyId, const std::string& day, int64_t now) {
  return cw::snapshot(cs::facts(conn, companyId, day), companyId, day, now);
}

}  // namespace

void listClosures(App& app, Context& ctx) {
  auto filter = cw::readList(ctx);
  // Replaces any companies readList parsed with those requireScope returns for kRead, so the list
  // never reaches beyond what the person may read.
  filter.companies = http::requireScope(ctx, kRead);
  ctx.reply(200, cw::summaries(ctx, cs::list(app.db.connection(), filter)));
}

void getClosure(App& app, Context& ctx) { ctx.reply(200, cw::closure(ctx, load(app, ctx))); }

void createClosures(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = cw::readCreate(ctx);
  const auto companies = in.companyIds.empty() ? std::vector<std::string>{*ctx.companyId} : in.companyIds;
  // All or nothing: one company the person may not create in refuses the whole request.
  const auto scope = http::requestCompanies(ctx);
  // Every company is checked before anything is inserted, so a refusal leaves no partial drafts
  // behind.
  for (const auto& c : companies)
    if (std::find(scope.begin(), scope.end(), c) == scope.end() || !http::holds(*ctx.principal, c, kCreate))
      http::fail(texts::kCompanyForbidden);
  // Companies that already have a closure that day are skipped, so a repeated request creates no
  // duplicates. For companies A and B where A has one, only B gets a draft, and the reply lists
  // both.
  const auto existing = cs::ofDay(conn, companies, in.date);
  for (const auto& company : companies) {
    if (std::any_of(existing.begin(), existing.end(), [&](const cs::Closure& c) { return c.companyId == company; }))
      continue;
    const auto s = compute(conn, company, in.date, ctx.now);
    const std::string id = crypto::uuid();
    cs::insertDraft(conn, id, company, in.date, s.json, s.counts, ctx.userId(), ctx.now);
    http::audit(conn, ctx, "my_day.closure.create", company, id);
  }
  ctx.reply(200, cw::closures(ctx, cs::ofDay(conn, companies, in.date)));
}

void refreshClosure(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto c = load(app, ctx);
  // The target status that check returns is ignored because setSnapshot replaces only the snapshot
  // and counts.
  check(ctx, c, closures::kUpdate, Action::Refresh, cw::readVersion(ctx));
  const auto s = compute(conn, c.companyId, c.day, ctx.now);
  cs::setSnapshot(conn, c.id, s.json, s.counts, ctx.now);
  http::audit(conn, ctx, "my_day.closure.refresh", c.companyId, c.id);
  replyWith(app, ctx, c.id);
}

void saveClosureTexts(App& app, Context& ctx) {
  const auto c = load(app, ctx);
  const auto in = cw::readTexts(ctx);
  check(ctx, c, closures::kUpdate, Action::SaveTexts, in.version);
  // value_or keeps the stored text for any field the body left out, so a body with only notes
  // leaves nextSteps unchanged.
  cs::setTexts(app.db.connection(), c.id, in.notes.value_or(c.notes), in.nextSteps.value_or(c.nextSteps), ctx.now);
  http::audit(app.db.connection(), ctx, "my_day.closure.update", c.companyId, c.id);
  replyWith(app, ctx, c.id);
}

void submitClosure(App& app, Context& ctx) {
  const auto c = load(app, ctx);
  check(ctx, c, closures::kUpdate, Action::Submit, cw::readVersion(ctx));
  cs::submit(app.db.connection(), c.id, ctx.userId(), ctx.now);
  http::audit(app.db.connection(), ctx, "my_day.closure.submit", c.companyId, c.id);
  replyWith(app, ctx, c.id);
}

void reviewClosure(App& app, Context& ctx) {
  const auto c = load(app, ctx);
  const auto in = cw::readReview(ctx);
  // Reviewing requires kApprove, not kUpdate.
  check(ctx, c, closures::kApprove, Action::Review, in.version);
  cs::review(app.db.connection(), c.id, ctx.userId(), in.text, ctx.now);
  http::audit(app.db.connection(), ctx, "my_day.closure.review", c.companyId, c.id);
  replyWith(app, ctx, c.id);
}

void reopenClosure(App& app, Context& ctx) {
  const auto c = load(app, ctx);
  const auto in = cw::readReopen(ctx);
  const auto& p = *ctx.principal;
  // The transition is tested before permission, so a closure in a state that cannot be reopened
  // gets the state error rather than 403.
  closures::transition(c.status, Action::Reopen);
  if (!closures::mayReopen(http::holds(p, c.companyId, closures::kApprove), http::holds(p, c.companyId, closures::kUpdate),
                           c.submittedBy, ctx.userId()))
    http::failForbidden();
  // check then runs the transition again and compares the version, skipping permission through the
  // empty string.
  check(ctx, c, "", Action::Reopen, in.version);
  cs::reopen(app.db.connection(), c.id, *in.text, ctx.now);
  http::audit(app.db.connection(), ctx, "my_day.closure.reopen", c.companyId, c.id);
  replyWith(app, ctx, c.id);
}

void exportClosure(App& app, Context& ctx) {
  const auto c = load(app, ctx);
  // Export requires kExport on top of the read that load already checked, and it is audited before
  // the file is sent.
  http::requirePermission(ctx, c.companyId, closures::kExport);
  http::audit(app.db.connection(), ctx, "my_day.closure.export", c.companyId, c.id);
  ctx.replyFile("text/markdown; charset=utf-8", closures::exportName(c.companyCode, c.day), cw::markdown(ctx, c));
}

std::vector<cw::DayEntry> closureEntries(App& app, const Context& ctx, const std::vector<std::string>& companies,
                                         const std::string& day) {
  // Fetches the day's closures for all companies in one query. The output follows the order of
  // `companies`. A company without a closure is reported as "missing" with no id, plus whether the
  // person could create it.
  const auto list = cs::ofDay(app.db.connection(), companies, day);
  std::vector<cw::DayEntry> out;
  for (const auto& company : companies) {
    auto it = std::find_if(list.begin(), list.end(), [&](const cs::Closure& c) { return c.companyId == company; });
    if (it != list.end()) out.push_back({company, it->status, it->id, false});
    else out.push_back({company, "missing", std::nullopt, http::holds(*ctx.principal, company, kCreate)});
  }
  return out;
}

}  // namespace tesela::modules::my_day::handlers
