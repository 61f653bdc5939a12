/*
 * Handlers of the personal notification routes. Each reads its input through wire, runs store
 * calls on the app's connection with ctx.userId(), and replies with wire's JSON or a count of
 * changed rows.
 */
#include "modules/notifications/handlers.h"

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "db/database.h"
#include "modules/notifications/rules.h"
#include "modules/notifications/store.h"
#include "modules/notifications/wire.h"

namespace tesela::modules::notifications::handlers {
namespace {

using http::Context;

std::vector<std::string> companiesOf(const Context& ctx) {
  std::vector<std::string> out;
  for (const auto& m : ctx.principal->memberships) out.push_back(m.companyId);
  return out;
}

void replyChanged(Context& ctx, int64_t changed) { ctx.reply(200, {{"updated", changed}}); }

}  // namespace

void summary(App& app, Context& ctx) {
  // The unread count covers only the companies listed in the caller's memberships.
  ctx.reply(200, {{"unreadCount", store::unreadCount(app.db.connection(), ctx.userId(), companiesOf(ctx))}});
}

void list(App& app, Context& ctx) {
  const auto q = wire::readList(ctx);
  store::Filter f{.userId = ctx.userId(), .status = q.status, .companyId = q.companyId, .limit = q.page.limit};
  // A sent page position becomes the before cursor, from its integer and string parts.
  if (auto at = q.page.position<int64_t, std::string>()) f.before = {std::get<0>(*at), std::get<1>(*at)};
  auto rows = store::page(app.db.connection(), f);
  // A row beyond the limit means another page exists; it is dropped, so the reply holds at most
  // limit rows with more set to true.
  const bool more = static_cast<int>(rows.size()) > q.page.limit;
  if (more) rows.pop_back();
  ctx.replyJson(200, wire::page(rows, more));
}

void markRead(App& app, Context& ctx) {
  const auto s = wire::readSelection(ctx, true);
  auto& conn = app.db.connection();
  // With allBefore, every notice up to that point is marked read; otherwise only the listed ids
  // are.
  replyChanged(ctx, s.allBefore ? store::markAllReadBefore(conn, ctx.userId(), *s.allBefore, ctx.now)
                                : store::markRead(conn, ctx.userId(), s.ids, ctx.now));
}

void markUnread(App& app, Context& ctx) {
  const auto s = wire::readSelection(ctx, false);
  replyChanged(ctx, store::markUnread(app.db.connection(), ctx.userId(), s.ids));
}

void archive(App& app, Context& ctx) {
  const auto s = wire::readSelection(ctx, false);
  replyChanged(ctx, store::setArchived(app.db.connection(), ctx.userId(), s.ids, ctx.now));
}

void unarchive(App& app, Context& ctx) {
  const auto s = wire::readSelection(ctx, false);
  replyChanged(ctx, store::setArchived(app.db.connection(), ctx.userId(), s.ids, std::nullopt));
}

void remove(App& app, Context& ctx) {
  // When the store removes nothing, the answer is not found.
  if (!store::remove(app.db.connection(), ctx.userId(), ctx.params.at("id"))) http::failNotFound();
  ctx.noContent();
}

void getPreferences(App& app, Context& ctx) {
  ctx.reply(200, wire::preferences(store::preferences(app.db.connection(), ctx.userId())));
}

void putPreferences(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readPreferences(ctx);
  const auto current = store::preferences(conn, ctx.userId());
  // checkVersion compares the sent version with the stored one; the lambda supplies the current
  // preferences for its answer.
  http::checkVersion(in.version, current.version, [&] { return wire::preferences(current); });
  // Muted kinds are stored sorted and without duplicates, and each save raises the version by one.
  const store::Preferences next{in.windowsEnabled, joinKinds(in.mutedKinds), current.version + 1};
  store::savePreferences(conn, ctx.userId(), next);
  ctx.reply(200, wire::preferences(next));
}

void claim(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const int limit = wire::readClaimLimit(ctx);
  const auto prefs = store::preferences(conn, ctx.userId());
  // With desktop windows off, nothing is claimed and the store's claim is never called.
  if (!prefs.windowsEnabled) return ctx.reply(200, wire::claimed(false, {}));
  ctx.reply(200, wire::claimed(true, store::claim(conn, ctx.userId(), limit, ctx.now)));
}

}  // namespace tesela::modules::notifications::handlers
