/*
 * Turns My Day requests into typed inputs, and loaded data into the contract's JSON. Each read
 * function collects field problems on one Fields over the body and calls done() after its fields
 * are read, so one answer can name several problems. day() builds every section with a helper. A
 * helper answers "not_permitted" for an absent optional, and otherwise "ok" with items, total and
 * truncated. day() then reads those totals back into counts. priority() attaches allowedActions
 * from viewerOf, so each record carries the viewer's rights in its own company.
 */
#include "modules/my-day/wire.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "core/timezone.h"
#include "http/scope.h"
#include "modules/my-day/texts.h"

namespace tesela::modules::my_day::wire {
namespace {

using http::Fields;
using nlohmann::json;

// A missing, non-string or unparsable value records kBadDate and returns an empty string, so the
// caller keeps reading the rest of the body.
std::string bodyDay(Fields& f, const json& body, const std::string& name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string() || !tz::parseDate(it->get<std::string>())) {
    f.issue(name, texts::kBadDate);
    return {};
  }
  return it->get<std::string>();
}

std::string readTitle(Fields& f, const json& body) {
  std::string title = trim(f.text("title", 200, 1, texts::kTitleMissing));
  // A title of only spaces ends empty after trimming, so the issue is recorded here when the key
  // was sent; an absent key is left to the text() call, which was handed the same message.
  if (title.empty() && body.contains("title")) f.issue("title", texts::kTitleMissing);
  return title;
}

std::optional<std::string> readNote(Fields& f) {
  auto note = f.optionalText("note", 1000);
  // A missing or blank note reads as no note, never as an empty string.
  if (!note || isBlank(*note)) return std::nullopt;
  return trim(*note);
}

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// The skeleton shared by every section. A not_permitted section keeps it as is, with total 0 and
// no items.
json section(const std::string& status) {
  return {{"status", status}, {"total", 0}, {"truncated", false}, {"availableIn", nullptr}, {"items", json::array()}};
}

// A section of a module that is not built yet: hidden when the person could not use it anyway.
json pendingSection(const http::Context& ctx, const std::vector<std::string>& scope, const std::string& permission,
                    bool corporate = false) {
  // An empty permission excludes nobody; the only caller passes "" for alerts, so that section
  // always answers not_available with total 0. A corporate check looks in the principal's
  // corporate permissions; otherwise the permission must be held in at least one company of the
  // scope.
  const auto& p = *ctx.principal;
  bool allowed = permission.empty();
  if (!allowed && corporate)
    allowed = std::find(p.corporatePermissions.begin(), p.corporatePermissions.end(), permission) !=
              p.corporatePermissions.end();
  else if (!allowed)
    allowed = !http::holding(ctx, scope, permission).empty();
  return section(allowed ? "not_available" : "not_permitted");
}

json channelSection(const std::optional<std::vector<channel::DayItem>>& rows) {
  if (!rows) return section("not_permitted");
  json out = section("ok");
  const auto time = [](const std::optional<int64_t>& ms) { return ms ? json(isoUtc(*ms)) : json(nullptr); };
  for (const auto& i : *rows) {
    // Items stop at kSectionLimit, but total counts every row; with three rows more than the
    // limit, truncated comes out true.
    if (static_cast<int>(out["items"].size()) >= kSectionLimit) break;
    out["items"].push_back({{"id", i.id},
                            {"channelId", i.channelId},
                            {"number", i.number},
                            {"title", i.title},
                            {"dueAt", time(i.dueAt)},
                            {"dueAllDay", i.dueAllDay},
                            {"overdue", i.overdue},
                            {"waitingOnMe", i.waitingOnMe},
                            {"waitingSince", time(i.waitingSince)},
                            {"status", i.status},
                            {"level", i.level},
                            {"companyId", opt(i.companyId)}});
  }
  out["total"] = rows->size();
  out["truncated"] = out["items"].size() < rows->size();
  return out;
}

// Nothing is capped here: total is the section's own count, and truncated compares it with the
// rows shown, so 5 items of a total of 12 are truncated.
json approvalSection(const std::optional<approvals::DaySection>& s) {
  if (!s) return section("not_permitted");
  json out = section("ok");
  const auto time = [](const std::optional<int64_t>& ms) { return ms ? json(isoUtc(*ms)) : json(nullptr); };
  for (const auto& r : s->items)
    out["items"].push_back({{"id", r.id},
                            {"summary", r.summary},
                            {"amount", opt(r.amount)},
                            {"currency", opt(r.currency)},
                            {"status", r.status},
                            {"requestedByName", r.requestedByName},
                            {"requestedAt", isoUtc(r.requestedAt)},
                            {"decidedAt", time(r.decidedAt)},
                            {"decisionComment", opt(r.decisionComment)},
                            {"companyId", r.companyId}});
  out["total"] = s->total;
  out["truncated"] = static_cast<int64_t>(s->items.size()) < s->total;
  return out;
}

json financeSection(const Day& d) {
  if (!d.finance) return section("not_permitted");
  json out = section("ok");
  // Only a payment stage of pending_authorization reports approvalStatus "pending"; every other
  // stage reports null.
  for (const auto& o : *d.finance)
    out["items"].push_back({{"kind", o.kind},
                            {"id", o.id},
                            {"folio", o.folio},
                            {"concept", o.conceptText},
                            {"counterpart", o.counterpart},
                            {"balance", o.balance},
                            {"currency", o.currency},
                            {"overdue", o.overdue},
                            {"dueOn", o.dueOn},
                            {"approvalStatus", o.paymentStage == "pending_authorization" ? json("pending") : json(nullptr)},
                            {"companyId", o.companyId}});
  // total sums the counts of the totals rows, not the items listed: counts 4 and 3 give 7, and
  // with 5 items shown truncated is true.
  int64_t total = 0;
  out["totals"] = json::array();
  for (const auto& t : d.financeTotals) {
    total += t.count;
    out["totals"].push_back({{"kind", t.kind}, {"currency", t.currency}, {"companyId", t.companyId}, {"balance", t.amount}});
  }
  out["total"] = total;
  out["truncated"] = static_cast<int64_t>(d.finance->size()) < total;
  return out;
}

json agendaSection(const std::optional<std::vector<agenda::DayEvent>>& rows) {
  if (!rows) return section("not_permitted");
  json out = section("ok");
  for (const auto& e : *rows) {
    if (static_cast<int>(out["items"].size()) >= kSectionLimit) break;
    out["items"].push_back({{"id", e.id},
                            {"title", opt(e.title)},
                            {"startsAt", isoUtc(e.startsAt)},
                            {"endsAt", isoUtc(e.endsAt)},
                            {"allDay", e.allDay},
                            {"masked", e.masked},
                            {"status", e.status},
                            {"kind", e.kind},
                            {"location", opt(e.location)},
                            {"companyId", e.companyId}});
  }
  out["total"] = rows->size();
  out["truncated"] = out["items"].size() < rows->size();
  return out;
}

json taskSection(const std::optional<store::TaskSection>& s, int64_t day) {
  if (!s) return section("not_permitted");
  json items = json::array();
  // daysOverdue subtracts day numbers and floors the result at 0. Viewed day 100 and dueDay 97
  // give 3, a task due later gives 0, and a task without dueDay gives null.
  for (const auto& t : s->items)
    items.push_back({{"id", t.id},
                     {"title", t.title},
                     {"dueAt", t.dueAt ? json(isoUtc(*t.dueAt)) : json(nullptr)},
                     {"daysOverdue", t.dueDay ? json(std::max<int64_t>(0, day - *t.dueDay)) : json(nullptr)},
                     {"status", t.status},
                     {"priority", t.priority},
                     {"assigneeName", opt(t.assigneeName)},
                     {"projectName", nullptr},
                     {"companyId", t.companyId}});
  // total comes from the store's count, so truncated is true whenever the section held more tasks
  // than its items list.
  const bool truncated = s->total > static_cast<int64_t>(items.size());
  return {{"status", "ok"}, {"total", s->total}, {"truncated", truncated}, {"availableIn", nullptr}, {"items", std::move(items)}};
}

json prioritySection(const http::Context& ctx, const Day& d) {
  if (!d.priorities) return section("not_permitted");
  json out = section("ok");
  // Items come from priorities(), so they match the single-record answer; total is their count, so
  // this section is never truncated.
  out["items"] = priorities(ctx, *d.priorities)["items"];
  out["total"] = out["items"].size();
  out["canManage"] = d.canManage;
  return out;
}

}  // namespace

Viewer viewerOf(const http::Context& ctx, const std::string& companyId) {
  // The user id, plus whether the principal holds kCreate and kAdmin in that one company;
  // allowedActions works from this.
  return {ctx.userId(), http::holds(*ctx.principal, companyId, kCreate), http::holds(*ctx.principal, companyId, kAdmin)};
}

DayQuery readDayQuery(const http::Context& ctx) {
  DayQuery q;
  // An absent date means today's local date; a sent date that does not parse fails validation
  // before mine is read.
  q.date = ctx.query("date").value_or(tz::localDate(ctx.now));
  const auto day = tz::parseDate(q.date);
  if (!day) http::failValidation({{"date", texts::kBadDate}});
  q.day = *day;
  // isToday compares date strings, so it is true only for today's local date taken from ctx.now.
  q.isToday = q.date == tz::localDate(ctx.now);
  const std::string mine = ctx.query("mine").value_or("false");
  // Only the literal strings true and false pass; an absent mine reads as false.
  if (mine != "true" && mine != "false") http::failValidation({{"mine", "Debe ser true o false."}});
  q.mine = mine == "true";
  return q;
}

NewInput readNew(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  NewInput in;
  in.date = bodyDay(f, body, "date");
  in.title = readTitle(f, body);
  in.note = readNote(f);
  in.owner = ctx.userId();
  // The owner defaults to the caller, and a null ownerUserId counts as absent. A non-string one is
  // recorded as an issue, and the caller stays the owner.
  if (body.contains("ownerUserId") && !body["ownerUserId"].is_null()) {
    if (!body["ownerUserId"].is_string()) f.issue("ownerUserId", "Identificador no válido.");
    else in.owner = body["ownerUserId"].get<std::string>();
  }
  f.done();
  return in;
}

EditInput readEdit(const http::Context& ctx) {
  Fields f(ctx.body());
  EditInput in;
  in.version = f.integer("version");
  in.title = readTitle(f, ctx.body());
  in.note = readNote(f);
  f.done();
  return in;
}

CommandInput readCommand(const http::Context& ctx, const std::string& command) {
  Fields f(ctx.body());
  CommandInput in;
  in.version = f.integer("version");
  if (command == "decline") {
    // Only decline reads a reason, with the same blank-after-trim check as the title; other
    // commands never read it and leave reason empty.
    in.reason = trim(f.text("reason", 500, 1, texts::kReasonMissing));
    if (in.reason.empty() && ctx.body().contains("reason")) f.issue("reason", texts::kReasonMissing);
  }
  f.done();
  return in;
}

OrderInput readOrder(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  OrderInput in;
  in.date = bodyDay(f, body, "date");
  auto items = body.find("items");
  // The list must be a non-empty array of at most 100 entries: the whole ordering, not a single
  // move.
  if (items == body.end() || !items->is_array() || items->empty() || items->size() > 100) {
    f.issue("items", "Debe ser la lista completa, de 1 a 100 prioridades.");
  } else {
    for (const auto& it : *items) {
      if (!it.is_object() || !it.contains("id") || !it["id"].is_string() || !it.contains("version") ||
          !it["version"].is_number_integer()) {
        // The first malformed entry records one issue for the whole list and stops reading.
        f.issue("items", "Cada elemento lleva id y version.");
        break;
      }
      in.items.emplace_back(it["id"].get<std::string>(), it["version"].get<int64_t>());
    }
  }
  f.done();
  return in;
}

CarryInput readCarry(const http::Context& ctx) {
  Fields f(ctx.body());
  // Both dates are read before done(), so problems with either one are reported together.
  CarryInput in{bodyDay(f, ctx.body(), "fromDate"), bodyDay(f, ctx.body(), "toDate")};
  f.done();
  // Checked only after done(): toDate must be exactly one day after fromDate, so a carry never
  // skips a day or goes back.
  if (tz::addDays(in.fromDate, 1) != in.toDate) http::failValidation({{"toDate", "Debe ser el día siguiente a fromDate."}});
  return in;
}

json day(const http::Context& ctx, const std::vector<std::string>& scope, const Day& d) {
  json companies = json::array();
  for (const auto& c : d.companies)
    companies.push_back({{"id", c.id}, {"code", c.code}, {"name", c.name}, {"uiColor", c.color}});
  json sections = {
      {"agenda", agendaSection(d.agenda)},
      {"overdue", taskSection(d.overdue, d.query.day)},
      {"dueToday", taskSection(d.dueToday, d.query.day)},
      {"myTasks", taskSection(d.myTasks, d.query.day)},
      {"priorities", prioritySection(ctx, d)},
      {"channelItems", channelSection(d.channelItems)},
      {"approvalsInbox", approvalSection(d.approvalsInbox)},
      {"myApprovalRequests", approvalSection(d.myApprovalRequests)},
      {"finance", financeSection(d)},
      {"alerts", pendingSection(ctx, scope, "")},
      {"closures", d.closureEntries ? closures::wire::daySection(*d.closureEntries) : section("not_permitted")},
  };
  // A not_permitted finance section is the bare skeleton, so an empty totals array is added to
  // keep the key in every answer.
  if (!sections["finance"].contains("totals")) sections["finance"]["totals"] = json::array();
  // counts read each section's total back, so a not_permitted or not_available section counts 0.
  // approvalsPending is the inbox total, and the other sections get no count.
  auto count = [&](const char* name) { return sections[name]["total"].get<int64_t>(); };
  json counts = {{"agenda", count("agenda")},
                 {"overdue", count("overdue")},
                 {"dueToday", count("dueToday")},
                 {"channelItems", count("channelItems")},
                 {"approvalsPending", count("approvalsInbox")},
                 {"alerts", count("alerts")},
                 {"priorities", count("priorities")},
                 {"myTasks", count("myTasks")}};
  // The timezone is fixed text. The scope is company when the request carries a company id, and
  // otherwise corporate with a null companyId.
  return {{"date", d.query.date},
          {"timezone", "America/Mexico_City"},
          {"isToday", d.query.isToday},
          {"scope", {{"kind", ctx.companyId ? "company" : "corporate"},
                     {"companyId", ctx.companyId ? json(*ctx.companyId) : json(nullptr)}}},
          {"generatedAt", isoUtc(ctx.now)},
          {"companies", std::move(companies)},
          {"sections", std::move(sections)},
          {"counts", std::move(counts)}};
}

json priority(const http::Context& ctx, const Priority& p) {
  // allowedActions is worked out per priority from its own company, so a list spanning companies
  // can offer different actions per item.
  return {{"id", p.id},
          {"date", p.day},
          {"title", p.title},
          {"note", opt(p.note)},
          {"status", p.status},
          {"ownerUserId", p.owner},
          {"ownerName", opt(p.ownerName)},
          {"proposedBy", opt(p.proposedBy)},
          {"proposedByName", opt(p.proposedByName)},
          {"carriedFromId", opt(p.carriedFrom)},
          {"decisionReason", opt(p.reason)},
          {"companyId", p.companyId},
          {"position", p.position},
          {"version", p.version},
          {"allowedActions", allowedActions(viewerOf(ctx, p.companyId), p)}};
}

json priorities(const http::Context& ctx, const std::vector<Priority>& list) {
  json items = json::array();
  for (const auto& p : list) items.push_back(priority(ctx, p));
  return {{"items", std::move(items)}};
}

json people(const std::vector<std::pair<std::string, std::vector<store::Person>>>& byCompany) {
  json items = json::array();
  for (const auto& [company, list] : byCompany) {
    json people = json::array();
    for (const auto& p : list) people.push_back({{"id", p.id}, {"displayName", p.displayName}});
    items.push_back({{"companyId", company}, {"people", std::move(people)}});
  }
  return {{"items", std::move(items)}};
}

json carried(int64_t created, bool limitReached) { return {{"created", created}, {"limitReached", limitReached}}; }

}  // namespace tesela::modules::my_day::wire
