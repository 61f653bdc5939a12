#include "modules/my-day/routes.h"

#include <httplib.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/app.h"
#include "core/crypto.h"
#include "core/timezone.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::my_day {
namespace {

using http::ApiError;
using http::Context;
using http::Fields;
using http::Operation;
using nlohmann::json;

constexpr int kSectionLimit = 20;
constexpr int64_t kOpenLimit = 20;  // open priorities per person, company and day

json emptySection(const std::string& status) {
  return {{"status", status}, {"total", 0}, {"truncated", false}, {"availableIn", nullptr}, {"items", json::array()}};
}

// A section of a module that is not built yet: hidden when the person could not use it anyway.
json pendingSection(const Context& ctx, const std::vector<std::string>& companies, const std::string& permission,
                    bool corporate = false) {
  bool allowed = permission.empty();
  if (!allowed && corporate) {
    for (const auto& k : ctx.principal->corporatePermissions) allowed = allowed || k == permission;
  } else {
    for (const auto& c : companies) allowed = allowed || http::holds(*ctx.principal, c, permission);
  }
  return emptySection(allowed ? "not_available" : "not_permitted");
}

std::vector<std::string> holding(const Context& ctx, const std::vector<std::string>& companies,
                                 const std::string& permission) {
  std::vector<std::string> out;
  for (const auto& c : companies)
    if (http::holds(*ctx.principal, c, permission)) out.push_back(c);
  return out;
}

// The companies of the request: the X-Company-Id one, or every company of the person.
std::vector<std::string> scope(const Context& ctx) {
  if (ctx.companyId) return {*ctx.companyId};
  if (!ctx.principal->canUseCorporateView) throw ApiError(400, "COMPANY_REQUIRED", "Selecciona una empresa para continuar.");
  std::vector<std::string> out;
  for (const auto& m : ctx.principal->memberships) out.push_back(m.companyId);
  return out;
}

std::string readDay(const Context& ctx, const std::string& name) {
  if (!ctx.req.has_param(name)) return tz::localDate(ctx.now);
  const std::string v = ctx.req.get_param_value(name);
  if (!tz::parseDate(v)) http::failValidation({{name, "La fecha no es válida."}});
  return v;
}

std::string bodyDay(Fields& f, const json& body, const std::string& name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string() || !tz::parseDate(it->get<std::string>())) {
    f.issue(name, "La fecha no es válida.");
    return {};
  }
  return it->get<std::string>();
}

void bindAll(db::Statement& st, const std::vector<json>& args) {
  int i = 0;
  for (const auto& a : args) {
    if (a.is_string()) st.bind(++i, a.get<std::string>());
    else st.bind(++i, a.get<int64_t>());
  }
}

// ---------------------------------------------------------------- task sections

json taskSection(db::Connection& conn, const std::vector<std::string>& companies, const std::string& condition,
                 std::vector<json> args, int64_t day) {
  if (companies.empty()) return emptySection("not_permitted");
  std::string where = "WHERE t.company_id IN (" + http::placeholders(companies.size()) +
                      ") AND t.deleted_at IS NULL AND t.status IN ('pending', 'in_progress', 'blocked') AND " +
                      condition;
  std::vector<json> all;
  for (const auto& c : companies) all.push_back(c);
  for (auto& a : args) all.push_back(std::move(a));
  auto count = conn.prepare("SELECT COUNT(*) FROM tasks t " + where);
  bindAll(count, all);
  count.step();
  const int64_t total = count.int64(0);
  auto st = conn.prepare(
      "SELECT t.id, t.title, t.due_at, t.due_day, t.status, t.priority, u.display_name, t.company_id "
      "FROM tasks t LEFT JOIN users u ON u.id = t.assignee_id " +
      where + " ORDER BY t.due_at, t.priority_rank, t.id LIMIT ?");
  all.push_back(kSectionLimit);
  bindAll(st, all);
  json items = json::array();
  while (st.step()) {
    items.push_back({{"id", st.text(0)},
                     {"title", st.text(1)},
                     {"dueAt", st.isNull(2) ? json(nullptr) : json(isoUtc(st.int64(2)))},
                     {"daysOverdue", st.isNull(3) ? json(nullptr) : json(std::max<int64_t>(0, day - st.int64(3)))},
                     {"status", st.text(4)},
                     {"priority", st.text(5)},
                     {"assigneeName", st.isNull(6) ? json(nullptr) : json(st.text(6))},
                     {"projectName", nullptr},
                     {"companyId", st.text(7)}});
  }
  const bool truncated = total > static_cast<int64_t>(items.size());
  return {{"status", "ok"}, {"total", total}, {"truncated", truncated}, {"availableIn", nullptr}, {"items", std::move(items)}};
}

// ---------------------------------------------------------------- priorities

struct PriorityRow {
  std::string id, companyId, owner, day, title, status;
  std::optional<std::string> note, ownerName, proposedBy, proposedByName, carriedFrom, reason;
  int64_t position = 0, version = 0;
};

const char* kPrioritySelect =
    "SELECT p.id, p.company_id, p.owner_user_id, p.day, p.title, p.status, p.note, o.display_name, p.proposed_by, "
    "b.display_name, p.carried_from_id, p.decision_reason, p.position, p.version FROM my_day_priorities p "
    "JOIN users o ON o.id = p.owner_user_id LEFT JOIN users b ON b.id = p.proposed_by ";

PriorityRow readPriority(db::Statement& st) {
  PriorityRow p;
  p.id = st.text(0);
  p.companyId = st.text(1);
  p.owner = st.text(2);
  p.day = st.text(3);
  p.title = st.text(4);
  p.status = st.text(5);
  p.note = st.optionalText(6);
  p.ownerName = st.optionalText(7);
  p.proposedBy = st.optionalText(8);
  p.proposedByName = st.optionalText(9);
  p.carriedFrom = st.optionalText(10);
  p.reason = st.optionalText(11);
  p.position = st.int64(12);
  p.version = st.int64(13);
  return p;
}

bool isAdmin(const Context& ctx, const std::string& company) { return http::holds(*ctx.principal, company, "my_day:admin"); }

std::vector<std::string> priorityActions(const Context& ctx, const PriorityRow& p) {
  std::vector<std::string> out;
  if (!http::holds(*ctx.principal, p.companyId, "my_day:create")) return out;
  const bool owner = p.owner == ctx.userId();
  const bool proposer = p.proposedBy && *p.proposedBy == ctx.userId();
  const bool manages = owner || isAdmin(ctx, p.companyId);
  if (p.status == "proposed") {
    if (owner) out = {"accept", "decline"};
    if (proposer && !owner) out = {"edit", "drop"};
  } else if (p.status == "active" && manages) {
    out = {"edit", "complete", "drop"};
  } else if (p.status == "done" && manages) {
    out = {"reopen"};
  }
  return out;
}

json priorityJson(const Context& ctx, const PriorityRow& p) {
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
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
          {"allowedActions", priorityActions(ctx, p)}};
}

std::optional<PriorityRow> findPriority(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare(std::string(kPrioritySelect) + "WHERE p.id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return readPriority(st);
}

// Owners, proposers and the company's My Day administrators may see a priority.
PriorityRow loadPriority(App& app, const Context& ctx) {
  auto p = findPriority(app.db.connection(), ctx.params.at("id"));
  if (!p) http::failNotFound();
  http::checkRowCompany(ctx, p->companyId, "my_day:read");
  const bool related = p->owner == ctx.userId() || (p->proposedBy && *p->proposedBy == ctx.userId());
  if (!related && !isAdmin(ctx, p->companyId)) http::failNotFound();
  return *p;
}

int64_t openCount(db::Connection& conn, const std::string& owner, const std::string& company, const std::string& day) {
  auto st = conn.prepare(
      "SELECT COUNT(*) FROM my_day_priorities WHERE owner_user_id = ? AND company_id = ? AND day = ? "
      "AND status IN ('active', 'proposed')");
  st.bindAll(owner, company, day);
  st.step();
  return st.int64(0);
}

int64_t nextPosition(db::Connection& conn, const std::string& owner, const std::string& company, const std::string& day) {
  auto st = conn.prepare(
      "SELECT COALESCE(MAX(position), 0) + 1 FROM my_day_priorities WHERE owner_user_id = ? AND company_id = ? AND day = ?");
  st.bindAll(owner, company, day);
  st.step();
  return st.int64(0);
}

[[noreturn]] void limitReached() {
  throw ApiError(422, "PRIORITY_LIMIT_REACHED", "Ya hay 20 prioridades abiertas para este día: termina o descarta alguna.");
}

[[noreturn]] void invalidTransition() {
  throw ApiError(409, "INVALID_TRANSITION", "Esta prioridad ya cambió de estado.");
}

json prioritySection(db::Connection& conn, const Context& ctx, const std::vector<std::string>& scopeCompanies,
                     const std::string& day) {
  auto companies = holding(ctx, scopeCompanies, "my_day:read");
  if (companies.empty()) return emptySection("not_permitted");
  std::vector<json> args;
  for (const auto& c : companies) args.push_back(c);
  args.push_back(day);
  args.push_back(ctx.userId());
  args.push_back(ctx.userId());
  args.push_back(ctx.userId());
  auto st = conn.prepare(std::string(kPrioritySelect) + "WHERE p.company_id IN (" +
                         http::placeholders(companies.size()) +
                         ") AND p.day = ? AND ((p.owner_user_id = ? AND p.status IN ('active', 'done', 'proposed')) "
                         "OR (p.proposed_by = ? AND p.owner_user_id <> ? AND p.status <> 'dropped')) "
                         "ORDER BY p.company_id, p.position, p.created_at, p.id");
  bindAll(st, args);
  json items = json::array();
  while (st.step()) items.push_back(priorityJson(ctx, readPriority(st)));
  const auto total = static_cast<int64_t>(items.size());
  return {{"status", "ok"},       {"total", total},
          {"truncated", false},   {"availableIn", nullptr},
          {"items", std::move(items)}, {"canManage", !holding(ctx, companies, "my_day:create").empty()}};
}

// ---------------------------------------------------------------- operations

void getDay(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto companies = scope(ctx);
  const std::string date = readDay(ctx, "date");
  const std::string today = tz::localDate(ctx.now);
  const int64_t day = *tz::parseDate(date);
  const bool isToday = date == today;
  std::string mine = ctx.req.has_param("mine") ? ctx.req.get_param_value("mine") : "false";
  if (mine != "true" && mine != "false") http::failValidation({{"mine", "Debe ser true o false."}});

  json companyList = json::array();
  {
    auto st = conn.prepare("SELECT id, code, name, color FROM companies WHERE id IN (" +
                           http::placeholders(companies.size()) + ") ORDER BY name");
    int i = 0;
    for (const auto& c : companies) st.bind(++i, c);
    while (st.step())
      companyList.push_back({{"id", st.text(0)}, {"code", st.text(1)}, {"name", st.text(2)}, {"uiColor", st.text(3)}});
  }

  const auto taskCompanies = holding(ctx, companies, "tasks:read");
  std::string onlyMine = mine == "true" ? " AND t.assignee_id = ?" : "";
  auto withMine = [&](std::vector<json> args) {
    if (mine == "true") args.push_back(ctx.userId());
    return args;
  };
  json overdue, dueToday;
  if (isToday) {
    overdue = taskSection(conn, taskCompanies,
                          "t.due_at IS NOT NULL AND ((t.due_all_day = 1 AND t.due_day < ?) OR "
                          "(t.due_all_day = 0 AND t.due_at < ?))" + onlyMine,
                          withMine({day, ctx.now}), day);
    dueToday = taskSection(conn, taskCompanies, "t.due_day = ? AND (t.due_all_day = 1 OR t.due_at >= ?)" + onlyMine,
                           withMine({day, ctx.now}), day);
  } else {
    overdue = taskSection(conn, taskCompanies, "t.due_day < ?" + onlyMine, withMine({day}), day);
    dueToday = taskSection(conn, taskCompanies, "t.due_day = ?" + onlyMine, withMine({day}), day);
  }
  json myTasks = taskSection(conn, taskCompanies, "t.due_day <= ? AND t.assignee_id = ?", {day, ctx.userId()}, day);

  json sections = {
      {"agenda", pendingSection(ctx, companies, "calendar:read")},
      {"overdue", std::move(overdue)},
      {"dueToday", std::move(dueToday)},
      {"myTasks", std::move(myTasks)},
      {"priorities", prioritySection(conn, ctx, companies, date)},
      {"channelItems", pendingSection(ctx, companies, "direct_channel:read", true)},
      {"approvalsInbox", pendingSection(ctx, companies, "approvals:approve")},
      {"myApprovalRequests", pendingSection(ctx, companies, "approvals:read")},
      {"finance", pendingSection(ctx, companies, "finance:read")},
      {"alerts", pendingSection(ctx, companies, "")},
      {"closures", pendingSection(ctx, companies, "")},
  };
  sections["finance"]["totals"] = json::array();
  auto count = [&](const char* name) { return sections[name]["total"].get<int64_t>(); };
  json counts = {{"agenda", count("agenda")},
                 {"overdue", count("overdue")},
                 {"dueToday", count("dueToday")},
                 {"channelItems", count("channelItems")},
                 {"approvalsPending", count("approvalsInbox")},
                 {"alerts", count("alerts")},
                 {"priorities", count("priorities")},
                 {"myTasks", count("myTasks")}};
  ctx.reply(200, {{"date", date},
                  {"timezone", "America/Mexico_City"},
                  {"isToday", isToday},
                  {"scope", {{"kind", ctx.companyId ? "company" : "corporate"},
                             {"companyId", ctx.companyId ? json(*ctx.companyId) : json(nullptr)}}},
                  {"generatedAt", isoUtc(ctx.now)},
                  {"companies", std::move(companyList)},
                  {"sections", std::move(sections)},
                  {"counts", std::move(counts)}});
}

void people(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto companies = holding(ctx, scope(ctx), "my_day:read");
  json items = json::array();
  auto st = conn.prepare(
      "SELECT u.id, u.display_name FROM membership_permissions mp JOIN users u ON u.id = mp.user_id "
      "WHERE mp.company_id = ? AND mp.permission = 'my_day:read' AND u.disabled_at IS NULL "
      "ORDER BY u.display_name, u.id");
  for (const auto& c : companies) {
    json list = json::array();
    st.bind(1, c);
    while (st.step()) list.push_back({{"id", st.text(0)}, {"displayName", st.text(1)}});
    st.reset();
    items.push_back({{"companyId", c}, {"people", std::move(list)}});
  }
  ctx.reply(200, {{"items", std::move(items)}});
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::optional<std::string> readNote(Fields& f) {
  auto note = f.optionalText("note", 1000);
  if (note && trimmed(*note).empty()) return std::nullopt;
  if (note) return trimmed(*note);
  return note;
}

void createPriority(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const json& body = ctx.body();
  Fields f(body);
  const std::string date = bodyDay(f, body, "date");
  const std::string title = trimmed(f.text("title", 200, 1, "Escribe la prioridad."));
  if (title.empty() && body.contains("title")) f.issue("title", "Escribe la prioridad.");
  const auto note = readNote(f);
  std::string owner = ctx.userId();
  if (body.contains("ownerUserId") && !body["ownerUserId"].is_null()) {
    if (!body["ownerUserId"].is_string()) f.issue("ownerUserId", "Identificador no válido.");
    else owner = body["ownerUserId"].get<std::string>();
  }
  f.done();
  const std::string& company = *ctx.companyId;
  std::string status = "active";
  std::optional<std::string> proposedBy;
  if (owner != ctx.userId()) {
    auto st = conn.prepare(
        "SELECT 1 FROM membership_permissions mp JOIN users u ON u.id = mp.user_id WHERE mp.user_id = ? "
        "AND mp.company_id = ? AND mp.permission = 'my_day:read' AND u.disabled_at IS NULL");
    st.bindAll(owner, company);
    if (!st.step()) throw ApiError(422, "OWNER_INVALID", "Esa persona no tiene Mi día en esta empresa.");
    // Only the company's My Day administrators set someone else's priorities; the rest propose.
    status = isAdmin(ctx, company) ? "active" : "proposed";
    proposedBy = ctx.userId();
  }
  if (openCount(conn, owner, company, date) >= kOpenLimit) limitReached();
  const std::string id = crypto::uuid();
  conn.prepare(
          "INSERT INTO my_day_priorities (id, company_id, owner_user_id, day, title, note, status, proposed_by, "
          "position, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(id, company, owner, date, title, note, status, proposedBy, nextPosition(conn, owner, company, date),
               ctx.now, ctx.now)
      .run();
  http::audit(conn, ctx, "my_day.priority.create", company, id);
  ctx.reply(201, priorityJson(ctx, *findPriority(conn, id)));
}

void updatePriority(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto p = loadPriority(app, ctx);
  const json& body = ctx.body();
  Fields f(body);
  const int64_t version = f.integer("version");
  const std::string title = trimmed(f.text("title", 200, 1, "Escribe la prioridad."));
  if (title.empty() && body.contains("title")) f.issue("title", "Escribe la prioridad.");
  const auto note = readNote(f);
  f.done();
  http::checkVersion(version, p.version, priorityJson(ctx, p));
  auto actions = priorityActions(ctx, p);
  if (std::find(actions.begin(), actions.end(), "edit") == actions.end()) {
    if (p.status == "active" || p.status == "proposed")
      throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
    invalidTransition();
  }
  conn.prepare("UPDATE my_day_priorities SET title = ?, note = ?, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(title, note, ctx.now, p.id)
      .run();
  ctx.reply(200, priorityJson(ctx, *findPriority(conn, p.id)));
}

void priorityCommand(App& app, Context& ctx, const std::string& cmd) {
  auto& conn = app.db.connection();
  auto p = loadPriority(app, ctx);
  const json& body = ctx.body();
  Fields f(body);
  const int64_t version = f.integer("version");
  std::string reason;
  if (cmd == "decline") {
    reason = trimmed(f.text("reason", 500, 1, "Escribe el motivo."));
    if (reason.empty() && body.contains("reason")) f.issue("reason", "Escribe el motivo.");
  }
  f.done();
  http::checkVersion(version, p.version, priorityJson(ctx, p));
  auto actions = priorityActions(ctx, p);
  if (std::find(actions.begin(), actions.end(), cmd) == actions.end()) {
    // The same command from another state is a stale screen; from the right state it is a refusal.
    const bool legalFromHere = (cmd == "accept" || cmd == "decline") ? p.status == "proposed"
                               : cmd == "complete"                   ? p.status == "active"
                               : cmd == "reopen"                     ? p.status == "done"
                                                                     : p.status == "active" || p.status == "proposed";
    if (legalFromHere) throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
    invalidTransition();
  }
  std::string status;
  if (cmd == "accept" || cmd == "reopen") {
    if (cmd == "reopen" && openCount(conn, p.owner, p.companyId, p.day) >= kOpenLimit) limitReached();
    status = "active";
  } else if (cmd == "decline") {
    status = "declined";
  } else if (cmd == "complete") {
    status = "done";
  } else {
    status = "dropped";
  }
  conn.prepare(
          "UPDATE my_day_priorities SET status = ?, decision_reason = CASE WHEN ? = 'decline' THEN ? "
          "ELSE decision_reason END, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(status, cmd, reason, ctx.now, p.id)
      .run();
  http::audit(conn, ctx, "my_day.priority." + cmd, p.companyId, p.id);
  ctx.reply(200, priorityJson(ctx, *findPriority(conn, p.id)));
}

void orderPriorities(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const json& body = ctx.body();
  Fields f(body);
  const std::string date = bodyDay(f, body, "date");
  std::vector<std::pair<std::string, int64_t>> sent;
  auto items = body.find("items");
  if (items == body.end() || !items->is_array() || items->empty() || items->size() > 100) {
    f.issue("items", "Debe ser la lista completa, de 1 a 100 prioridades.");
  } else {
    for (const auto& it : *items) {
      if (!it.is_object() || !it.contains("id") || !it["id"].is_string() || !it.contains("version") ||
          !it["version"].is_number_integer()) {
        f.issue("items", "Cada elemento lleva id y version.");
        break;
      }
      sent.emplace_back(it["id"].get<std::string>(), it["version"].get<int64_t>());
    }
  }
  f.done();
  const ApiError stale(409, "ORDER_STALE", "La lista cambió mientras la ordenabas.");
  auto first = findPriority(conn, sent.front().first);
  if (!first || first->owner != ctx.userId()) throw stale;
  const std::string company = first->companyId;
  http::checkRowCompany(ctx, company, "my_day:read");
  if (!http::holds(*ctx.principal, company, "my_day:create"))
    throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
  // The list sent must be exactly the stored one, each entry at its current version.
  auto st = conn.prepare(
      "SELECT id, version, position FROM my_day_priorities WHERE owner_user_id = ? AND company_id = ? AND day = ? "
      "AND status IN ('active', 'done', 'proposed')");
  st.bindAll(ctx.userId(), company, date);
  std::map<std::string, std::pair<int64_t, int64_t>> stored;
  while (st.step()) stored[st.text(0)] = {st.int64(1), st.int64(2)};
  std::set<std::string> seen;
  for (const auto& [id, version] : sent) {
    auto it = stored.find(id);
    if (it == stored.end() || it->second.first != version || !seen.insert(id).second) throw stale;
  }
  if (seen.size() != stored.size()) throw stale;
  auto upd = conn.prepare(
      "UPDATE my_day_priorities SET position = ?, version = version + 1, updated_at = ? WHERE id = ?");
  for (size_t i = 0; i < sent.size(); ++i) {
    const int64_t position = static_cast<int64_t>(i) + 1;
    if (stored[sent[i].first].second == position) continue;
    upd.bindAll(position, ctx.now, sent[i].first).run();
    upd.reset();
  }
  json out = json::array();
  auto list = conn.prepare(std::string(kPrioritySelect) +
                           "WHERE p.owner_user_id = ? AND p.company_id = ? AND p.day = ? "
                           "AND p.status IN ('active', 'done', 'proposed') ORDER BY p.position, p.id");
  list.bindAll(ctx.userId(), company, date);
  while (list.step()) out.push_back(priorityJson(ctx, readPriority(list)));
  ctx.reply(200, {{"items", std::move(out)}});
}

void carryOver(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const json& body = ctx.body();
  Fields f(body);
  const std::string from = bodyDay(f, body, "fromDate");
  const std::string to = bodyDay(f, body, "toDate");
  f.done();
  if (tz::addDays(from, 1) != to) http::failValidation({{"toDate", "Debe ser el día siguiente a fromDate."}});
  const auto companies = holding(ctx, scope(ctx), "my_day:create");
  if (companies.empty()) throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
  int64_t created = 0;
  bool limit = false;
  auto source = conn.prepare(
      "SELECT p.id, p.title, p.note FROM my_day_priorities p WHERE p.owner_user_id = ? AND p.company_id = ? "
      "AND p.day = ? AND p.status = 'active' AND NOT EXISTS "
      "(SELECT 1 FROM my_day_priorities c WHERE c.carried_from_id = p.id) ORDER BY p.position, p.id");
  for (const auto& company : companies) {
    source.bindAll(ctx.userId(), company, from);
    std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> rows;
    while (source.step()) rows.emplace_back(source.text(0), source.text(1), source.optionalText(2));
    source.reset();
    for (const auto& [id, title, note] : rows) {
      if (openCount(conn, ctx.userId(), company, to) >= kOpenLimit) {
        limit = true;
        break;
      }
      conn.prepare(
              "INSERT INTO my_day_priorities (id, company_id, owner_user_id, day, title, note, status, "
              "carried_from_id, position, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'active', ?, ?, ?, ?)")
          .bindAll(crypto::uuid(), company, ctx.userId(), to, title, note, id,
                   nextPosition(conn, ctx.userId(), company, to), ctx.now, ctx.now)
          .run();
      ++created;
    }
  }
  if (created > 0) http::audit(conn, ctx, "my_day.priority.carry_over", companies.front(), std::nullopt);
  ctx.reply(200, {{"created", created}, {"limitReached", limit}});
}

}  // namespace

std::vector<Operation> operations(App& app) {
  using http::CompanyUse;
  auto h = [&app](void (*fn)(App&, Context&)) { return [&app, fn](Context& ctx) { fn(app, ctx); }; };
  std::vector<Operation> ops;
  ops.push_back({.id = "my_day.get", .method = "GET", .path = "/api/v1/my-day", .handler = h(getDay),
                 .permission = "my_day:read"});
  ops.push_back({.id = "my_day.people", .method = "GET", .path = "/api/v1/my-day/people", .handler = h(people),
                 .permission = "my_day:read"});
  ops.push_back({.id = "my_day.priorities.create", .method = "POST", .path = "/api/v1/my-day/priorities",
                 .handler = h(createPriority), .company = CompanyUse::Required, .permission = "my_day:create"});
  ops.push_back({.id = "my_day.priorities.order", .method = "PUT", .path = "/api/v1/my-day/priorities/order",
                 .handler = h(orderPriorities)});
  ops.push_back({.id = "my_day.priorities.carry_over", .method = "POST", .path = "/api/v1/my-day/priorities/carry-over",
                 .handler = h(carryOver), .permission = "my_day:create"});
  ops.push_back({.id = "my_day.priorities.update", .method = "PATCH", .path = "/api/v1/my-day/priorities/{id}",
                 .handler = h(updatePriority)});
  for (const std::string cmd : {"accept", "decline", "complete", "reopen", "drop"})
    ops.push_back({.id = "my_day.priorities." + cmd, .method = "POST", .path = "/api/v1/my-day/priorities/{id}/" + cmd,
                   .handler = [&app, cmd](Context& ctx) { priorityCommand(app, ctx, cmd); }});
  return ops;
}

}  // namespace tesela::modules::my_day
