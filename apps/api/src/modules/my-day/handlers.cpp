/*
 * Serves My Day: the day view, which builds each section only for the companies where the caller
 * holds that section's permission, plus priority create, edit, status commands, reordering and
 * carry-over between days. Actions on one priority load it through load, which answers 404 both
 * for a missing priority and for one the caller may not see. They then check the client's version
 * and the action, write, and reply with the row re-read from the store. Create, command and
 * carry-over also write an audit entry.
 */
#include "modules/my-day/handlers.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "core/timezone.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/my-day/store.h"
#include "modules/my-day/texts.h"
#include "modules/my-day/wire.h"

namespace tesela::modules::my_day::handlers {
namespace {

using http::Context;

// The priority when the person may see it; 404 otherwise.
Priority load(App& app, const Context& ctx) {
  auto p = store::find(app.db.connection(), ctx.params.at("id"));
  if (!p) http::failNotFound();
  // Lacking read permission fails as not found, the same as a missing row.
  http::requirePermission(ctx, p->companyId, kRead, http::Refusal::NotFound);
  if (!canSee(wire::viewerOf(ctx, p->companyId), *p)) http::failNotFound();
  return *p;
}

void replyWith(App& app, Context& ctx, int status, const std::string& id) {
  // Re-reads the row so the reply shows what the write stored; the row is expected to exist.
  ctx.reply(status, wire::priority(ctx, *store::find(app.db.connection(), id)));
}

}  // namespace

void getDay(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto scope = http::requestCompanies(ctx);
  wire::Day d{.query = wire::readDayQuery(ctx), .companies = store::companies(conn, scope)};
  const auto& q = d.query;
  if (const auto companies = http::holding(ctx, scope, "tasks:read"); !companies.empty()) {
    // With mine set, the task lists keep only the caller's own tasks.
    const auto onlyOf = q.mine ? std::optional<std::string>(ctx.userId()) : std::nullopt;
    auto tasks = [&](store::TaskKind kind) {
      return store::tasks(conn, companies, kind, q.day, q.isToday, ctx.now, ctx.userId(), onlyOf);
    };
    d.overdue = tasks(store::TaskKind::Overdue);
    d.dueToday = tasks(store::TaskKind::DueToday);
    d.myTasks = tasks(store::TaskKind::Mine);
  }
  if (const auto companies = http::holding(ctx, scope, kRead); !companies.empty()) {
    d.priorities = store::section(conn, companies, q.date, ctx.userId());
    d.canManage = !http::holding(ctx, companies, kCreate).empty();
    std::vector<std::string> ordered;  // by company name, as the day lists them
    // Keeps the order of d.companies while filtering it to the companies the caller may read.
    for (const auto& c : d.companies)
      if (std::find(companies.begin(), companies.end(), c.id) != companies.end()) ordered.push_back(c.id);
    d.closureEntries = closureEntries(app, ctx, ordered, q.date);
  }
  if (const auto companies = http::holding(ctx, scope, "approvals:approve"); !companies.empty())
    d.approvalsInbox = approvals::toDecide(conn, ctx.userId(), companies, kSectionLimit);
  if (const auto companies = http::holding(ctx, scope, "approvals:read"); !companies.empty())
    d.myApprovalRequests = approvals::ownRecent(conn, ctx.userId(), companies, ctx.now, kSectionLimit);
  if (const auto companies = http::holding(ctx, scope, "calendar:read"); !companies.empty())
    d.agenda = agenda::dayEvents(conn, ctx.userId(), companies, q.day);
  // Open obligations due within a week of the day, overdue ones first by date.
  if (const auto companies = http::holding(ctx, scope, finance::kRead); !companies.empty()) {
    // The finance window ends seven days after the day.
    const auto until = tz::addDays(q.date, 7);
    d.finance = finance::dueSoon(conn, companies, q.date, until, kSectionLimit);
    d.financeTotals = finance::dueSoonTotals(conn, companies, until);
  }
  const auto& corporate = ctx.principal->corporatePermissions;
  // The channel section depends on a corporate permission, not on a per-company one.
  if (std::find(corporate.begin(), corporate.end(), "direct_channel:read") != corporate.end())
    d.channelItems = channel::dayItems(conn, ctx.userId(), scope, q.day, ctx.now);
  ctx.reply(200, wire::day(ctx, scope, d));
}

void people(App& app, Context& ctx) {
  std::vector<std::pair<std::string, std::vector<store::Person>>> byCompany;
  for (const auto& c : http::holding(ctx, http::requestCompanies(ctx), kRead))
    byCompany.emplace_back(c, store::people(app.db.connection(), c));
  ctx.reply(200, wire::people(byCompany));
}

void create(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readNew(ctx);
  const std::string& company = ctx.company();
  // Creating for another person requires that person to have My Day in the company, and it records
  // the caller as proposer.
  const bool forOther = in.owner != ctx.userId();
  if (forOther && !store::hasMyDay(conn, in.owner, company)) http::fail(texts::kOwnerInvalid);
  // Counts the owner's open priorities of that day; reaching kOpenLimit refuses the create.
  if (store::openCount(conn, in.owner, company, in.date) >= kOpenLimit) http::fail(texts::kLimitReached);
  const store::NewPriority p{.id = crypto::uuid(), .companyId = company, .owner = in.owner, .day = in.date,
                             .title = in.title, .status = statusForNew(wire::viewerOf(ctx, company), in.owner),
                             .note = in.note, .proposedBy = forOther ? std::optional(ctx.userId()) : std::nullopt};
  store::insert(conn, p, ctx.now);
  http::audit(conn, ctx, "my_day.priority.create", company, p.id);
  replyWith(app, ctx, 201, p.id);
}

void update(App& app, Context& ctx) {
  const auto p = load(app, ctx);
  const auto in = wire::readEdit(ctx);
  // On a version mismatch, checkVersion receives a callback that builds the current priority.
  http::checkVersion(in.version, p.version, [&] { return wire::priority(ctx, p); });
  checkAllowed(wire::viewerOf(ctx, p.companyId), p, "edit");
  store::edit(app.db.connection(), p.id, in.title, in.note, ctx.now);
  replyWith(app, ctx, 200, p.id);
}

void command(App& app, Context& ctx, const std::string& name) {
  auto& conn = app.db.connection();
  const auto p = load(app, ctx);
  const auto in = wire::readCommand(ctx, name);
  http::checkVersion(in.version, p.version, [&] { return wire::priority(ctx, p); });
  checkAllowed(wire::viewerOf(ctx, p.companyId), p, name);
  // Only commands for which reopens is true check the open limit before the status changes.
  if (reopens(name) && store::openCount(conn, p.owner, p.companyId, p.day) >= kOpenLimit) http::fail(texts::kLimitReached);
  // Only decline stores the reason.
  store::setStatus(conn, p.id, statusAfter(name), name == "decline" ? std::optional(in.reason) : std::nullopt, ctx.now);
  http::audit(conn, ctx, "my_day.priority." + name, p.companyId, p.id);
  replyWith(app, ctx, 200, p.id);
}

void order(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readOrder(ctx);
  // The first item fixes the company. It must exist and belong to the caller, or the order counts
  // as stale.
  const auto first = store::find(conn, in.items.front().first);
  if (!first || first->owner != ctx.userId()) http::fail(texts::kOrderStale);
  const std::string company = first->companyId;
  http::requirePermission(ctx, company, kRead, http::Refusal::NotFound);
  http::requirePermission(ctx, company, kCreate);
  const auto stored = store::ownList(conn, ctx.userId(), company, in.date);
  // The submitted list must match the caller's stored list for that day, or the request fails as
  // stale.
  if (!isCurrentList(stored, in.items)) http::fail(texts::kOrderStale);
  // Positions are 1-based in the given order, and only rows whose position changes are written.
  // Stored a=1, b=2, c=3 sent as b, a, c writes b=1 and a=2 and leaves c.
  for (size_t i = 0; i < in.items.size(); ++i) {
    const int64_t position = static_cast<int64_t>(i) + 1;
    const auto& id = in.items[i].first;
    if (std::find_if(stored.begin(), stored.end(), [&](const Priority& p) { return p.id == id && p.position == position; }) ==
        stored.end())
      store::setPosition(conn, id, position, ctx.now);
  }
  ctx.reply(200, wire::priorities(ctx, store::ownList(conn, ctx.userId(), company, in.date)));
}

void carryOver(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readCarry(ctx);
  // The scope is every company where the caller may create priorities.
  const auto companies = http::requireScope(ctx, kCreate);
  int64_t created = 0;
  bool limit = false;
  for (const auto& company : companies) {
    for (const auto& p : store::carriable(conn, ctx.userId(), company, in.fromDate)) {
      // Checked before each copy, so a company stops at kOpenLimit open priorities. The limit is
      // then reported, and the next company is still tried.
      if (store::openCount(conn, ctx.userId(), company, in.toDate) >= kOpenLimit) {
        limit = true;
        break;
      }
      // Each copy starts active on the target day and keeps its source in carriedFrom.
      store::insert(conn, {.id = crypto::uuid(), .companyId = company, .owner = ctx.userId(), .day = in.toDate,
                           .title = p.title, .status = "active", .note = p.note, .carriedFrom = p.id}, ctx.now);
      ++created;
    }
  }
  // One audit entry covers the whole call. It is recorded against the first company, and only when
  // something was copied.
  if (created > 0) http::audit(conn, ctx, "my_day.priority.carry_over", companies.front(), std::nullopt);
  ctx.reply(200, wire::carried(created, limit));
}

}  // namespace tesela::modules::my_day::handlers
