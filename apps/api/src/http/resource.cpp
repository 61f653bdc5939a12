/*
 * Builds the five generic operations (list, get, create, patch, delete) for a declared Resource,
 * turning its field list into SQL text and JSON replies. Every read selects the five fixed columns
 * and then one column per field in declaration order, so columnList and rowJson must stay in step:
 * field i is always read at column i + 5. Each handler lambda shares one copy of the Resource
 * through a shared_ptr and uses the App's database connection. readFields validates a body before
 * any write, and loadRow applies the company permission check before a row is returned or changed.
 * Table and column names are spliced into SQL text, so they are checked when the operations are
 * built.
 */
#include "http/resource.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"

namespace tesela::http {
namespace {

using nlohmann::json;

// Names are concatenated into SQL rather than bound, so only lowercase ASCII letters and
// underscores pass. For example, "tools" and "due_at" pass, while "Tools" or "tool-list" throw
// when the operations are built.
void checkIdentifier(const std::string& name) {
  if (name.empty()) throw std::invalid_argument("identificador SQL vacío");
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || c == '_')) throw std::invalid_argument("identificador SQL no válido: " + name);
}

std::string columnList(const Resource& r) {
  std::string cols = "id, company_id, version, created_at, updated_at";
  for (const auto& f : r.fields) cols += ", " + f.column;
  return cols;
}

// Each boolean is stored as an integer, and any non-zero value reads back as true.
json rowJson(const Resource& r, db::Statement& st) {
  json out = {{"id", st.text(0)},
              {"companyId", st.text(1)},
              {"version", st.int64(2)},
              {"createdAt", isoUtc(st.int64(3))},
              {"updatedAt", isoUtc(st.int64(4))}};
  for (size_t i = 0; i < r.fields.size(); ++i) {
    int c = static_cast<int>(i) + 5;
    const auto& f = r.fields[i];
    if (st.isNull(c)) out[f.name] = nullptr;
    else if (f.type == ResourceField::Type::Text) out[f.name] = st.text(c);
    else if (f.type == ResourceField::Type::Integer) out[f.name] = st.int64(c);
    else out[f.name] = st.int64(c) != 0;
  }
  return out;
}

// A checked value ready to bind. isNull stays true for an explicit JSON null; otherwise exactly
// one of text or integer is set, with booleans stored as 0 or 1.
struct Value {
  std::optional<std::string> text;
  std::optional<int64_t> integer;
  bool isNull = true;
};

// Reads the declared fields; on create every required field must be there, on patch only those sent.
std::vector<std::pair<const ResourceField*, Value>> readFields(const Resource& r, const json& body, bool creating) {
  // Issues from every field are gathered before failValidation, so one reply names all the bad
  // fields. Body keys that are not declared fields are ignored.
  std::vector<Issue> issues;
  std::vector<std::pair<const ResourceField*, Value>> out;
  for (const auto& f : r.fields) {
    auto it = body.find(f.name);
    if (it == body.end()) {
      if (creating && f.required) issues.push_back({f.name, "Este campo es obligatorio."});
      continue;
    }
    Value v;
    // A null on an optional field stays a Value with isNull set, so a patch clears that column. A
    // null on a required field is an issue, on create and patch alike.
    if (it->is_null()) {
      if (f.required) issues.push_back({f.name, "Este campo es obligatorio."});
    } else if (f.type == ResourceField::Type::Text) {
      // A required text field must also be non-empty. An optional field accepts "" and stores the
      // empty string.
      if (!it->is_string()) issues.push_back({f.name, "Debe ser texto."});
      else if (textLength(it->get_ref<const std::string&>()) > f.maxLength)
        issues.push_back({f.name, "Debe tener como máximo " + std::to_string(f.maxLength) + " caracteres."});
      else if (f.required && it->get_ref<const std::string&>().empty())
        issues.push_back({f.name, "Este campo es obligatorio."});
      else v = {it->get<std::string>(), std::nullopt, false};
    } else if (f.type == ResourceField::Type::Integer) {
      if (!it->is_number_integer()) issues.push_back({f.name, "Debe ser un número entero."});
      else v = {std::nullopt, it->get<int64_t>(), false};
    } else {
      if (!it->is_boolean()) issues.push_back({f.name, "Debe ser verdadero o falso."});
      else v = {std::nullopt, it->get<bool>() ? 1 : 0, false};
    }
    // Entries follow the order of r.fields, which create and patch rely on to line up column names
    // with bound values.
    out.emplace_back(&f, v);
  }
  if (!issues.empty()) failValidation(issues);
  return out;
}

// Text takes precedence; the integer branch serves both Integer and Boolean fields.
void bindValue(db::Statement& st, int index, const Value& v) {
  if (v.isNull) st.bind(index, nullptr);
  else if (v.text) st.bind(index, *v.text);
  else st.bind(index, *v.integer);
}

// The row, if it lives in a company where the person holds `key`; else 404 (its existence is not told).
json loadRow(App& app, const Resource& r, const Context& ctx, const std::string& key) {
  auto st = app.db.connection().prepare("SELECT " + columnList(r) + " FROM " + r.table + " WHERE id = ?");
  st.bindAll(ctx.params.at("id"));
  if (!st.step()) failNotFound();
  json row = rowJson(r, st);
  // The company is known only from the row, so the check must come after the read. A row of a
  // company other than the one the request names also gives 404.
  requirePermission(ctx, row["companyId"].get<std::string>(), key, Refusal::NotFound);
  return row;
}

}  // namespace

// The declaration is copied into a shared_ptr that all five lambdas capture, so the caller's
// Resource need not outlive them. `app` is captured by reference. With module "tools", the
// permission keys are "tools:read", "tools:create" and "tools:update".
std::vector<Operation> resourceOperations(App& app, const Resource& res) {
  checkIdentifier(res.table);
  for (const auto& f : res.fields) checkIdentifier(f.column);
  auto r = std::make_shared<Resource>(res);
  const std::string read = r->module + ":read", create = r->module + ":create", update = r->module + ":update";

  // Keyset paging, newest first, over the request's companies that hold the read permission; with
  // no such company the reply is an empty page and no query runs. It asks for limit + 1 rows. With
  // limit 20, a 21st row only sets `more`, and the cursor comes from the 20th row's created_at and
  // id.
  auto list = [&app, r, read](Context& ctx) {
    auto page = readPage(ctx);
    auto companies = holding(ctx, requestCompanies(ctx), read);
    // With no cursor, the defaults 0 and "" are bound, and they are ignored because the flag bound
    // to "? = 0" is 0.
    const auto [cursorAt, cursorId] = page.position<int64_t, std::string>().value_or(std::tuple<int64_t, std::string>{});
    json items = json::array();
    bool more = false;
    std::string last;
    if (!companies.empty()) {
      auto st = app.db.connection().prepare(
          "SELECT " + columnList(*r) + " FROM " + r->table + " WHERE company_id IN (" + placeholders(companies.size()) +
          ") AND (? = 0 OR created_at < ? OR (created_at = ? AND id < ?)) ORDER BY created_at DESC, id DESC LIMIT ?");
      int i = 0;
      for (const auto& c : companies) st.bind(++i, c);
      // The binding order follows the placeholders: the flag, created_at twice, then the id for
      // the tie-break.
      st.bind(++i, page.cursor ? 1 : 0).bind(++i, cursorAt).bind(++i, cursorAt).bind(++i, cursorId);
      st.bind(++i, page.limit + 1);
      while (st.step()) {
        if (static_cast<int>(items.size()) == page.limit) {
          more = true;
          break;
        }
        items.push_back(rowJson(*r, st));
        last = nextCursor(st.int64(3), st.text(0));
      }
    }
    ctx.reply(200, {{"items", std::move(items)}, {"nextCursor", more ? json(last) : json(nullptr)}});
  };

  auto get = [&app, r, read](Context& ctx) { ctx.reply(200, loadRow(app, *r, ctx, read)); };

  // Only fields present in the body get a column, so absent optional ones take the table's
  // defaults. The version starts at 1, and both timestamps are ctx.now. After the audit entry, the
  // row is read back so the reply shows what was stored.
  auto createOp = [&app, r](Context& ctx) {
    auto values = readFields(*r, ctx.body(), true);
    const std::string id = crypto::uuid();
    std::string cols = "id, company_id, version, created_at, updated_at", marks = "?, ?, 1, ?, ?";
    for (const auto& [f, v] : values) {
      cols += ", " + f->column;
      marks += ", ?";
    }
    auto& conn = app.db.connection();
    auto st = conn.prepare("INSERT INTO " + r->table + " (" + cols + ") VALUES (" + marks + ")");
    st.bindAll(id, ctx.company(), ctx.now, ctx.now);
    // The placeholders for id, company and the two timestamps take indexes 1 to 4 (the version is
    // the literal 1), so field values start at 5.
    int i = 4;
    for (const auto& [f, v] : values) bindValue(st, ++i, v);
    st.run();
    audit(conn, ctx, r->idPrefix + ".create", ctx.company(), id);
    auto row = conn.prepare("SELECT " + columnList(*r) + " FROM " + r->table + " WHERE id = ?");
    row.bindAll(id);
    row.step();
    ctx.reply(201, rowJson(*r, row));
  };

  // The client sends the version it last saw. The body is validated before the row is loaded, so
  // bad input is refused without a read.
  auto patch = [&app, r, update](Context& ctx) {
    Fields f(ctx.body());
    int64_t version = f.integer("version");
    f.done();
    auto values = readFields(*r, ctx.body(), false);
    json current = loadRow(app, *r, ctx, update);
    checkVersion(version, current["version"].get<int64_t>(), [&] { return current; });
    std::string sets = "version = version + 1, updated_at = ?";
    for (const auto& [field, v] : values) sets += ", " + field->column + " = ?";
    auto& conn = app.db.connection();
    // Matching on version as well as id keeps the change from applying over a newer version. Each
    // success bumps the version by one.
    auto st = conn.prepare("UPDATE " + r->table + " SET " + sets + " WHERE id = ? AND version = ?");
    int i = 0;
    st.bind(++i, ctx.now);
    for (const auto& [field, v] : values) bindValue(st, ++i, v);
    st.bind(++i, ctx.params.at("id")).bind(++i, version);
    st.run();
    audit(conn, ctx, r->idPrefix + ".update", current["companyId"].get<std::string>(), ctx.params.at("id"));
    // The row is reloaded so the reply carries the new version and updated_at.
    ctx.reply(200, loadRow(app, *r, ctx, update));
  };

  // Deleting needs the update permission. The row is loaded first, both for the permission check
  // and for the company written to the audit entry.
  auto remove = [&app, r, update](Context& ctx) {
    json current = loadRow(app, *r, ctx, update);
    auto& conn = app.db.connection();
    conn.prepare("DELETE FROM " + r->table + " WHERE id = ?").bindAll(ctx.params.at("id")).run();
    audit(conn, ctx, r->idPrefix + ".delete", current["companyId"].get<std::string>(), ctx.params.at("id"));
    ctx.noContent();
  };

  // Create is the only operation that requires a company, since the new row takes ctx.company().
  // Create and patch honour an idempotency header.
  const std::string item = r->path + "/{id}";
  return {
      {.id = r->idPrefix + ".list", .method = "GET", .path = r->path, .handler = list, .permission = read},
      {.id = r->idPrefix + ".get", .method = "GET", .path = item, .handler = get, .permission = read},
      {.id = r->idPrefix + ".create", .method = "POST", .path = r->path, .handler = createOp,
       .company = CompanyUse::Required, .permission = create, .idempotency = Idempotency::Header},
      {.id = r->idPrefix + ".update", .method = "PATCH", .path = item, .handler = patch, .permission = update,
       .idempotency = Idempotency::Header},
      {.id = r->idPrefix + ".delete", .method = "DELETE", .path = item, .handler = remove, .permission = update},
  };
}

}  // namespace tesela::http
