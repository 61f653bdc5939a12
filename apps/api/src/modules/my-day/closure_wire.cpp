/*
 * Turns closure requests into checked inputs, builds the stored snapshot JSON and its counts from
 * one day's facts, and writes closures as response JSON. The body readers collect problems on a
 * Fields object and finish with done(), while readList raises its failures through failValidation.
 * Output passes each closure's snapshot and counts through the caller's tasks, finance and
 * approvals read permissions for that closure's company.
 */
#include "modules/my-day/closure_wire.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "core/decimal.h"

#include "core/clock.h"
#include "core/text.h"
#include "core/timezone.h"
#include "http/scope.h"
#include "modules/my-day/rules.h"
#include "modules/my-day/texts.h"

namespace tesela::modules::my_day::closures::wire {
namespace {

using http::Fields;
using nlohmann::json;

// An absent value becomes JSON null rather than a missing key.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json instant(const std::optional<int64_t>& ms) { return ms ? json(isoUtc(*ms)) : json(nullptr); }

// A text as stored: trimmed, null when empty; the limit counts the trimmed text.
std::optional<std::string> storedText(Fields& f, const std::string& name, size_t limit) {
  auto raw = f.optionalText(name, 1 << 20);
  if (!raw || isBlank(*raw)) return std::nullopt;
  std::string text = trim(*raw);
  // Going over the limit only records an issue on the field; the trimmed text is still returned.
  if (http::textLength(text) > limit)
    f.issue(name, "Debe tener como máximo " + std::to_string(limit) + " caracteres.");
  return text;
}

}  // namespace

// Three flags in this order: tasks, finance and approvals read permission in that company.
Reader readerOf(const http::Context& ctx, const std::string& companyId) {
  const auto& p = *ctx.principal;
  return {http::holds(p, companyId, "tasks:read"), http::holds(p, companyId, "finance:read"),
          http::holds(p, companyId, "approvals:read")};
}

CreateInput readCreate(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  CreateInput in;
  auto date = body.find("date");
  // The date must be a string that parseDate accepts; otherwise an issue is recorded and date
  // stays empty.
  if (date == body.end() || !date->is_string() || !tz::parseDate(date->get<std::string>())) f.issue("date", texts::kBadDate);
  else in.date = date->get<std::string>();
  // A non-null companyIds must be a non-empty array of at most 100 UUIDs. Duplicates are dropped
  // in first-seen order, so [a, b, a] gives [a, b].
  if (auto ids = body.find("companyIds"); ids != body.end() && !ids->is_null()) {
    if (!ids->is_array() || ids->empty() || ids->size() > 100) f.issue("companyIds", texts::kCompaniesMissing);
    else
      for (const auto& id : *ids) {
        if (!id.is_string() || !isUuid(id.get<std::string>())) {
          f.issue("companyIds", "Identificador no válido.");
          // One issue for the first bad id is recorded, and the ids after it are not read.
          break;
        }
        if (std::find(in.companyIds.begin(), in.companyIds.end(), id.get<std::string>()) == in.companyIds.end())
          in.companyIds.push_back(id.get<std::string>());
      }
  } else if (!ctx.companyId) {
    f.issue("companyIds", texts::kCompaniesMissing);
  }
  f.done();
  return in;
}

int64_t readVersion(const http::Context& ctx) {
  Fields f(ctx.body());
  const int64_t v = f.integer("version");
  f.done();
  return v;
}

TextsInput readTexts(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  TextsInput in;
  in.version = f.integer("version");
  // An absent key leaves the outer optional empty, meaning unchanged. A present but blank value
  // gives an engaged empty inner value, which clears the text.
  if (body.contains("notes")) in.notes = storedText(f, "notes", kTextLimit);
  if (body.contains("nextSteps")) in.nextSteps = storedText(f, "nextSteps", kTextLimit);
  f.done();
  return in;
}

NoteInput readReview(const http::Context& ctx) {
  Fields f(ctx.body());
  NoteInput in;
  in.version = f.integer("version");
  // The comment is optional; blank becomes null.
  in.text = storedText(f, "comment", kCommentLimit);
  f.done();
  return in;
}

NoteInput readReopen(const http::Context& ctx) {
  Fields f(ctx.body());
  NoteInput in;
  in.version = f.integer("version");
  in.text = storedText(f, "reason", kReasonLimit);
  // The reason is required; blank counts as missing.
  if (!in.text) f.issue("reason", texts::kReopenReasonMissing);
  f.done();
  return in;
}

store::ListFilter readList(const http::Context& ctx) {
  std::vector<http::Issue> issues;
  // A bad date is collected as an issue but still returned; the failValidation below stops before
  // the value is used.
  auto day = [&](const std::string& name) -> std::optional<std::string> {
    const auto v = ctx.query(name);
    if (!v) return std::nullopt;
    if (!tz::parseDate(*v)) issues.push_back({name, texts::kBadDate});
    return v;
  };
  store::ListFilter f;
  const auto from = day("from"), to = day("to");
  if (const auto status = ctx.query("status")) {
    // Only these three statuses are accepted as a filter.
    if (*status != "draft" && *status != "submitted" && *status != "reviewed") issues.push_back({"status", texts::kBadStatus});
    f.status = status;
  }
  if (!issues.empty()) http::failValidation(issues);
  // With only from given, to is kDefaultDays - 1 days later. With neither given, to is today's
  // local date. A missing from is then kDefaultDays - 1 days before to, so each default covers
  // kDefaultDays days inclusive.
  f.to = to.value_or(from ? tz::addDays(*from, kDefaultDays - 1) : tz::localDate(ctx.now));
  f.from = from.value_or(tz::addDays(f.to, -(kDefaultDays - 1)));
  // span counts whole days between the bounds: from equal to to gives 0, which is one day.
  const int64_t span = *tz::parseDate(f.to) - *tz::parseDate(f.from);
  // A reversed range is negative and refused. The largest accepted span is kMaxRangeDays - 1, that
  // is kMaxRangeDays days inclusive.
  if (span < 0 || span >= kMaxRangeDays) http::failValidation({{"from", texts::kBadRange}});
  return f;
}

Snapshot snapshot(const store::DayFacts& facts, const std::string& companyId, const std::string& day, int64_t now) {
  json completed = json::array(), done = json::array(), open = json::array(), proposed = json::array();
  for (const auto& t : facts.completed)
    completed.push_back({{"id", t.id}, {"title", t.title}, {"assigneeName", opt(t.assigneeName)},
                         {"completedAt", isoUtc(t.completedAt)}});
  // Priorities split into done, active and anything else; the facts query returns proposed as the
  // only other status.
  for (const auto& p : facts.priorities) {
    if (p.status == "done") done.push_back({{"id", p.id}, {"title", p.title}, {"ownerName", opt(p.ownerName)}});
    else if (p.status == "active")
      open.push_back({{"id", p.id}, {"title", p.title}, {"ownerName", opt(p.ownerName)}, {"status", p.status}});
    else
      proposed.push_back({{"id", p.id}, {"title", p.title}, {"ownerName", opt(p.ownerName)},
                          {"proposedByName", opt(p.proposedByName)}});
  }
  json blocked = json::array(), approvals = json::array();
  for (const auto& t : facts.blocked)
    blocked.push_back({{"id", t.id}, {"title", t.title}, {"blockedReason", opt(t.blockedReason)},
                       {"assigneeName", opt(t.assigneeName)}});
  for (const auto& a : facts.approvals)
    approvals.push_back({{"id", a.id}, {"subjectType", a.subjectType}, {"summary", a.summary},
                         {"amount", opt(a.amount)}, {"currency", opt(a.currency)}});
  // Collections per currency, added in cents; currencies are never added together.
  json records = json::array(), totals = json::array();
  // Keyed by currency, so totals come out ordered by currency code. The pair holds the cent sum
  // and the record count.
  std::map<std::string, std::pair<int64_t, int64_t>> byCurrency;
  for (const auto& c : facts.collections) {
    records.push_back({{"id", c.id}, {"concept", c.conceptText}, {"amount", c.amount}, {"currency", c.currency},
                       {"hasReceipt", c.hasReceipt}, {"reconciliationStatus", "unreconciled"}});
    auto& t = byCurrency[c.currency];
    // An amount that does not parse adds 0, and a failed add keeps the previous sum, but the
    // record is still counted. So two MXN records, one unreadable, give the readable amount as
    // total with count 2.
    t.first = decimal::add(t.first, decimal::parseMoney(c.amount).value_or(0)).value_or(t.first);
    ++t.second;
  }
  for (const auto& [currency, t] : byCurrency)
    totals.push_back({{"currency", currency}, {"amount", decimal::formatMoney(t.first)}, {"count", t.second}});
  // These counts also go to their own columns, which summaries reads without loading the snapshot
  // text.
  const Counts counts{static_cast<int64_t>(completed.size()), static_cast<int64_t>(records.size()),
                      static_cast<int64_t>(blocked.size()),
                      static_cast<int64_t>(approvals.size()), static_cast<int64_t>(proposed.size())};
  const json s = {
      {"snapshotVersion", kSnapshotVersion},
      {"generatedAt", isoUtc(now)},
      {"date", day},
      {"timezone", "America/Mexico_City"},
      {"companyId", companyId},
      {"progress",
       {{"status", "ok"}, {"completedTasks", std::move(completed)}, {"createdTasksCount", facts.createdCount},
        {"prioritiesDone", std::move(done)}, {"prioritiesOpen", std::move(open)}}},
      {"payments", {{"status", "ok"}, {"records", std::move(records)}, {"totals", std::move(totals)}}},
      {"blockers", {{"status", "ok"}, {"tasks", std::move(blocked)}}},
      {"pendingDecisions",
       {{"status", "ok"}, {"approvals", std::move(approvals)}, {"proposedPriorities", std::move(proposed)}}},
      {"overdueCount", facts.overdueCount},
  };
  return {s.dump(), counts};
}

json closure(const http::Context& ctx, const store::Closure& c) {
  const Reader r = readerOf(ctx, c.companyId);
  // forReader receives the reader's three permissions. When it yields null, snapshotGeneratedAt is
  // sent as null too.
  json s = forReader(c.snapshot, r);
  return {{"id", c.id},
          {"companyId", c.companyId},
          {"date", c.day},
          {"status", c.status},
          {"notes", opt(c.notes)},
          {"nextSteps", opt(c.nextSteps)},
          {"version", c.version},
          {"snapshot", s},
          {"snapshotGeneratedAt", s.is_null() ? json(nullptr) : instant(c.snapshotGeneratedAt)},
          {"submittedAt", instant(c.submittedAt)},
          {"submittedBy", opt(c.submittedBy)},
          {"submittedByName", opt(c.submittedByName)},
          {"reviewedAt", instant(c.reviewedAt)},
          {"reviewedByName", opt(c.reviewedByName)},
          {"reviewComment", opt(c.reviewComment)},
          {"reopenedCount", c.reopenedCount}};
}

json closures(const http::Context& ctx, const std::vector<store::Closure>& list) {
  json items = json::array();
  for (const auto& c : list) items.push_back(closure(ctx, c));
  return {{"items", std::move(items)}};
}

json summaries(const http::Context& ctx, const std::vector<store::Closure>& list) {
  json items = json::array();
  for (const auto& c : list) {
    // Counts are passed through countsFor with the reader of each closure's company. decisions
    // adds pending approvals and proposed priorities.
    const Counts n = countsFor(c.counts, readerOf(ctx, c.companyId));
    items.push_back({{"id", c.id},
                     {"companyId", c.companyId},
                     {"date", c.day},
                     {"status", c.status},
                     {"submittedAt", instant(c.submittedAt)},
                     {"submittedByName", opt(c.submittedByName)},
                     {"counts",
                      {{"completed", n.completed},
                       {"payments", n.payments},
                       {"blockers", n.blockers},
                       {"decisions", n.approvals + n.proposals}}}});
  }
  return {{"items", std::move(items)}};
}

json daySection(const std::vector<DayEntry>& entries) {
  json items = json::array();
  for (const auto& e : entries)
    items.push_back({{"companyId", e.companyId}, {"status", e.status}, {"closureId", opt(e.closureId)},
                     {"canCreate", e.canCreate}});
  // Every entry is listed, so total equals the item count and truncated is always false.
  const auto total = items.size();
  return {{"status", "ok"}, {"total", total}, {"truncated", false}, {"availableIn", nullptr}, {"items", std::move(items)}};
}

}  // namespace tesela::modules::my_day::closures::wire
