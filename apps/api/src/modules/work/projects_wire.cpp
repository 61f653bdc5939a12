/*
 * Turns project records into the API's JSON. write emits one project, with the client's name and
 * the allowed actions depending on who asks. page wraps a list of projects with a cursor for the
 * next page. detail adds members, task counts by status and an overdue count. All three go through
 * write, so a field added there appears in lists and detail alike. detail parses the writer's text
 * back into nlohmann::json so it can append its extra keys.
 */
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/decimal.h"
#include "http/json_writer.h"
#include "http/scope.h"
#include "modules/work/projects.h"

namespace tesela::modules::work::projects {

// Builds the viewer for one company from the request's principal: its user id and whether it holds
// the read, update and admin keys there. The principal is dereferenced, so it must be present.
Viewer viewerOf(const http::Context& ctx, const std::string& companyId) {
  const auto& p = *ctx.principal;
  return {ctx.userId(), http::holds(p, companyId, kRead), http::holds(p, companyId, kUpdate),
          http::holds(p, companyId, kAdmin)};
}

namespace wire {
namespace {

using nlohmann::json;

// A project as every answer shows it; the client's name only to those who read the clients.
void write(http::JsonWriter& w, const http::Context& ctx, const Project& p) {
  const auto v = viewerOf(ctx, p.companyId);
  // Converts an optional millisecond instant to an optional ISO UTC string, so an absent time
  // stays null in the output.
  const auto time = [](const std::optional<int64_t>& ms) { return ms ? std::optional(isoUtc(*ms)) : std::nullopt; };
  const bool clients = http::holds(*ctx.principal, p.companyId, "crm:read");
  w.beginObject()
      .field("id", p.id)
      .field("code", p.code)
      .field("companyId", p.companyId)
      .field("name", p.name)
      .field("description", p.description)
      .field("kind", p.kind)
      .field("status", p.status);
  w.key("owner");
  // The owner is an object only when an owner id is set. A missing owner name becomes an empty
  // display name rather than null.
  if (p.ownerId) w.beginObject().field("id", *p.ownerId).field("displayName", p.ownerName.value_or("")).endObject();
  else w.null();
  w.field("companyContactId", p.companyContactId)
      .field("clientName", clients ? p.clientName : std::nullopt)
      .field("talentId", p.talentId)
      .field("startsOn", p.startsOn)
      .field("endsOn", p.endsOn)
      .field("budgetAmount", p.budgetCents ? std::optional(decimal::formatMoney(*p.budgetCents)) : std::nullopt)
      .field("currency", p.currency)
      .field("confidentiality", p.confidentiality)
      .field("taskCount", p.taskCount)
      .field("openTaskCount", p.openTaskCount)
      .field("closingSummary", p.closingSummary)
      .field("cancelledReason", p.cancelledReason)
      .field("deletedAt", time(p.deletedAt))
      .field("createdAt", isoUtc(p.createdAt))
      .field("updatedAt", isoUtc(p.updatedAt))
      .field("version", p.version)
      .field("allowedActions", allowedActions(v, p, ctx.now))
      .endObject();
}

}  // namespace

std::string page(const http::Context& ctx, const std::vector<Project>& rows, bool more) {
  http::JsonWriter w;
  // Reserves about 900 bytes per project plus 64 for the envelope, so a 20-row page starts with
  // 18,064 bytes.
  w.reserve(rows.size() * 900 + 64).beginObject().key("items").beginArray();
  for (const auto& p : rows) write(w, ctx, p);
  w.endArray().key("nextCursor");
  // The cursor is built from the last row's creation time and id, so more may only be true when
  // rows is non-empty.
  if (more) w.value(http::nextCursor(rows.back().createdAt, rows.back().id));
  else w.null();
  return w.endObject().take();
}

json detail(const http::Context& ctx, const Project& p, const std::vector<Member>& members,
            const std::vector<std::pair<std::string, int64_t>>& taskCounts, int64_t overdueCount) {
  http::JsonWriter w;
  write(w, ctx, p);
  auto out = json::parse(w.take());
  json list = json::array();
  for (const auto& m : members)
    list.push_back({{"user", {{"id", m.userId}, {"displayName", m.displayName}}}, {"projectRole", m.role}});
  out["members"] = std::move(list);
  // Every status starts at zero so the answer always has all five keys. For example, input {(done,
  // 3)} yields done 3 and the other four 0. A status outside these five adds a key of its own.
  json counts = {{"pending", 0}, {"in_progress", 0}, {"blocked", 0}, {"done", 0}, {"cancelled", 0}};
  for (const auto& [status, n] : taskCounts) counts[status] = n;
  out["taskCounts"] = std::move(counts);
  out["overdueCount"] = overdueCount;
  return out;
}

}  // namespace wire
}  // namespace tesela::modules::work::projects
