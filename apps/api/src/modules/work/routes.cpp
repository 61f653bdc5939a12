#include "modules/work/routes.h"

#include <httplib.h>

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>
#include <set>

#include "core/app.h"
#include "core/crypto.h"
#include "core/timezone.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::work {
namespace {

using http::ApiError;
using http::Context;
using http::Fields;
using http::Operation;
using nlohmann::json;

constexpr int64_t kDayMs = 24LL * 3600 * 1000;
constexpr int64_t kTrashKeepMs = 30 * kDayMs;
constexpr int64_t kRankStep = 1024;
constexpr int kBoardColumnLimit = 100;

const std::vector<std::string> kStatuses = {"pending", "in_progress", "blocked", "done", "cancelled"};
const std::vector<std::string> kPriorities = {"urgent", "high", "medium", "low"};
const std::vector<std::string> kCommands = {"start", "pause", "block", "unblock", "complete", "cancel", "reopen"};

bool isOpen(const std::string& status) { return status == "pending" || status == "in_progress" || status == "blocked"; }

int priorityRank(const std::string& p) {
  for (size_t i = 0; i < kPriorities.size(); ++i)
    if (kPriorities[i] == p) return static_cast<int>(i);
  return 2;
}

std::string priorityLabel(const std::string& p) {
  if (p == "urgent") return "Urgente";
  if (p == "high") return "Alta";
  if (p == "low") return "Baja";
  return "Media";
}

std::string statusLabel(const std::string& s) {
  if (s == "in_progress") return "En curso";
  if (s == "blocked") return "Bloqueada";
  if (s == "done") return "Terminada";
  if (s == "cancelled") return "Cancelada";
  return "Pendiente";
}

// Every column a task record needs, with its counts, in one statement.
const char* kTaskSelect =
    "SELECT t.id, t.company_id, t.title, t.description, t.status, t.priority, t.project_id, t.parent_task_id, "
    "t.assignee_id, u.display_name, t.due_at, t.due_all_day, t.due_day, t.task_type, tt.name, t.requires_evidence, "
    "t.evidence_note, t.blocked_reason, t.cancelled_reason, t.deleted_at, t.created_at, t.updated_at, t.version, "
    "t.board_rank, "
    "(SELECT COUNT(*) FROM tasks s WHERE s.parent_task_id = t.id AND s.deleted_at IS NULL), "
    "(SELECT COUNT(*) FROM tasks s WHERE s.parent_task_id = t.id AND s.deleted_at IS NULL "
    "  AND s.status IN ('pending', 'in_progress', 'blocked')), "
    "(SELECT COUNT(*) FROM comments c WHERE c.entity_type = 'task' AND c.entity_id = t.id AND c.deleted_at IS NULL), "
    "(SELECT COUNT(*) FROM attachments a WHERE a.entity_type = 'task' AND a.entity_id = t.id "
    "  AND a.purpose = 'evidence'), "
    "(SELECT COUNT(*) FROM membership_permissions mp WHERE mp.user_id = t.assignee_id "
    "  AND mp.company_id = t.company_id AND mp.permission = 'tasks:read'), "
    "(SELECT p.status FROM tasks p WHERE p.id = t.parent_task_id), "
    "(SELECT p.deleted_at FROM tasks p WHERE p.id = t.parent_task_id) "
    "FROM tasks t JOIN task_types tt ON tt.key = t.task_type LEFT JOIN users u ON u.id = t.assignee_id ";

struct TaskRow {
  std::string id, companyId, title, description, status, priority, taskType, taskTypeName;
  std::optional<std::string> projectId, parentId, assigneeId, assigneeName, evidenceNote, blockedReason,
      cancelledReason, parentStatus;
  std::optional<int64_t> dueAt, dueDay, deletedAt, parentDeletedAt;
  bool dueAllDay = false, requiresEvidence = false, assigneeHasAccess = false;
  int64_t createdAt = 0, updatedAt = 0, version = 0, rank = 0, subTotal = 0, subOpen = 0, comments = 0,
          evidenceDocs = 0;
  bool hasEvidence() const {
    return evidenceDocs > 0 || (evidenceNote && evidenceNote->find_first_not_of(" \t\r\n") != std::string::npos);
  }
};

TaskRow readTask(db::Statement& st) {
  auto optInt = [&](int c) { return st.isNull(c) ? std::optional<int64_t>() : std::optional<int64_t>(st.int64(c)); };
  TaskRow t;
  t.id = st.text(0);
  t.companyId = st.text(1);
  t.title = st.text(2);
  t.description = st.text(3);
  t.status = st.text(4);
  t.priority = st.text(5);
  t.projectId = st.optionalText(6);
  t.parentId = st.optionalText(7);
  t.assigneeId = st.optionalText(8);
  t.assigneeName = st.optionalText(9);
  t.dueAt = optInt(10);
  t.dueAllDay = st.int64(11) != 0;
  t.dueDay = optInt(12);
  t.taskType = st.text(13);
  t.taskTypeName = st.text(14);
  t.requiresEvidence = st.int64(15) != 0;
  t.evidenceNote = st.optionalText(16);
  t.blockedReason = st.optionalText(17);
  t.cancelledReason = st.optionalText(18);
  t.deletedAt = optInt(19);
  t.createdAt = st.int64(20);
  t.updatedAt = st.int64(21);
  t.version = st.int64(22);
  t.rank = st.int64(23);
  t.subTotal = st.int64(24);
  t.subOpen = st.int64(25);
  t.comments = st.int64(26);
  t.evidenceDocs = st.int64(27);
  t.assigneeHasAccess = st.int64(28) > 0;
  t.parentStatus = st.optionalText(29);
  t.parentDeletedAt = optInt(30);
  return t;
}

bool overdue(const TaskRow& t, int64_t now) {
  if (!isOpen(t.status) || t.deletedAt || !t.dueAt) return false;
  if (t.dueAllDay) return *t.dueDay < tz::localDay(now);
  return *t.dueAt < now;
}

// Commands legal from a status, in their fixed order.
std::vector<std::string> commandsFrom(const std::string& status) {
  std::vector<std::string> out;
  if (status == "pending") out = {"start", "block", "complete", "cancel"};
  if (status == "in_progress") out = {"pause", "block", "complete", "cancel"};
  if (status == "blocked") out = {"unblock", "cancel"};
  if (status == "done" || status == "cancelled") out = {"reopen"};
  return out;
}

std::vector<std::string> allowedActions(const http::Principal& p, const TaskRow& t) {
  std::vector<std::string> out;
  const bool canUpdate = http::holds(p, t.companyId, "tasks:update");
  const bool canRead = http::holds(p, t.companyId, "tasks:read");
  if (t.deletedAt) {
    if (canUpdate && !t.parentDeletedAt) out.push_back("restore");
    return out;
  }
  if (canUpdate) {
    for (auto& c : commandsFrom(t.status)) {
      // A subtask reopens only under an open parent.
      if (c == "reopen" && t.parentStatus && !isOpen(*t.parentStatus)) continue;
      out.push_back(c);
    }
    if (isOpen(t.status)) out.push_back("edit");
    out.push_back("delete");
  }
  if (canRead) out.push_back("comment");
  if (http::holds(p, t.companyId, "tasks:admin") && isOpen(t.status)) out.push_back("set_evidence_rule");
  return out;
}

json taskJson(const Context& ctx, const TaskRow& t) {
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  json assignee = nullptr;
  if (t.assigneeId)
    assignee = {{"id", *t.assigneeId}, {"displayName", t.assigneeName.value_or("")}, {"hasAccess", t.assigneeHasAccess}};
  return {{"id", t.id},
          {"companyId", t.companyId},
          {"title", t.title},
          {"description", t.description},
          {"status", t.status},
          {"priority", t.priority},
          {"projectId", opt(t.projectId)},
          {"project", nullptr},
          {"parentTaskId", opt(t.parentId)},
          {"assignee", assignee},
          {"dueAt", t.dueAt ? json(isoUtc(*t.dueAt)) : json(nullptr)},
          {"dueAllDay", t.dueAllDay},
          {"isOverdue", overdue(t, ctx.now)},
          {"taskType", t.taskType},
          {"taskTypeName", t.taskTypeName},
          {"requiresEvidence", t.requiresEvidence},
          {"hasEvidence", t.hasEvidence()},
          {"evidenceNote", opt(t.evidenceNote)},
          {"subtaskCounts", {{"total", t.subTotal}, {"open", t.subOpen}}},
          {"commentCount", t.comments},
          {"blockedReason", opt(t.blockedReason)},
          {"cancelledReason", opt(t.cancelledReason)},
          {"deletedAt", t.deletedAt ? json(isoUtc(*t.deletedAt)) : json(nullptr)},
          {"createdAt", isoUtc(t.createdAt)},
          {"updatedAt", isoUtc(t.updatedAt)},
          {"version", t.version},
          {"allowedActions", allowedActions(*ctx.principal, t)}};
}

std::optional<TaskRow> findTask(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare(std::string(kTaskSelect) + "WHERE t.id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return readTask(st);
}

// The task when the caller may read it in its company; 404 otherwise.
TaskRow loadTask(App& app, const Context& ctx, const std::string& id) {
  auto t = findTask(app.db.connection(), id);
  if (!t) http::failNotFound();
  http::checkRowCompany(ctx, t->companyId, "tasks:read");
  return *t;
}

json detailJson(App& app, const Context& ctx, const TaskRow& t) {
  json out = taskJson(ctx, t);
  json subs = json::array();
  auto st = app.db.connection().prepare(std::string(kTaskSelect) +
                                        "WHERE t.parent_task_id = ? AND (t.deleted_at IS NULL OR ? IS NOT NULL) "
                                        "ORDER BY t.created_at, t.id");
  st.bindAll(t.id, t.deletedAt);
  while (st.step()) subs.push_back(taskJson(ctx, readTask(st)));
  out["subtasks"] = std::move(subs);
  return out;
}

json reloadDetail(App& app, const Context& ctx, const std::string& id) {
  auto t = findTask(app.db.connection(), id);
  return detailJson(app, ctx, *t);
}

void requireUpdate(const Context& ctx, const TaskRow& t) {
  if (!http::holds(*ctx.principal, t.companyId, "tasks:update"))
    throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
}

std::string displayName(db::Connection& conn, const std::string& userId) {
  auto st = conn.prepare("SELECT display_name FROM users WHERE id = ?");
  st.bind(1, userId);
  return st.step() ? st.text(0) : std::string("Alguien");
}

void activity(db::Connection& conn, const Context& ctx, const std::string& companyId, const std::string& entityId,
              const std::string& action, const std::string& summary) {
  auto seq = conn.prepare("SELECT COALESCE(MAX(seq), 0) + 1 FROM activity WHERE entity_type = 'task' AND entity_id = ?");
  seq.bind(1, entityId);
  seq.step();
  conn.prepare(
          "INSERT INTO activity (id, company_id, entity_type, entity_id, at, seq, actor_id, action, summary) "
          "VALUES (?, ?, 'task', ?, ?, ?, ?, ?, ?)")
      .bindAll(crypto::uuid(), companyId, entityId, ctx.now, seq.int64(0), ctx.userId(), action,
               displayName(conn, ctx.userId()) + " " + summary)
      .run();
}

bool personHasTasks(db::Connection& conn, const std::string& companyId, const std::string& userId) {
  auto st = conn.prepare(
      "SELECT 1 FROM membership_permissions mp JOIN users u ON u.id = mp.user_id "
      "WHERE mp.user_id = ? AND mp.company_id = ? AND mp.permission = 'tasks:read' AND u.disabled_at IS NULL");
  st.bindAll(userId, companyId);
  return st.step();
}

struct Due {
  std::optional<int64_t> at, day;
  bool allDay = false;
};

// `due`: null, or {date, time?} on the Mexico City calendar.
std::optional<Due> readDue(const json& body, Fields& f) {
  auto it = body.find("due");
  if (it == body.end()) return std::nullopt;
  Due d;
  if (it->is_null()) return d;
  if (!it->is_object()) {
    f.issue("due", "Debe ser un objeto con date y time, o null.");
    return std::nullopt;
  }
  auto date = it->find("date");
  std::optional<int64_t> day;
  if (date != it->end() && date->is_string()) day = tz::parseDate(date->get<std::string>());
  if (!day) {
    f.issue("due.date", "La fecha no es válida.");
    return std::nullopt;
  }
  auto time = it->find("time");
  int minutes = 0;
  d.allDay = true;
  if (time != it->end() && !time->is_null()) {
    auto m = time->is_string() ? tz::parseTime(time->get<std::string>()) : std::nullopt;
    if (!m) {
      f.issue("due.time", "La hora no es válida (HH:MM).");
      return std::nullopt;
    }
    minutes = *m;
    d.allDay = false;
  }
  d.day = day;
  d.at = tz::instantOf(*day, minutes);
  return d;
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A nullable id field: absent, null, or a string.
std::optional<std::optional<std::string>> readNullableId(const json& body, const std::string& name, Fields& f) {
  auto it = body.find(name);
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::string>();
  if (!it->is_string() || it->get_ref<const std::string&>().empty() || it->get_ref<const std::string&>().size() > 64) {
    f.issue(name, "Identificador no válido.");
    return std::nullopt;
  }
  return std::optional<std::string>(it->get<std::string>());
}

// ---------------------------------------------------------------- list and board filters

struct Filter {
  std::string where;
  std::vector<std::string> textArgs;  // bound in order after the company ids
  std::vector<int64_t> intArgs;       // bound after the texts
};

std::string likePattern(const std::string& q) {
  std::string out = "%";
  for (char c : q) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

// Builds the shared conditions from allow-listed parameters. Values are only ever bound.
struct Query {
  std::string sql;
  std::vector<json> args;  // strings and integers in order
};

void addFilters(const Context& ctx, Query& q, bool withStatusAndTrash, int64_t now) {
  std::vector<http::Issue> issues;
  if (auto v = http::queryText(ctx, "projectId", 64)) {
    if (*v == "none") q.sql += " AND t.project_id IS NULL";
    else {
      q.sql += " AND t.project_id = ?";
      q.args.push_back(*v);
    }
  }
  if (auto v = http::queryText(ctx, "assigneeId", 64)) {
    if (*v == "me") {
      q.sql += " AND t.assignee_id = ?";
      q.args.push_back(ctx.userId());
    } else if (*v == "none") {
      q.sql += " AND t.assignee_id IS NULL";
    } else if (*v == "no_access") {
      q.sql +=
          " AND t.assignee_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM membership_permissions mp "
          "WHERE mp.user_id = t.assignee_id AND mp.company_id = t.company_id AND mp.permission = 'tasks:read')";
    } else {
      q.sql += " AND t.assignee_id = ?";
      q.args.push_back(*v);
    }
  }
  if (auto v = http::queryText(ctx, "priority", 16)) {
    if (std::find(kPriorities.begin(), kPriorities.end(), *v) == kPriorities.end())
      issues.push_back({"priority", "Prioridad no válida."});
    else {
      q.sql += " AND t.priority = ?";
      q.args.push_back(*v);
    }
  }
  if (auto v = http::queryText(ctx, "due", 16)) {
    const int64_t today = tz::localDay(now);
    if (*v == "overdue") {
      q.sql +=
          " AND t.status IN ('pending', 'in_progress', 'blocked') AND t.due_at IS NOT NULL AND "
          "((t.due_all_day = 1 AND t.due_day < ?) OR (t.due_all_day = 0 AND t.due_at < ?))";
      q.args.push_back(today);
      q.args.push_back(now);
    } else if (*v == "today") {
      q.sql += " AND t.due_day = ?";
      q.args.push_back(today);
    } else if (*v == "week") {
      const int64_t monday = today - ((today + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
      q.sql += " AND t.due_day BETWEEN ? AND ?";
      q.args.push_back(monday);
      q.args.push_back(monday + 6);
    } else if (*v == "none") {
      q.sql += " AND t.due_at IS NULL";
    } else {
      issues.push_back({"due", "Valor no válido (se admite: overdue, today, week, none)."});
    }
  }
  if (auto v = http::queryText(ctx, "q", 200)) {
    q.sql += " AND (t.title LIKE ? ESCAPE '\\' OR t.description LIKE ? ESCAPE '\\')";
    q.args.push_back(likePattern(*v));
    q.args.push_back(likePattern(*v));
  }
  if (withStatusAndTrash) {
    const auto trash = http::queryText(ctx, "trash", 8);
    if (trash && *trash != "true" && *trash != "false") issues.push_back({"trash", "Debe ser true o false."});
    const bool inTrash = trash && *trash == "true";
    if (inTrash) {
      q.sql += " AND t.deleted_at IS NOT NULL AND t.deleted_at >= ?";
      q.args.push_back(now - kTrashKeepMs);
    } else {
      q.sql += " AND t.deleted_at IS NULL";
    }
    if (auto v = http::queryText(ctx, "status", 100)) {
      std::set<std::string> wanted;
      size_t pos = 0;
      while (pos <= v->size()) {
        size_t end = v->find(',', pos);
        if (end == std::string::npos) end = v->size();
        const std::string s = trimmed(v->substr(pos, end - pos));
        if (std::find(kStatuses.begin(), kStatuses.end(), s) == kStatuses.end()) {
          issues.push_back({"status", "Estado no válido: " + s.substr(0, 20) + "."});
          break;
        }
        wanted.insert(s);
        pos = end + 1;
      }
      if (!wanted.empty() && wanted.size() < kStatuses.size()) {
        q.sql += " AND t.status IN (" + http::placeholders(wanted.size()) + ")";
        for (const auto& s : wanted) q.args.push_back(s);
      }
    } else if (!inTrash) {
      q.sql += " AND t.status IN ('pending', 'in_progress', 'blocked')";
    }
  } else {
    q.sql += " AND t.deleted_at IS NULL";
  }
  if (!issues.empty()) http::failValidation(issues);
}

void bindArgs(db::Statement& st, const std::vector<json>& args) {
  int i = 0;
  for (const auto& a : args) {
    if (a.is_string()) st.bind(++i, a.get<std::string>());
    else st.bind(++i, a.get<int64_t>());
  }
}

Query scoped(const std::vector<std::string>& companies) {
  Query q;
  q.sql = "WHERE t.company_id IN (" + http::placeholders(companies.size()) + ")";
  for (const auto& c : companies) q.args.push_back(c);
  return q;
}

// ---------------------------------------------------------------- operations

void listTasks(App& app, Context& ctx) {
  auto page = http::readPage(ctx);
  const auto trash = http::queryText(ctx, "trash", 8);
  auto companies = http::scopeCompanies(ctx, trash && *trash == "true" ? "tasks:update" : "tasks:read");
  if (companies.empty()) throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
  Query q = scoped(companies);
  addFilters(ctx, q, true, ctx.now);
  // The same stand-in for "no due date" as the ORDER BY below, or a page would start over.
  constexpr int64_t kNoDue = 9'000'000'000'000'000'000LL;
  if (page.cursor) {
    // rank|due|id, made by this server; anything else is refused as a bad cursor.
    const auto& c = *page.cursor;
    const auto a = c.find('|'), b = c.find('|', a == std::string::npos ? 0 : a + 1);
    int64_t rank = 0, due = 0;
    bool ok = a != std::string::npos && b != std::string::npos;
    try {
      if (ok) {
        size_t used = 0;
        rank = std::stoll(c.substr(0, a), &used);
        ok = used == a;
        due = std::stoll(c.substr(a + 1, b - a - 1), &used);
        ok = ok && used == b - a - 1;
      }
    } catch (...) {
      ok = false;
    }
    if (!ok) http::failValidation({{"cursor", "El cursor no es válido."}});
    q.sql += " AND (t.priority_rank, COALESCE(t.due_at, 9000000000000000000), t.id) > (?, ?, ?)";
    q.args.push_back(rank);
    q.args.push_back(due);
    q.args.push_back(c.substr(b + 1));
  }
  // The page's ids are chosen first, so the counts of each row are computed for the page only.
  const std::string order = " ORDER BY t.priority_rank, COALESCE(t.due_at, 9000000000000000000), t.id";
  q.args.push_back(page.limit + 1);
  auto st = app.db.connection().prepare(std::string(kTaskSelect) + "WHERE t.id IN (SELECT t.id FROM tasks t " + q.sql +
                                        order + " LIMIT ?)" + order);
  bindArgs(st, q.args);
  json items = json::array();
  std::string last;
  bool more = false;
  while (st.step()) {
    if (static_cast<int>(items.size()) == page.limit) {
      more = true;
      break;
    }
    auto t = readTask(st);
    last = std::to_string(priorityRank(t.priority)) + "|" + std::to_string(t.dueAt.value_or(kNoDue)) + "|" + t.id;
    items.push_back(taskJson(ctx, t));
  }
  ctx.reply(200, {{"items", std::move(items)}, {"nextCursor", more ? json(http::encodeCursor(last)) : json(nullptr)}});
}

void board(App& app, Context& ctx) {
  auto companies = http::scopeCompanies(ctx, "tasks:read");
  if (companies.empty()) throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
  auto& conn = app.db.connection();
  json columns = json::array();
  for (const auto& status : kStatuses) {
    Query q = scoped(companies);
    addFilters(ctx, q, false, ctx.now);
    q.sql += " AND t.status = ?";
    q.args.push_back(status);
    auto count = conn.prepare("SELECT COUNT(*) FROM tasks t " + q.sql);
    bindArgs(count, q.args);
    count.step();
    const int64_t total = count.int64(0);
    if (status == "done" || status == "cancelled") {
      q.sql += " AND t.status_changed_at >= ?";
      q.args.push_back(ctx.now - 30 * kDayMs);
    }
    const std::string order = " ORDER BY t.board_rank, t.id";
    q.args.push_back(kBoardColumnLimit);
    auto st = conn.prepare(std::string(kTaskSelect) + "WHERE t.id IN (SELECT t.id FROM tasks t " + q.sql + order +
                           " LIMIT ?)" + order);
    bindArgs(st, q.args);
    json items = json::array();
    while (st.step()) items.push_back(taskJson(ctx, readTask(st)));
    const int64_t shown = static_cast<int64_t>(items.size());
    columns.push_back({{"status", status}, {"items", std::move(items)}, {"total", total}, {"hiddenCount", total - shown}});
  }
  ctx.reply(200, {{"columns", std::move(columns)}});
}

void assignees(App& app, Context& ctx) {
  auto st = app.db.connection().prepare(
      "SELECT u.id, u.display_name FROM membership_permissions mp JOIN users u ON u.id = mp.user_id "
      "WHERE mp.company_id = ? AND mp.permission = 'tasks:read' AND u.disabled_at IS NULL "
      "ORDER BY u.display_name, u.id");
  st.bind(1, *ctx.companyId);
  json items = json::array();
  while (st.step()) items.push_back({{"id", st.text(0)}, {"displayName", st.text(1)}});
  ctx.reply(200, {{"items", std::move(items)}});
}

void taskTypes(App& app, Context& ctx) {
  auto st = app.db.connection().prepare("SELECT key, name, requires_evidence FROM task_types ORDER BY position");
  json items = json::array();
  while (st.step()) items.push_back({{"key", st.text(0)}, {"name", st.text(1)}, {"requiresEvidence", st.int64(2) != 0}});
  ctx.reply(200, {{"items", std::move(items)}});
}

void getTask(App& app, Context& ctx) {
  auto t = loadTask(app, ctx, ctx.params["id"]);
  ctx.reply(200, detailJson(app, ctx, t));
}

void createTask(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const json& body = ctx.body();
  const std::string& company = *ctx.companyId;
  Fields f(body);
  std::string title = trimmed(f.text("title", 2000, 1, "Escribe el título de la tarea."));
  if (title.empty() && body.contains("title") && body["title"].is_string() && !body["title"].get<std::string>().empty())
    f.issue("title", "Escribe el título de la tarea.");
  if (title.size() > 200) f.issue("title", "Debe tener como máximo 200 caracteres.");
  auto description = f.optionalText("description", 20000);
  std::string priority = "medium";
  if (body.contains("priority") && !body["priority"].is_null()) priority = f.oneOf("priority", kPriorities);
  std::string type = "general";
  if (body.contains("taskType") && !body["taskType"].is_null()) {
    if (!body["taskType"].is_string()) f.issue("taskType", "Debe ser texto.");
    else type = body["taskType"].get<std::string>();
  }
  auto assignee = readNullableId(body, "assigneeId", f);
  auto project = readNullableId(body, "projectId", f);
  auto parent = readNullableId(body, "parentTaskId", f);
  auto due = readDue(body, f);
  f.done();

  auto typeRow = conn.prepare("SELECT requires_evidence FROM task_types WHERE key = ?");
  typeRow.bind(1, type);
  if (!typeRow.step())
    http::failValidation({{"taskType", "Ese tipo de tarea no existe."}});
  const bool requiresEvidence = typeRow.int64(0) != 0;

  std::optional<std::string> projectId = project ? *project : std::nullopt;
  std::optional<std::string> parentId = parent ? *parent : std::nullopt;
  if (parentId) {
    auto p = findTask(conn, *parentId);
    if (!p || p->companyId != company || p->deletedAt)
      throw ApiError(422, "PARENT_INVALID", "La tarea principal no existe en esta empresa.");
    if (p->parentId || !isOpen(p->status))
      throw ApiError(422, "SUBTASK_NOT_ALLOWED",
                     p->parentId ? "Una subtarea no puede tener subtareas."
                                 : "No se agregan subtareas a una tarea terminada o cancelada.");
    projectId = p->projectId;  // subtasks follow their parent's project
  } else if (projectId) {
    throw ApiError(422, "PROJECT_INVALID", "El proyecto no existe en esta empresa.");
  }
  std::optional<std::string> assigneeId = assignee ? *assignee : std::nullopt;
  if (assigneeId && !personHasTasks(conn, company, *assigneeId))
    throw ApiError(422, "ASSIGNEE_INVALID", "Esa persona no puede recibir tareas en esta empresa.");

  const std::string id = crypto::uuid();
  const Due d = due.value_or(Due{});
  conn.prepare(
          "INSERT INTO tasks (id, company_id, parent_task_id, project_id, title, description, status, priority, "
          "priority_rank, assignee_id, due_at, due_all_day, due_day, task_type, requires_evidence, board_rank, "
          "status_changed_at, created_by, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(id, company, parentId, projectId, title, description.value_or(""), priority, priorityRank(priority),
               assigneeId, d.at, d.allDay, d.day, type, requiresEvidence, firstRank(conn, company), ctx.now,
               ctx.userId(), ctx.now, ctx.now)
      .run();
  activity(conn, ctx, company, id, "created", parentId ? "creó la subtarea." : "creó la tarea.");
  if (parentId) activity(conn, ctx, company, *parentId, "subtask_added", "agregó la subtarea «" + title + "».");
  http::audit(conn, ctx, "tasks.create", company, id);
  ctx.reply(201, reloadDetail(app, ctx, id));
}

void updateTask(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto t = loadTask(app, ctx, ctx.params["id"]);
  requireUpdate(ctx, t);
  const json& body = ctx.body();
  Fields f(body);
  const int64_t version = f.integer("version");
  std::optional<std::string> title, description, priority;
  if (body.contains("title")) {
    auto raw = f.text("title", 2000);
    title = trimmed(raw);
    if (title->empty()) f.issue("title", "El título no puede quedar vacío.");
    else if (title->size() > 200) f.issue("title", "Debe tener como máximo 200 caracteres.");
  }
  if (body.contains("description")) description = f.optionalText("description", 20000).value_or("");
  if (body.contains("priority")) priority = f.oneOf("priority", kPriorities);
  auto assignee = readNullableId(body, "assigneeId", f);
  auto project = readNullableId(body, "projectId", f);
  auto due = readDue(body, f);
  f.done();
  http::checkVersion(version, t.version, detailJson(app, ctx, t));
  if (t.deletedAt || !isOpen(t.status))
    throw ApiError(409, "TASK_NOT_EDITABLE", "Esta tarea ya no se puede editar.");

  std::vector<std::string> changes;
  if (title && *title != t.title) {
    conn.prepare("UPDATE tasks SET title = ? WHERE id = ?").bindAll(*title, t.id).run();
    changes.push_back("cambió el título a «" + *title + "».");
  }
  if (description && *description != t.description) {
    conn.prepare("UPDATE tasks SET description = ? WHERE id = ?").bindAll(*description, t.id).run();
    changes.push_back("cambió la descripción.");
  }
  if (priority && *priority != t.priority) {
    conn.prepare("UPDATE tasks SET priority = ?, priority_rank = ? WHERE id = ?")
        .bindAll(*priority, priorityRank(*priority), t.id)
        .run();
    changes.push_back("cambió la prioridad a " + priorityLabel(*priority) + ".");
  }
  if (assignee && *assignee != t.assigneeId) {
    if (*assignee && !personHasTasks(conn, t.companyId, **assignee))
      throw ApiError(422, "ASSIGNEE_INVALID", "Esa persona no puede recibir tareas en esta empresa.");
    conn.prepare("UPDATE tasks SET assignee_id = ? WHERE id = ?").bindAll(*assignee, t.id).run();
    changes.push_back(*assignee ? "asignó la tarea a " + displayName(conn, **assignee) + "."
                                : "quitó al responsable.");
  }
  if (project && *project != t.projectId) {
    if (t.parentId)
      throw ApiError(422, "SUBTASK_PROJECT_FIXED", "Las subtareas siguen el proyecto de su tarea principal.");
    if (*project) throw ApiError(422, "PROJECT_INVALID", "El proyecto no existe en esta empresa.");
    conn.prepare("UPDATE tasks SET project_id = NULL WHERE id = ? OR parent_task_id = ?").bindAll(t.id, t.id).run();
    changes.push_back("quitó el proyecto.");
  }
  if (due && (due->at != t.dueAt || due->allDay != t.dueAllDay)) {
    conn.prepare("UPDATE tasks SET due_at = ?, due_all_day = ?, due_day = ? WHERE id = ?")
        .bindAll(due->at, due->allDay, due->day, t.id)
        .run();
    changes.push_back(due->at ? "cambió el vencimiento." : "quitó la fecha de vencimiento.");
  }
  if (!changes.empty()) {
    conn.prepare("UPDATE tasks SET version = version + 1, updated_at = ? WHERE id = ?").bindAll(ctx.now, t.id).run();
    for (const auto& c : changes) activity(conn, ctx, t.companyId, t.id, "updated", c);
    http::audit(conn, ctx, "tasks.update", t.companyId, t.id);
  }
  ctx.reply(200, reloadDetail(app, ctx, t.id));
}

void setStatus(db::Connection& conn, const Context& ctx, const TaskRow& t, const std::string& status) {
  conn.prepare(
          "UPDATE tasks SET status = ?, status_changed_at = ?, board_rank = ?, version = version + 1, updated_at = ? "
          "WHERE id = ?")
      .bindAll(status, ctx.now, firstRank(conn, t.companyId), ctx.now, t.id)
      .run();
}

void command(App& app, Context& ctx, const std::string& cmd) {
  auto& conn = app.db.connection();
  auto t = loadTask(app, ctx, ctx.params["id"]);
  const json& body = ctx.body();
  Fields f(body);
  const int64_t version = f.integer("version");
  std::string reason;
  if (cmd == "block" || cmd == "cancel" || cmd == "reopen") {
    reason = trimmed(f.text("reason", 1000, 1, "Escribe el motivo."));
    if (reason.empty() && body.contains("reason")) f.issue("reason", "Escribe el motivo.");
  }
  std::string to = "in_progress";
  if (cmd == "unblock" && body.contains("to") && !body["to"].is_null()) to = f.oneOf("to", {"pending", "in_progress"});
  std::optional<std::optional<std::string>> assignee;
  std::optional<std::string> note;
  bool cascade = false;
  if (cmd == "complete") {
    assignee = readNullableId(body, "assigneeId", f);
    if (auto n = f.optionalText("evidenceNote", 5000); n && !trimmed(*n).empty()) note = trimmed(*n);
  }
  if (cmd == "cancel" && body.contains("cascade")) {
    if (!body["cascade"].is_boolean()) f.issue("cascade", "Debe ser verdadero o falso.");
    else cascade = body["cascade"].get<bool>();
  }
  f.done();
  requireUpdate(ctx, t);
  http::checkVersion(version, t.version, detailJson(app, ctx, t));

  const auto legal = commandsFrom(t.status);
  if (t.deletedAt || std::find(legal.begin(), legal.end(), cmd) == legal.end())
    throw ApiError(409, "INVALID_TRANSITION", "Ese movimiento no está disponible para esta tarea.");

  std::string summary;
  if (cmd == "start") {
    setStatus(conn, ctx, t, "in_progress");
    summary = "inició la tarea.";
  } else if (cmd == "pause") {
    setStatus(conn, ctx, t, "pending");
    summary = "pausó la tarea.";
  } else if (cmd == "block") {
    setStatus(conn, ctx, t, "blocked");
    conn.prepare("UPDATE tasks SET blocked_reason = ? WHERE id = ?").bindAll(reason, t.id).run();
    summary = "bloqueó la tarea: " + reason;
  } else if (cmd == "unblock") {
    setStatus(conn, ctx, t, to);
    conn.prepare("UPDATE tasks SET blocked_reason = NULL WHERE id = ?").bind(1, t.id).run();
    summary = "desbloqueó la tarea (" + statusLabel(to) + ").";
  } else if (cmd == "complete") {
    if (t.subOpen > 0)
      throw ApiError(409, "OPEN_SUBTASKS",
                     t.subOpen == 1 ? "La tarea tiene 1 subtarea abierta: termínala o cancélala primero."
                                    : "La tarea tiene " + std::to_string(t.subOpen) +
                                          " subtareas abiertas: termínalas o cancélalas primero.");
    std::optional<std::string> finalAssignee = assignee ? *assignee : t.assigneeId;
    if (!finalAssignee)
      throw ApiError(422, "ASSIGNEE_REQUIRED", "Elige quién es responsable para terminar la tarea.");
    if (finalAssignee != t.assigneeId && !personHasTasks(conn, t.companyId, *finalAssignee))
      throw ApiError(422, "ASSIGNEE_INVALID", "Esa persona no puede recibir tareas en esta empresa.");
    const bool hasEvidence = t.evidenceDocs > 0 || note || t.hasEvidence();
    if (t.requiresEvidence && !hasEvidence)
      throw ApiError(422, "EVIDENCE_REQUIRED",
                     "Este tipo de tarea exige evidencia: escribe una nota de evidencia o vincula un documento.");
    setStatus(conn, ctx, t, "done");
    conn.prepare("UPDATE tasks SET assignee_id = ?, evidence_note = COALESCE(?, evidence_note) WHERE id = ?")
        .bindAll(finalAssignee, note, t.id)
        .run();
    summary = "terminó la tarea.";
  } else if (cmd == "cancel") {
    if (t.subOpen > 0 && !cascade)
      throw ApiError(409, "OPEN_SUBTASKS",
                     "La tarea tiene subtareas abiertas: cancélalas también o termínalas primero.");
    if (cascade) {
      auto subs = conn.prepare(
          "SELECT id FROM tasks WHERE parent_task_id = ? AND deleted_at IS NULL "
          "AND status IN ('pending', 'in_progress', 'blocked')");
      subs.bind(1, t.id);
      std::vector<std::string> ids;
      while (subs.step()) ids.push_back(subs.text(0));
      for (const auto& sid : ids) {
        conn.prepare(
                "UPDATE tasks SET status = 'cancelled', cancelled_reason = ?, status_changed_at = ?, "
                "version = version + 1, updated_at = ? WHERE id = ?")
            .bindAll(reason, ctx.now, ctx.now, sid)
            .run();
        activity(conn, ctx, t.companyId, sid, "cancel", "canceló la tarea con su tarea principal: " + reason);
      }
    }
    setStatus(conn, ctx, t, "cancelled");
    conn.prepare("UPDATE tasks SET cancelled_reason = ? WHERE id = ?").bindAll(reason, t.id).run();
    summary = "canceló la tarea: " + reason;
  } else if (cmd == "reopen") {
    if (t.parentStatus && !isOpen(*t.parentStatus))
      throw ApiError(409, "PARENT_CLOSED", "Reabre primero la tarea principal.");
    setStatus(conn, ctx, t, t.status == "done" ? "in_progress" : "pending");
    conn.prepare("UPDATE tasks SET cancelled_reason = NULL WHERE id = ?").bind(1, t.id).run();
    summary = "reabrió la tarea: " + reason;
  }
  activity(conn, ctx, t.companyId, t.id, cmd, summary);
  http::audit(conn, ctx, "tasks." + cmd, t.companyId, t.id);
  ctx.reply(200, reloadDetail(app, ctx, t.id));
}

void moveTask(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto t = loadTask(app, ctx, ctx.params["id"]);
  const json& body = ctx.body();
  Fields f(body);
  const int64_t version = f.integer("version");
  auto before = readNullableId(body, "beforeTaskId", f);
  auto after = readNullableId(body, "afterTaskId", f);
  if (!before) f.issue("beforeTaskId", "Este campo es obligatorio.");
  if (!after) f.issue("afterTaskId", "Este campo es obligatorio.");
  f.done();
  if (!http::holds(*ctx.principal, t.companyId, "tasks:update") || allowedActions(*ctx.principal, t).empty())
    throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
  http::checkVersion(version, t.version, detailJson(app, ctx, t));
  if (t.deletedAt) throw ApiError(409, "INVALID_TRANSITION", "Ese movimiento no está disponible para esta tarea.");

  const ApiError stale(409, "BOARD_STALE", "El tablero cambió; vuelve a intentarlo con el orden actual.");
  auto neighbour = [&](const std::optional<std::string>& id) -> std::optional<int64_t> {
    if (!id) return std::nullopt;
    auto n = findTask(conn, *id);
    if (!n || n->id == t.id || n->companyId != t.companyId || n->status != t.status || n->deletedAt)
      throw stale;
    return n->rank;
  };
  const auto above = neighbour(*before), below = neighbour(*after);
  if (above && below && *above >= *below) throw stale;
  // Nothing of the same company and column may sit between the two named cards.
  auto between = conn.prepare(
      "SELECT COUNT(*) FROM tasks WHERE company_id = ? AND status = ? AND deleted_at IS NULL "
      "AND id <> ? AND board_rank > ? AND board_rank < ?");
  between.bindAll(t.companyId, t.status, t.id, above.value_or(INT64_MIN), below.value_or(INT64_MAX));
  between.step();
  if (between.int64(0) > 0) throw stale;

  int64_t rank;
  if (above && below && *below - *above < 2) {
    // No room left between them: spread the company's ranks out again, keeping their order.
    auto all = conn.prepare("SELECT id FROM tasks WHERE company_id = ? ORDER BY board_rank, id");
    all.bind(1, t.companyId);
    std::vector<std::string> ids;
    while (all.step()) ids.push_back(all.text(0));
    auto upd = conn.prepare("UPDATE tasks SET board_rank = ? WHERE id = ?");
    for (size_t i = 0; i < ids.size(); ++i) {
      upd.bindAll(static_cast<int64_t>(i + 1) * kRankStep, ids[i]).run();
      upd.reset();
    }
    return moveTask(app, ctx);  // read the neighbours' new ranks
  }
  if (above && below) rank = *above + (*below - *above) / 2;
  else if (above) rank = *above + kRankStep;
  else if (below) rank = *below - kRankStep;
  else rank = t.rank;
  conn.prepare("UPDATE tasks SET board_rank = ?, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(rank, ctx.now, t.id)
      .run();
  ctx.reply(200, reloadDetail(app, ctx, t.id));
}

void evidenceRule(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto t = loadTask(app, ctx, ctx.params["id"]);
  const json& body = ctx.body();
  Fields f(body);
  const int64_t version = f.integer("version");
  if (!body.contains("requiresEvidence") || !body["requiresEvidence"].is_boolean())
    f.issue("requiresEvidence", "Debe ser verdadero o falso.");
  f.done();
  if (!http::holds(*ctx.principal, t.companyId, "tasks:admin"))
    throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
  http::checkVersion(version, t.version, detailJson(app, ctx, t));
  if (t.deletedAt || !isOpen(t.status)) throw ApiError(409, "TASK_NOT_EDITABLE", "Esta tarea ya no se puede editar.");
  const bool wanted = body["requiresEvidence"].get<bool>();
  if (wanted != t.requiresEvidence) {
    conn.prepare("UPDATE tasks SET requires_evidence = ?, version = version + 1, updated_at = ? WHERE id = ?")
        .bindAll(wanted, ctx.now, t.id)
        .run();
    activity(conn, ctx, t.companyId, t.id, "evidence_rule",
             wanted ? "empezó a exigir evidencia." : "dejó de exigir evidencia.");
    http::audit(conn, ctx, "tasks.evidence_rule", t.companyId, t.id);
  }
  ctx.reply(200, reloadDetail(app, ctx, t.id));
}

int64_t queryVersion(const Context& ctx) {
  const std::string v = ctx.req.has_param("version") ? ctx.req.get_param_value("version") : "";
  try {
    size_t used = 0;
    const int64_t n = std::stoll(v, &used);
    if (used == v.size()) return n;
  } catch (...) {
  }
  http::failValidation({{"version", "Debe ser un número entero."}});
}

void deleteTask(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto t = loadTask(app, ctx, ctx.params["id"]);
  const int64_t version = queryVersion(ctx);
  requireUpdate(ctx, t);
  http::checkVersion(version, t.version, detailJson(app, ctx, t));
  if (t.deletedAt) throw ApiError(409, "INVALID_TRANSITION", "La tarea ya está en la papelera.");
  conn.prepare(
          "UPDATE tasks SET deleted_at = ?, version = version + 1, updated_at = ? "
          "WHERE (id = ? OR parent_task_id = ?) AND deleted_at IS NULL")
      .bindAll(ctx.now, ctx.now, t.id, t.id)
      .run();
  activity(conn, ctx, t.companyId, t.id, "delete", "envió la tarea a la papelera.");
  http::audit(conn, ctx, "tasks.delete", t.companyId, t.id);
  ctx.reply(200, reloadDetail(app, ctx, t.id));
}

void restoreTask(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto t = loadTask(app, ctx, ctx.params["id"]);
  Fields f(ctx.body());
  const int64_t version = f.integer("version");
  f.done();
  requireUpdate(ctx, t);
  http::checkVersion(version, t.version, detailJson(app, ctx, t));
  if (!t.deletedAt) throw ApiError(409, "INVALID_TRANSITION", "La tarea no está en la papelera.");
  if (t.parentDeletedAt) throw ApiError(409, "PARENT_IN_TRASH", "Restaura primero la tarea principal.");
  if (ctx.now - *t.deletedAt > kTrashKeepMs)
    throw ApiError(409, "RESTORE_EXPIRED", "Pasaron más de 30 días: esta tarea ya no se puede restaurar.");
  // Subtasks sent to the trash with it come back with it.
  conn.prepare(
          "UPDATE tasks SET deleted_at = NULL, version = version + 1, updated_at = ? "
          "WHERE id = ? OR (parent_task_id = ? AND deleted_at = ?)")
      .bindAll(ctx.now, t.id, t.id, *t.deletedAt)
      .run();
  activity(conn, ctx, t.companyId, t.id, "restore", "restauró la tarea.");
  http::audit(conn, ctx, "tasks.restore", t.companyId, t.id);
  ctx.reply(200, reloadDetail(app, ctx, t.id));
}

// ---------------------------------------------------------------- comments

json commentJson(db::Connection& conn, const Context& ctx, db::Statement& st) {
  // id, company_id, entity_type, entity_id, author_id, display_name, body, created_at, edited_at, version
  const std::string id = st.text(0), company = st.text(1), author = st.text(4);
  json mentions = json::array();
  auto m = conn.prepare(
      "SELECT u.id, u.display_name FROM comment_mentions cm JOIN users u ON u.id = cm.user_id "
      "WHERE cm.comment_id = ? ORDER BY u.display_name");
  m.bind(1, id);
  while (m.step()) mentions.push_back({{"id", m.text(0)}, {"displayName", m.text(1)}});
  const bool mine = author == ctx.userId();
  return {{"id", id},
          {"entityType", st.text(2)},
          {"entityId", st.text(3)},
          {"companyId", company},
          {"author", {{"id", author}, {"displayName", st.text(5)}}},
          {"body", st.text(6)},
          {"mentions", std::move(mentions)},
          {"createdAt", isoUtc(st.int64(7))},
          {"editedAt", st.isNull(8) ? json(nullptr) : json(isoUtc(st.int64(8)))},
          {"version", st.int64(9)},
          {"canEdit", mine},
          {"canDelete", mine || http::holds(*ctx.principal, company, "tasks:admin")}};
}

const char* kCommentSelect =
    "SELECT c.id, c.company_id, c.entity_type, c.entity_id, c.author_id, u.display_name, c.body, c.created_at, "
    "c.edited_at, c.version FROM comments c JOIN users u ON u.id = c.author_id ";

json commentById(db::Connection& conn, const Context& ctx, const std::string& id) {
  auto st = conn.prepare(std::string(kCommentSelect) + "WHERE c.id = ?");
  st.bind(1, id);
  st.step();
  return commentJson(conn, ctx, st);
}

// Mentions keep only people of the company who can see its tasks.
void saveMentions(db::Connection& conn, const std::string& commentId, const std::string& company, const json& body,
                  Fields& f) {
  auto it = body.find("mentions");
  if (it == body.end() || it->is_null()) return;
  if (!it->is_array() || it->size() > 50) {
    f.issue("mentions", "Debe ser una lista de hasta 50 personas.");
    return;
  }
  conn.prepare("DELETE FROM comment_mentions WHERE comment_id = ?").bind(1, commentId).run();
  std::set<std::string> seen;
  for (const auto& v : *it) {
    if (!v.is_string()) continue;
    const std::string uid = v.get<std::string>();
    if (!seen.insert(uid).second || !personHasTasks(conn, company, uid)) continue;
    conn.prepare("INSERT INTO comment_mentions (comment_id, user_id) VALUES (?, ?)").bindAll(commentId, uid).run();
  }
}

void listComments(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto t = loadTask(app, ctx, ctx.params["id"]);
  auto page = http::readPage(ctx);
  const int limit = ctx.req.has_param("limit") ? page.limit : 100;
  // The latest `limit` comments, shown oldest first.
  auto st = conn.prepare(std::string(kCommentSelect) +
                         "WHERE c.id IN (SELECT id FROM comments WHERE entity_type = 'task' AND entity_id = ? "
                         "AND deleted_at IS NULL ORDER BY created_at DESC, id DESC LIMIT ?) "
                         "ORDER BY c.created_at, c.id");
  st.bindAll(t.id, limit);
  json items = json::array();
  while (st.step()) items.push_back(commentJson(conn, ctx, st));
  ctx.reply(200, {{"items", std::move(items)}});
}

void createComment(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto t = loadTask(app, ctx, ctx.params["id"]);
  Fields f(ctx.body());
  std::string text = trimmed(f.text("body", 5000, 1, "Escribe el comentario."));
  if (text.empty() && ctx.body().contains("body")) f.issue("body", "Escribe el comentario.");
  f.done();
  if (t.deletedAt) throw ApiError(409, "TASK_NOT_EDITABLE", "La tarea está en la papelera.");
  const std::string id = crypto::uuid();
  conn.prepare(
          "INSERT INTO comments (id, company_id, entity_type, entity_id, author_id, body, created_at) "
          "VALUES (?, ?, 'task', ?, ?, ?, ?)")
      .bindAll(id, t.companyId, t.id, ctx.userId(), text, ctx.now)
      .run();
  saveMentions(conn, id, t.companyId, ctx.body(), f);
  f.done();
  activity(conn, ctx, t.companyId, t.id, "comment", "comentó.");
  ctx.reply(201, commentById(conn, ctx, id));
}

struct CommentRow {
  std::string id, companyId, entityId, authorId;
  int64_t version;
};

CommentRow loadComment(App& app, const Context& ctx) {
  auto st = app.db.connection().prepare(
      "SELECT id, company_id, entity_id, author_id, version FROM comments WHERE id = ? AND deleted_at IS NULL");
  st.bind(1, ctx.params.at("id"));
  if (!st.step()) http::failNotFound();
  CommentRow c{st.text(0), st.text(1), st.text(2), st.text(3), st.int64(4)};
  http::checkRowCompany(ctx, c.companyId, "tasks:read");
  return c;
}

void updateComment(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto c = loadComment(app, ctx);
  Fields f(ctx.body());
  const int64_t version = f.integer("version");
  std::string text = trimmed(f.text("body", 5000, 1, "Escribe el comentario."));
  if (text.empty() && ctx.body().contains("body")) f.issue("body", "Escribe el comentario.");
  f.done();
  if (c.authorId != ctx.userId()) throw ApiError(403, "FORBIDDEN", "Solo quien escribió el comentario puede editarlo.");
  http::checkVersion(version, c.version, commentById(conn, ctx, c.id));
  conn.prepare("UPDATE comments SET body = ?, edited_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(text, ctx.now, c.id)
      .run();
  saveMentions(conn, c.id, c.companyId, ctx.body(), f);
  f.done();
  ctx.reply(200, commentById(conn, ctx, c.id));
}

void deleteComment(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto c = loadComment(app, ctx);
  const int64_t version = queryVersion(ctx);
  if (c.authorId != ctx.userId() && !http::holds(*ctx.principal, c.companyId, "tasks:admin"))
    throw ApiError(403, "FORBIDDEN", "No tienes permiso para eliminar este comentario.");
  http::checkVersion(version, c.version, commentById(conn, ctx, c.id));
  conn.prepare("UPDATE comments SET deleted_at = ?, version = version + 1 WHERE id = ?").bindAll(ctx.now, c.id).run();
  http::audit(conn, ctx, "comments.delete", c.companyId, c.id);
  ctx.noContent();
}

// ---------------------------------------------------------------- activity and attachments

void listActivity(App& app, Context& ctx) {
  auto t = loadTask(app, ctx, ctx.params["id"]);
  auto page = http::readPage(ctx);
  const int limit = ctx.req.has_param("limit") ? page.limit : 20;
  std::string sql =
      "SELECT a.id, a.at, a.seq, a.actor_id, u.display_name, a.action, a.summary FROM activity a "
      "LEFT JOIN users u ON u.id = a.actor_id WHERE a.entity_type = 'task' AND a.entity_id = ?";
  int64_t at = 0, seq = 0;
  if (page.cursor) {
    const auto bar = page.cursor->find('|');
    try {
      if (bar == std::string::npos) throw std::invalid_argument("cursor");
      at = std::stoll(page.cursor->substr(0, bar));
      seq = std::stoll(page.cursor->substr(bar + 1));
    } catch (...) {
      http::failValidation({{"cursor", "El cursor no es válido."}});
    }
    sql += " AND (a.at < ? OR (a.at = ? AND a.seq < ?))";
  }
  sql += " ORDER BY a.at DESC, a.seq DESC LIMIT ?";
  auto st = app.db.connection().prepare(sql);
  int i = 0;
  st.bind(++i, t.id);
  if (page.cursor) {
    st.bind(++i, at);
    st.bind(++i, at);
    st.bind(++i, seq);
  }
  st.bind(++i, limit + 1);
  json items = json::array();
  std::string last;
  bool more = false;
  while (st.step()) {
    if (static_cast<int>(items.size()) == limit) {
      more = true;
      break;
    }
    items.push_back({{"id", st.text(0)},
                     {"at", isoUtc(st.int64(1))},
                     {"actor", st.isNull(3) ? json(nullptr) : json{{"id", st.text(3)}, {"displayName", st.text(4)}}},
                     {"action", st.text(5)},
                     {"summary", st.text(6)}});
    last = std::to_string(st.int64(1)) + "|" + std::to_string(st.int64(2));
  }
  ctx.reply(200, {{"items", std::move(items)}, {"nextCursor", more ? json(http::encodeCursor(last)) : json(nullptr)}});
}

bool attachmentsEditable(const Context& ctx, const TaskRow& t) {
  auto actions = allowedActions(*ctx.principal, t);
  auto has = [&](const char* a) { return std::find(actions.begin(), actions.end(), a) != actions.end(); };
  return has("edit") || (t.status == "done" && has("reopen"));
}

void listAttachments(App& app, Context& ctx) {
  auto t = loadTask(app, ctx, ctx.params["id"]);
  const bool editable = attachmentsEditable(ctx, t);
  auto st = app.db.connection().prepare(
      "SELECT id, document_id, title, purpose, created_at FROM attachments WHERE entity_type = 'task' "
      "AND entity_id = ? ORDER BY created_at, id");
  st.bind(1, t.id);
  json items = json::array();
  while (st.step())
    items.push_back({{"id", st.text(0)},
                     {"documentId", st.text(1)},
                     {"title", st.text(2)},
                     {"purpose", st.text(3)},
                     {"createdAt", isoUtc(st.int64(4))},
                     {"canUnlink", editable}});
  ctx.reply(200, {{"items", std::move(items)}});
}

void linkAttachment(App& app, Context& ctx) {
  loadTask(app, ctx, ctx.params["id"]);
  throw ApiError(503, "DOCUMENTS_UNAVAILABLE", "Los documentos aún no están disponibles.");
}

void unlinkAttachment(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto st = conn.prepare("SELECT entity_id FROM attachments WHERE id = ? AND entity_type = 'task'");
  st.bind(1, ctx.params["id"]);
  if (!st.step()) http::failNotFound();
  auto t = loadTask(app, ctx, st.text(0));
  if (!attachmentsEditable(ctx, t)) throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción.");
  conn.prepare("DELETE FROM attachments WHERE id = ?").bind(1, ctx.params["id"]).run();
  activity(conn, ctx, t.companyId, t.id, "attachment_removed", "desvinculó un documento.");
  http::audit(conn, ctx, "tasks.attachment.unlink", t.companyId, ctx.params["id"]);
  ctx.noContent();
}

}  // namespace

int64_t firstRank(db::Connection& conn, const std::string& companyId) {
  auto st = conn.prepare("SELECT MIN(board_rank) FROM tasks WHERE company_id = ?");
  st.bind(1, companyId);
  st.step();
  return st.isNull(0) ? 0 : st.int64(0) - kRankStep;
}

std::vector<Operation> operations(App& app) {
  using http::CompanyUse;
  using http::Idempotency;
  auto h = [&app](void (*fn)(App&, Context&)) { return [&app, fn](Context& ctx) { fn(app, ctx); }; };
  std::vector<Operation> ops;
  // Fixed paths first: /tasks/board must not be read as the task "board".
  ops.push_back({.id = "tasks.list", .method = "GET", .path = "/api/v1/tasks", .handler = h(listTasks),
                 .permission = "tasks:read"});
  ops.push_back({.id = "tasks.create", .method = "POST", .path = "/api/v1/tasks", .handler = h(createTask),
                 .company = CompanyUse::Required, .permission = "tasks:create", .idempotency = Idempotency::Header,
                 .maxBody = 64 * 1024});
  ops.push_back({.id = "tasks.board", .method = "GET", .path = "/api/v1/tasks/board", .handler = h(board),
                 .permission = "tasks:read"});
  ops.push_back({.id = "tasks.assignees", .method = "GET", .path = "/api/v1/tasks/assignees", .handler = h(assignees),
                 .company = CompanyUse::Required, .permission = "tasks:read"});
  ops.push_back({.id = "tasks.types", .method = "GET", .path = "/api/v1/task-types", .handler = h(taskTypes),
                 .company = CompanyUse::Required, .permission = "tasks:read"});
  ops.push_back({.id = "tasks.get", .method = "GET", .path = "/api/v1/tasks/{id}", .handler = h(getTask)});
  ops.push_back({.id = "tasks.update", .method = "PATCH", .path = "/api/v1/tasks/{id}", .handler = h(updateTask),
                 .idempotency = Idempotency::Header});
  ops.push_back({.id = "tasks.delete", .method = "DELETE", .path = "/api/v1/tasks/{id}", .handler = h(deleteTask)});
  ops.push_back({.id = "tasks.restore", .method = "POST", .path = "/api/v1/tasks/{id}/restore", .handler = h(restoreTask)});
  for (const auto& cmd : kCommands)
    ops.push_back({.id = "tasks." + cmd, .method = "POST", .path = "/api/v1/tasks/{id}/" + cmd,
                   .handler = [&app, cmd](Context& ctx) { command(app, ctx, cmd); }});
  ops.push_back({.id = "tasks.move", .method = "POST", .path = "/api/v1/tasks/{id}/move", .handler = h(moveTask)});
  ops.push_back({.id = "tasks.evidence_rule", .method = "PATCH", .path = "/api/v1/tasks/{id}/evidence-rule",
                 .handler = h(evidenceRule)});
  ops.push_back({.id = "tasks.comments.list", .method = "GET", .path = "/api/v1/tasks/{id}/comments",
                 .handler = h(listComments)});
  ops.push_back({.id = "work.comment", .method = "POST", .path = "/api/v1/tasks/{id}/comments",
                 .handler = h(createComment), .idempotency = Idempotency::Header});
  ops.push_back({.id = "comments.update", .method = "PATCH", .path = "/api/v1/comments/{id}", .handler = h(updateComment)});
  ops.push_back({.id = "comments.delete", .method = "DELETE", .path = "/api/v1/comments/{id}", .handler = h(deleteComment)});
  ops.push_back({.id = "tasks.activity", .method = "GET", .path = "/api/v1/tasks/{id}/activity", .handler = h(listActivity)});
  ops.push_back({.id = "tasks.attachments.list", .method = "GET", .path = "/api/v1/tasks/{id}/attachments",
                 .handler = h(listAttachments)});
  ops.push_back({.id = "tasks.attachments.link", .method = "POST", .path = "/api/v1/tasks/{id}/attachments",
                 .handler = h(linkAttachment)});
  ops.push_back({.id = "attachments.unlink", .method = "DELETE", .path = "/api/v1/attachments/{id}",
                 .handler = h(unlinkAttachment)});
  return ops;
}

}  // namespace tesela::modules::work
