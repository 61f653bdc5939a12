/*
 * Handlers for a channel's periodic reviews: showing the review for the current period and
 * completing it. current() combines the stored review for the period and the previous one with the
 * reader's items, grouped by reviewGroups. Completing a weekly review also rewrites which items
 * are the week's focus. Only after that is the review saved, audited and announced.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "modules/channel/handlers.h"
#include "modules/channel/store.h"
#include "modules/channel/texts.h"
#include "modules/channel/wire.h"

namespace tesela::modules::channel::handlers {

using http::Context;

namespace {

// The reader's live items a review looks at: the open ones and those closed.
std::vector<Item> reviewItems(Module& m, const Context& ctx, const Channel& c) {
  auto& conn = m.app.db.connection();
  // other is null when the channel has no other member; the empty string is then passed as that
  // member's id.
  const Member* other = c.other(ctx.userId());
  const auto companies = readerCompanies(ctx);
  store::ItemFilter filter;
  // The first call uses the default filter; the second asks for the done view sorted by updated,
  // and its results are appended, so open items come before closed ones.
  auto out = store::items(conn, c.id, ctx.userId(), other ? other->userId : "", companies, filter, ctx.now);
  filter.view = "done";
  filter.sort = "updated";
  for (auto& i : store::items(conn, c.id, ctx.userId(), other ? other->userId : "", companies, filter, ctx.now))
    out.push_back(std::move(i));
  return out;
}

nlohmann::json current(Module& m, const Context& ctx, const Channel& c, const std::string& kind) {
  auto& conn = m.app.db.connection();
  // The period key is derived from the kind and the current time, so only the present period is
  // shown.
  const std::string period = periodKey(kind, ctx.now);
  const auto items = reviewItems(m, ctx, c);
  return wire::reviewCurrent(period, store::findReview(conn, c.id, kind, period),
                             store::previousReview(conn, c.id, kind, period),
                             reviewGroups(kind, items, ctx.userId(), ctx.now));
}

// The week's focus becomes exactly the chosen items.
void applyFocus(Module& m, const Context& ctx, const Channel& c, const std::string& week,
                const std::vector<std::string>& chosen) {
  auto& conn = m.app.db.connection();
  const auto items = reviewItems(m, ctx, c);
  // Every chosen id must be an open item in the list, or the call fails before anything is
  // written; a repeated id passes.
  for (const auto& id : chosen)
    if (std::none_of(items.begin(), items.end(), [&](const Item& i) { return i.id == id && isOpenStatus(i.status); }))
      http::fail(texts::kFocusInvalid);
  // Taken by value so the copy can be changed and saved.
  for (Item i : items) {
    const bool wanted = std::find(chosen.begin(), chosen.end(), i.id) != chosen.end();
    // Only items whose focus for this week changes are written. An item already focused this week
    // and chosen is skipped. So is an item focused for another week and not chosen, which keeps
    // that week. An item focused elsewhere and now chosen is moved to this week.
    if (wanted == (i.focusWeek == week)) continue;
    i.focusWeek = wanted ? std::optional(week) : std::nullopt;
    store::saveItem(conn, i, ctx.now);
    written(m, ctx, c, i.id, "item.updated",
            wanted ? "marcó el pendiente como foco de la semana." : "quitó el pendiente del foco de la semana.");
  }
}

}  // namespace

void reviewNow(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  ctx.reply(200, current(m, ctx, c, wire::readReviewKind(ctx)));
}

void completeReview(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto in = wire::readReview(ctx);
  requireActive(c);
  // Only the current period can be completed.
  if (in.periodKey != periodKey(in.kind, ctx.now)) http::fail(texts::kPeriodInvalid);
  const auto existing = store::findReview(conn, c.id, in.kind, in.periodKey);
  // A first completion needs no version; a repeat must match the stored one, and a missing version
  // counts as 0.
  if (existing) http::checkVersion(in.version.value_or(0), existing->version, [&] { return current(m, ctx, c, in.kind); });
  // Focus changes are applied before the review is saved.
  if (in.kind == "weekly") applyFocus(m, ctx, c, in.periodKey, in.focusItemIds);
  // A repeat keeps the stored review's id, so it updates rather than adds.
  const Review r{.id = existing ? existing->id : crypto::uuid(), .kind = in.kind, .periodKey = in.periodKey,
                 .completedBy = ctx.userId(), .summary = in.summary, .completedAt = ctx.now};
  store::saveReview(conn, c.id, r, existing.has_value());
  http::audit(conn, ctx, "direct_channel.review", std::nullopt, r.id);
  emit(m, ctx, c.id, "review.completed");
  // 200 when an existing review was completed again, 201 the first time.
  ctx.reply(existing ? 200 : 201, current(m, ctx, c, in.kind));
}

}  // namespace tesela::modules::channel::handlers
