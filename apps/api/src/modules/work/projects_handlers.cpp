/*
 * Serves the project routes: list, detail, create, edit, life-cycle commands, confidentiality,
 * trash and restore, members, and the project's comments, activity and linked documents. A change
 * handler first reads and checks its body, then loads the project through load, which gives 404 to
 * anyone who may not see it. loadForChange adds the update permission, the client's version and
 * whether the action is allowed now. The write goes through store::update and is followed by a
 * history line, an audit entry and a detail read back from the store. operations ties each handler
 * to its path, with one POST route per command name.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/text.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/activity/module.h"
#include "modules/attachments/module.h"
#include "modules/comments/module.h"
#include "modules/work/notices.h"
#include "modules/work/projects.h"

namespace tesela::modules::work::projects {
namespace {

using http::Context;
using nlohmann::json;

// Two errors share the PROJECT_NOT_EDITABLE code: one for the trash and one for a closed or
// cancelled project, which differ only in their message.
const http::ErrorText kInvalidTransition{409, "INVALID_TRANSITION", "Ese cambio no está disponible para este proyecto."};
const http::ErrorText kInTrash{409, "PROJECT_NOT_EDITABLE", "El proyecto está en la papelera."};
const http::ErrorText kNotEditable{409, "PROJECT_NOT_EDITABLE", "Un proyecto cerrado o cancelado no se edita; reábrelo primero."};
const http::ErrorText kRestoreExpired{409, "RESTORE_EXPIRED", "Pasaron más de 30 días: este proyecto ya no se puede restaurar."};
const http::ErrorText kPersonInvalid{422, "PERSON_INVALID", "Esa persona no puede ver los proyectos de esta empresa."};
const http::ErrorText kProjectInvalid{422, "PROJECT_INVALID", "El proyecto no existe en esta empresa."};
const http::ErrorText kClientInvalid{422, "CLIENT_INVALID", "Ese cliente no está en el directorio de esta empresa."};
// There is no artists' directory yet, so no artist can be linked.
const http::ErrorText kTalentInvalid{422, "TALENT_INVALID", "Ese artista no existe en esta empresa."};

json detail(App& app, const Context& ctx, const Project& p) {
  auto& conn = app.db.connection();
  // The detail is the row plus three reads: members, task totals per status, and the tasks overdue
  // as of the request time.
  return wire::detail(ctx, p, store::members(conn, p.id), store::taskCounts(conn, p.id), store::overdueCount(conn, p.id, ctx.now));
}

// The project when the person may see it; 404 alike for absent, other company and restricted.
Project load(App& app, const Context& ctx, const std::string& id) {
  auto p = store::find(app.db.connection(), id, ctx.userId());
  if (!p) http::failNotFound();
  // Refusal::NotFound makes a person without read permission in the company get the same 404 as
  // for a missing id, so existence is not revealed.
  http::requirePermission(ctx, p->companyId, kRead, http::Refusal::NotFound);
  if (!visible(viewerOf(ctx, p->companyId), *p)) http::failNotFound();
  return *p;
}

void note(App& app, const Context& ctx, const Project& p, const std::string& action, const std::string& summary) {
  activity::record(app.db.connection(), ctx, {"project", p.id, p.companyId}, action, summary);
}

void replyDetail(App& app, Context& ctx, const std::string& id, int status = 200) {
  // The project is read again from the store instead of answering the in-memory copy, so the reply
  // shows the stored row.
  ctx.reply(status, detail(app, ctx, *store::find(app.db.connection(), id, ctx.userId())));
}

// The project the person may change with `action` at the version they read.
Project loadForChange(App& app, const Context& ctx, int64_t version, const std::string& action) {
  const auto p = load(app, ctx, ctx.params.at("id"));
  http::requirePermission(ctx, p.companyId, kUpdate);
  // A stale version is answered with 409 and the current detail, built only when the check fails.
  http::checkVersion(version, p.version, [&] { return detail(app, ctx, p); });
  // When allows refuses, the error is chosen in this order. A refused restore of a trashed project
  // counts as past the window. Any other action on a trashed one counts as in the trash. A refused
  // edit means closed or cancelled. A refused command, or a restore of a live project, is an
  // invalid transition. Anything else is 403.
  if (!allows(viewerOf(ctx, p.companyId), p, ctx.now, action)) {
    if (action == "restore" && p.deletedAt) http::fail(kRestoreExpired);
    if (p.deletedAt) http::fail(kInTrash);
    if (action == "edit") http::fail(kNotEditable);
    if (std::find(kCommands.begin(), kCommands.end(), action) != kCommands.end() || action == "restore")
      http::fail(kInvalidTransition);
    http::failForbidden();
  }
  return p;
}

int64_t bodyVersion(const Context& ctx) {
  const auto& b = ctx.body();
  // A missing version or one that is not an integer gives 400 with an issue on the version field.
  if (!b.contains("version") || !b["version"].is_number_integer())
    http::failValidation({{"version", "Este campo es obligatorio."}});
  return b["version"].get<int64_t>();
}

void checkPerson(App& app, const std::string& companyId, const std::string& userId) {
  if (!store::person(app.db.connection(), companyId, userId)) http::fail(kPersonInvalid);
}

// Applies the fields of a create or an edit onto `p`; a new client must be one of the company's
// that the person may read.
void apply(App& app, const Context& ctx, Project& p, const Input& in) {
  // Absent fields keep their value. The nested optionals let an explicit null clear a field.
  if (in.name) p.name = *in.name;
  if (in.description) p.description = *in.description;
  if (in.kind) p.kind = *in.kind;
  // Clearing the client needs no check. A new client needs crm:read in the project's company and
  // must be one of its clients. Sending the same client again is not rechecked.
  if (in.companyContactId && *in.companyContactId != p.companyContactId) {
    if (*in.companyContactId && (!http::holds(*ctx.principal, p.companyId, "crm:read") ||
                                 !store::isClient(app.db.connection(), p.companyId, **in.companyContactId)))
      http::fail(kClientInvalid);
    p.companyContactId = *in.companyContactId;
  }
  if (in.talentId && *in.talentId != p.talentId) {
    // Any non-null artist id is refused. Only a null is accepted, and it clears the link.
    if (*in.talentId) http::fail(kTalentInvalid);
    p.talentId.reset();
  }
  if (in.startsOn) p.startsOn = *in.startsOn;
  if (in.endsOn) p.endsOn = *in.endsOn;
  if (in.budgetCents) p.budgetCents = *in.budgetCents;
  if (in.currency) p.currency = *in.currency;
  if (in.ownerUserId) {
    // A named owner must be a person of the company who reads its projects. A null clears the
    // owner.
    if (*in.ownerUserId) checkPerson(app, p.companyId, **in.ownerUserId);
    p.ownerId = *in.ownerUserId;
  }
  // A currency only goes with an amount.
  if (!p.budgetCents) p.currency.reset();
  else if (!p.currency) p.currency = "MXN";
}

}  // namespace

std::string codeOf(const std::string& companyCode, int64_t seq) {
  char buf[32];
  // Example: company code "TSLP" with seq 7 gives "TSLP-P007". Numbers past 999 just widen, so
  // 1234 gives "TSLP-P1234".
  std::snprintf(buf, sizeof buf, "-P%03lld", static_cast<long long>(seq));
  return companyCode + buf;
}

namespace {

void list(App& app, Context& ctx) {
  // Only the exact value "true" lists the trash, and the trash asks for update scope in place of
  // read.
  const bool trash = ctx.query("trash") == std::optional<std::string>("true");
  store::Filter f{.companies = http::requireScope(ctx, trash ? kUpdate : kRead), .userId = ctx.userId(), .trash = trash};
  f.adminCompanies = http::holding(ctx, f.companies, kAdmin);
  std::vector<http::Issue> issues;
  if (auto s = http::queryText(ctx, "status", 200)) {
    std::vector<std::string> statuses;
    size_t pos = 0;
    // The loop runs once more after a trailing comma, so an empty value is caught. "planning,
    // active" gives planning and active, while "active," fails on the empty piece. The first bad
    // value stops the parsing, and the request fails at the validation below.
    while (pos <= s->size()) {
      size_t end = s->find(',', pos);
      if (end == std::string::npos) end = s->size();
      const auto v = trim(s->substr(pos, end - pos));
      pos = end + 1;
      if (std::find(kStatuses.begin(), kStatuses.end(), v) == kStatuses.end()) {
        issues.push_back({"status", "Estado no válido."});
        break;
      }
      statuses.push_back(v);
    }
    f.statuses = statuses;
  }
  f.text = http::queryText(ctx, "q", 200);
  // "me" stands for the person making the request.
  if (auto o = http::queryText(ctx, "ownerId", 64)) f.ownerId = *o == "me" ? ctx.userId() : *o;
  f.talentId = http::queryText(ctx, "talentId", 64);
  const auto page = http::readPage(ctx, 100, 100);
  f.limit = page.limit;
  if (!issues.empty()) http::failValidation(issues);
  // The cursor is the (created_at, id) of the last row of the previous page.
  if (const auto at = page.position<int64_t, std::string>()) f.after = std::pair(std::get<0>(*at), std::get<1>(*at));
  auto rows = store::list(app.db.connection(), f);
  // When the store returns more rows than the limit, the extra row only signals that there is
  // another page and is dropped.
  const bool more = static_cast<int>(rows.size()) > f.limit;
  if (more) rows.pop_back();
  ctx.replyJson(200, wire::page(ctx, rows, more));
}

void get(App& app, Context& ctx) { ctx.reply(200, detail(app, ctx, load(app, ctx, ctx.params.at("id")))); }

void create(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  // For a create, readInput always supplies status and confidentiality. Kind starts as general
  // unless the body sets it.
  const auto in = readInput(ctx, true, nullptr);
  Project p{.id = crypto::uuid(), .companyId = ctx.company(), .kind = "general", .status = *in.status,
            .confidentiality = *in.confidentiality};
  apply(app, ctx, p, in);
  // The running number is taken from the company and turned into the code before the insert.
  p.seq = store::nextSeq(conn, p.companyId);
  p.code = codeOf(store::companyCode(conn, p.companyId), p.seq);
  p.createdAt = p.updatedAt = ctx.now;
  store::insert(conn, p, ctx.userId());
  note(app, ctx, p, "created", "creó el proyecto.");
  http::audit(conn, ctx, "projects.create", p.companyId, p.id);
  replyDetail(app, ctx, p.id, 201);
}

void update(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto current = load(app, ctx, ctx.params.at("id"));
  // The body is checked against the project as it stands. loadForChange then loads it again and
  // applies the version, permission and edit checks.
  const auto in = readInput(ctx, false, &current);
  auto p = loadForChange(app, ctx, in.version, "edit");
  const auto before = p.ownerId;
  // Changing the owner also needs change_owner. Sending the current owner needs nothing more.
  if (in.ownerUserId && *in.ownerUserId != before && !allows(viewerOf(ctx, p.companyId), p, ctx.now, "change_owner"))
    http::failForbidden();
  apply(app, ctx, p, in);
  store::update(conn, p, ctx.now);
  note(app, ctx, p, "updated", "editó el proyecto.");
  http::audit(conn, ctx, "projects.update", p.companyId, p.id);
  replyDetail(app, ctx, p.id);
}

[[noreturn]] void failOpenTasks(int64_t n) {
  // The message is singular for one task, and the count also travels in the error's data.
  throw http::ApiError(409, "PROJECT_OPEN_TASKS",
                       n == 1 ? "Hay 1 tarea abierta." : "Hay " + std::to_string(n) + " tareas abiertas.",
                       json{{"openTasks", n}});
}

void command(App& app, Context& ctx, const std::string& name) {
  auto& conn = app.db.connection();
  const auto& b = ctx.body();
  http::Fields f(b);
  std::string text;
  // close asks for closingSummary, while cancel and reopen ask for a reason. The other commands
  // read no text.
  if (name == "close") text = trim(f.text("closingSummary", 10000, 1, "Escribe los resultados y pendientes."));
  if (name == "cancel" || name == "reopen") text = trim(f.text("reason", 1000, 1, "Escribe el motivo."));
  // A field that is present but only whitespace gets the same issue as a missing one once trimmed.
  if ((name == "close" || name == "cancel" || name == "reopen") && text.empty() && b.contains(name == "close" ? "closingSummary" : "reason"))
    f.issue(name == "close" ? "closingSummary" : "reason", name == "close" ? "Escribe los resultados y pendientes." : "Escribe el motivo.");
  // cascade counts only when it is the JSON value true.
  const bool cascade = b.contains("cascade") && b["cascade"].is_boolean() && b["cascade"].get<bool>();
  f.done();
  // Field issues are reported by done before the version is read.
  auto p = loadForChange(app, ctx, bodyVersion(ctx), name);
  if (name == "close" || name == "cancel") {
    const auto open = store::openTasks(conn, p.id);
    // close is refused while any task is open, and so is cancel without cascade. The loop
    // therefore cancels tasks only for a cancel with cascade.
    if (!open.empty() && !(name == "cancel" && cascade)) failOpenTasks(static_cast<int64_t>(open.size()));
    for (const auto& taskId : open) {
      store::cancelTask(conn, taskId, text, ctx.now);
      activity::record(conn, ctx, {"task", taskId, p.companyId}, "cancelled", "canceló la tarea con el proyecto: " + text);
    }
  }
  // The new status comes from transition for the current status, after loadForChange has accepted
  // the command.
  p.status = *transition(name, p.status);
  if (name == "close") p.closingSummary = text;
  if (name == "cancel") p.cancelledReason = text;
  store::update(conn, p, ctx.now);
  static const std::map<std::string, std::string> lines = {
      {"activate", "activó el proyecto."}, {"hold", "pausó el proyecto."}, {"resume", "reanudó el proyecto."},
      {"close", "cerró el proyecto."}, {"cancel", "canceló el proyecto: "}, {"reopen", "reabrió el proyecto: "}};
  // The lines for cancel and reopen end with the reason typed by the person.
  note(app, ctx, p, name, lines.at(name) + (name == "cancel" || name == "reopen" ? text : ""));
  http::audit(conn, ctx, "projects." + name, p.companyId, p.id);
  replyDetail(app, ctx, p.id);
}

void confidentiality(App& app, Context& ctx) {
  http::Fields f(ctx.body());
  const auto value = f.oneOf("confidentiality", {"normal", "restricted"});
  f.done();
  auto p = loadForChange(app, ctx, bodyVersion(ctx), "set_confidentiality");
  p.confidentiality = value;
  store::update(app.db.connection(), p, ctx.now);
  note(app, ctx, p, "confidentiality", value == "restricted" ? "marcó el proyecto como confidencial." : "quitó la confidencialidad.");
  http::audit(app.db.connection(), ctx, "projects.confidentiality", p.companyId, p.id);
  replyDetail(app, ctx, p.id);
}

void trash(App& app, Context& ctx) {
  // DELETE carries no body, so its version comes from the request parameters.
  auto p = loadForChange(app, ctx, http::versionParam(ctx), "delete");
  p.deletedAt = ctx.now;
  store::update(app.db.connection(), p, ctx.now);
  note(app, ctx, p, "deleted", "envió el proyecto a la papelera.");
  http::audit(app.db.connection(), ctx, "projects.delete", p.companyId, p.id);
  replyDetail(app, ctx, p.id);
}

void restore(App& app, Context& ctx) {
  auto p = loadForChange(app, ctx, bodyVersion(ctx), "restore");
  p.deletedAt.reset();
  store::update(app.db.connection(), p, ctx.now);
  note(app, ctx, p, "restored", "restauró el proyecto.");
  http::audit(app.db.connection(), ctx, "projects.restore", p.companyId, p.id);
  replyDetail(app, ctx, p.id);
}

// Member changes ask for update permission and manage_members, but take no version.
Project loadForMembers(App& app, const Context& ctx) {
  const auto p = load(app, ctx, ctx.params.at("id"));
  http::requirePermission(ctx, p.companyId, kUpdate);
  if (!allows(viewerOf(ctx, p.companyId), p, ctx.now, "manage_members")) http::failForbidden();
  return p;
}

void addMember(App& app, Context& ctx) {
  http::Fields f(ctx.body());
  const auto userId = f.text("userId", 64);
  // A missing projectRole means member. A present one must be one of kRoles.
  const auto role = ctx.body().contains("projectRole") ? f.oneOf("projectRole", kRoles) : "member";
  f.done();
  const auto p = loadForMembers(app, ctx);
  // The new member must be a person of the company who reads its projects. The notice goes out
  // only after the membership is written.
  const auto name = store::person(app.db.connection(), p.companyId, userId);
  if (!name) http::fail(kPersonInvalid);
  store::addMember(app.db.connection(), p.id, userId, role, ctx.now);
  note(app, ctx, p, "member_added", "agregó a " + *name + " al proyecto.");
  http::audit(app.db.connection(), ctx, "projects.member.add", p.companyId, p.id);
  notices::memberAdded(app, ctx, userId, p.id, p.companyId, p.name);
  replyDetail(app, ctx, p.id);
}

void removeMember(App& app, Context& ctx) {
  const auto p = loadForMembers(app, ctx);
  const auto userId = ctx.params.at("userId");
  store::removeMember(app.db.connection(), p.id, userId);
  // Unlike the add, this history line names no one.
  note(app, ctx, p, "member_removed", "quitó a una persona del proyecto.");
  http::audit(app.db.connection(), ctx, "projects.member.remove", p.companyId, p.id);
  replyDetail(app, ctx, p.id);
}

void listComments(App& app, Context& ctx) {
  const auto p = load(app, ctx, ctx.params.at("id"));
  ctx.reply(200, comments::list(app.db.connection(), ctx, commentHost(), p.id));
}

void comment(App& app, Context& ctx) {
  const auto p = load(app, ctx, ctx.params.at("id"));
  const auto draft = comments::readDraft(ctx);
  // The draft is read before the trash check. A trashed project can still be read, but it takes no
  // new comments.
  if (p.deletedAt) http::fail(kInTrash);
  auto made = comments::create(app.db.connection(), ctx, commentHost(), p.id, p.companyId, draft);
  notices::mentions(app, ctx, {"project", p.id, p.companyId, p.name}, made);
  ctx.reply(201, std::move(made));
}

void listActivity(App& app, Context& ctx) {
  const auto p = load(app, ctx, ctx.params.at("id"));
  ctx.reply(200, activity::page(app.db.connection(), ctx, "project", p.id));
}

void listAttachments(App& app, Context& ctx) {
  const auto p = load(app, ctx, ctx.params.at("id"));
  // The list is told whether the person may edit the project, which the attachment list takes as
  // its editable flag.
  const bool editable = allows(viewerOf(ctx, p.companyId), p, ctx.now, "edit");
  ctx.reply(200, attachments::list(app.db.connection(), "project", p.id, editable));
}

// The attachment module calls this before an unlink. It needs edit rights and returns the
// project's company.
std::string openForAttachmentChange(App& app, const Context& ctx, const std::string& id) {
  const auto p = load(app, ctx, id);
  if (!allows(viewerOf(ctx, p.companyId), p, ctx.now, "edit")) http::failForbidden();
  return p.companyId;
}

}  // namespace

comments::Host commentHost() {
  // The check discards the project. What counts is that load throws 404 for anyone who may not see
  // it.
  return {"project", kRead, kAdmin, [](App& app, const Context& ctx, const std::string& id) { load(app, ctx, id); }};
}

attachments::Host attachmentHost() { return {"project", "projects.attachment.unlink", openForAttachmentChange}; }

Project requireForTask(App& app, const http::Context& ctx, const std::string& companyId, const std::string& projectId) {
  auto p = store::find(app.db.connection(), projectId, ctx.userId());
  // A missing project, one of another company, one in the trash and a restricted one the person
  // cannot see all get the same 422.
  if (!p || p->companyId != companyId || p->deletedAt || !visible(viewerOf(ctx, companyId), *p)) http::fail(kProjectInvalid);
  return *p;
}

void requireVisible(App& app, const http::Context& ctx, const std::string& projectId) { load(app, ctx, projectId); }

std::vector<http::Operation> operations(App& app) {
  using http::CompanyUse;
  using http::Idempotency;
  // Wraps a plain handler so it captures app by reference, which means app must outlive the
  // operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  const std::string all = "/api/v1/projects", one = all + "/{id}";
  // Only list and create declare a permission here; the other routes check inside through load and
  // loadForChange. create needs a company and an idempotency header.
  std::vector<http::Operation> ops = {
      {.id = "work.projects.list", .method = "GET", .path = all, .handler = h(list), .permission = kRead},
      {.id = "work.projects.create", .method = "POST", .path = all, .handler = h(create), .company = CompanyUse::Required,
       .permission = kCreate, .idempotency = Idempotency::Header, .locksFirst = true},
      {.id = "work.projects.get", .method = "GET", .path = one, .handler = h(get)},
      {.id = "work.projects.update", .method = "PATCH", .path = one, .handler = h(update)},
      {.id = "work.projects.confidentiality", .method = "PATCH", .path = one + "/confidentiality", .handler = h(confidentiality)},
      {.id = "work.projects.delete", .method = "DELETE", .path = one, .handler = h(trash)},
      {.id = "work.projects.restore", .method = "POST", .path = one + "/restore", .handler = h(restore)},
      {.id = "work.projects.members.add", .method = "POST", .path = one + "/members", .handler = h(addMember)},
      {.id = "work.projects.members.remove", .method = "DELETE", .path = one + "/members/{userId}", .handler = h(removeMember)},
      {.id = "work.projects.comments.list", .method = "GET", .path = one + "/comments", .handler = h(listComments)},
      {.id = "work.projects.comments.create", .method = "POST", .path = one + "/comments", .handler = h(comment),
       .idempotency = Idempotency::Header},
      {.id = "work.projects.activity.list", .method = "GET", .path = one + "/activity", .handler = h(listActivity)},
      {.id = "work.projects.attachments.list", .method = "GET", .path = one + "/attachments", .handler = h(listAttachments)},
  };
  // Each command gets its own POST route, and each handler captures its command name by value.
  for (const auto& name : kCommands)
    ops.push_back({.id = "work.projects." + name, .method = "POST", .path = one + "/" + name,
                   .handler = [&app, name](http::Context& ctx) { command(app, ctx, name); }});
  return ops;
}

}  // namespace tesela::modules::work::projects
