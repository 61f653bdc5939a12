/*
 * Connects the activity history to requests. record stamps a line with the request time and the
 * requesting user. page turns the request's paging into a store call, then turns its rows into a
 * JSON page.
 */
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "db/database.h"
#include "http/api.h"
#include "modules/activity/store.h"

namespace tesela::modules::activity {

using nlohmann::json;

void record(db::Connection& conn, const http::Context& ctx, const Subject& subject, const std::string& action,
            const std::string& summary) {
  store::insert(conn, subject, ctx.now, ctx.userId(), action, summary);
}

json page(db::Connection& conn, const http::Context& ctx, const std::string& entityType, const std::string& entityId) {
  const auto request = http::readPage(ctx);
  const int limit = request.limitSent ? request.limit : 20;
  std::optional<store::Position> after;
  if (auto at = request.position<int64_t, int64_t>()) after = store::Position{std::get<0>(*at), std::get<1>(*at)};
  auto rows = store::page(conn, entityType, entityId, after, limit);
  // The store returns up to limit + 1 rows. The extra row only signals that more exist and is
  // dropped, so the cursor points at the last row kept.
  const bool more = static_cast<int>(rows.size()) > limit;
  if (more) rows.resize(limit);
  json items = json::array();
  for (const auto& e : rows)
    items.push_back({{"id", e.id},
                     {"at", isoUtc(e.at)},
                     {"actor", e.actorId ? json{{"id", *e.actorId}, {"displayName", e.actorName.value_or("")}} : json(nullptr)},
                     {"action", e.action},
                     {"summary", e.summary}});
  json next = more ? json(http::nextCursor(rows.back().at, rows.back().seq)) : json(nullptr);
  return {{"items", std::move(items)}, {"nextCursor", std::move(next)}};
}

}  // namespace tesela::modules::activity
