/*
 * HTTP handlers for CRM relations, meaning a contact's or an organization's link to a company, and
 * for the interaction log of each relation. Relations are loaded through `loadRelation`, which
 * hides those the person may not read as 404. Changes then pass through `checkChange`, which
 * checks permission, version and merge state. After every write, the handler records an audit
 * entry and replies with the relation or entry read back from the store. Unlinking and restoring
 * also add a "system" interaction, and the edit and delete handlers refuse to touch system
 * entries.
 */
#include "modules/crm/handlers.h"

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/crm/texts.h"
#include "modules/crm/wire.h"

namespace tesela::modules::crm::handlers {

using http::Context;
using nlohmann::json;

store::Relation loadRelation(App& app, const Context& ctx, const std::string& id) {
  auto r = store::findRelation(app.db.connection(), id);
  if (!r) http::failNotFound();
  // A missing read permission gives the same 404 as a missing row, so other companies' relations
  // are not revealed.
  http::requirePermission(ctx, r->companyId, kRead, http::Refusal::NotFound);
  return *r;
}

json relationJson(App& app, const store::Relation& r) {
  auto& conn = app.db.connection();
  json contact = nullptr, organization = nullptr;
  // A relation points to either a contact or an organization. When `contactId` is empty,
  // `organizationId` is dereferenced without a check.
  if (r.contactId) {
    if (auto c = store::findContact(conn, *r.contactId)) contact = wire::contact(*c, store::channels(conn, c->id));
  } else if (auto o = store::findOrganization(conn, *r.organizationId)) {
    organization = wire::organization(*o);
  }
  return wire::relation(r, contact, organization);
}

json reloadRelation(App& app, const std::string& id) {
  // Used after writes, so the reply shows the stored state, including the bumped version.
  return relationJson(app, *store::findRelation(app.db.connection(), id));
}

void systemEntry(App& app, const Context& ctx, const std::string& relationId, const std::string& summary) {
  // The entry has kind "system", so the edit and delete handlers refuse to change it later.
  store::insertInteraction(app.db.connection(),
                           {.id = crypto::uuid(), .relationId = relationId, .kind = "system", .summary = summary,
                            .authorId = ctx.userId(), .occurredAt = ctx.now},
                           ctx.now);
}

std::vector<std::string> readableCompanies(const Context& ctx) {
  std::vector<std::string> out;
  for (const auto& m : ctx.principal->memberships)
    if (http::holds(*ctx.principal, m.companyId, kRead)) out.push_back(m.companyId);
  return out;
}

void checkOwner(App& app, const std::string& companyId, const store::RelationFields& f) {
  // Having no owner in the fields, or an empty value, passes without any lookup.
  if (!f.ownerUserId || !*f.ownerUserId) return;
  for (const auto& o : store::owners(app.db.connection(), companyId))
    if (o.userId == **f.ownerUserId) return;
  http::fail(texts::kOwnerInvalid);
}

void checkOrganization(App& app, const Context& ctx, const std::optional<std::string>& organizationId) {
  if (!organizationId) return;
  auto& conn = app.db.connection();
  const auto o = store::findOrganization(conn, *organizationId);
  // The organization must exist, must not have been merged into another, and must be linked in at
  // least one company the person can read.
  if (!o || o->mergedIntoId || !store::linkedIn(conn, o->id, readableCompanies(ctx))) http::fail(texts::kOrganizationInvalid);
}

void failAlreadyLinked(const std::string& companyContactId) {
  // The 409 carries the id of the conflicting active relation, so the client can open it.
  throw http::ApiError(409, texts::kAlreadyLinked.code, texts::kAlreadyLinked.message,
                       {{"companyContactId", companyContactId}});
}

namespace {

// A change of the relation: the person's permission in its company, its version, and not merged away.
void checkChange(App& app, const Context& ctx, const store::Relation& r, int64_t version) {
  // The checks run in this order: permission, then version, then merge state. A stale version on a
  // merged relation is therefore reported as a version conflict.
  http::requirePermission(ctx, r.companyId, kUpdate);
  http::checkVersion(version, r.version, [&] { return relationJson(app, r); });
  if (r.mergedIntoId) http::fail(texts::kMerged);
}

store::Interaction loadEntry(App& app, const Context& ctx, store::Relation& r) {
  auto i = store::findInteraction(app.db.connection(), ctx.params.at("id"));
  if (!i) http::failNotFound();
  // The relation is loaded through `loadRelation`, so an entry on an unreadable relation is also a
  // 404.
  r = loadRelation(app, ctx, i->relationId);
  return *i;
}

bool editable(const Context& ctx, const store::Relation& r, const store::Interaction& i) {
  // An entry is read-only when its relation is merged, is in the trash, or the request has no
  // current company.
  const bool readOnly = r.mergedIntoId || r.deletedAt || !ctx.companyId;
  return entryEditable(i.kind, i.authorId == ctx.userId(), http::holds(*ctx.principal, r.companyId, kCreate),
                       http::holds(*ctx.principal, r.companyId, kAdmin), readOnly);
}

}  // namespace

void listRelations(App& app, Context& ctx) {
  const auto page = http::readPage(ctx);
  const auto companies = http::requireScope(ctx, kRead);
  const auto filter = wire::readFilter(ctx);
  // One row more than the page is fetched, so `listPage` can tell whether a next page exists.
  const auto rows = store::listRelations(app.db.connection(), companies, filter, wire::listPosition(page), page.limit + 1);
  ctx.reply(200, wire::listPage(rows, page.limit));
}

void getRelation(App& app, Context& ctx) { ctx.reply(200, relationJson(app, loadRelation(app, ctx, ctx.params.at("id")))); }

void updateRelation(App& app, Context& ctx) {
  const auto r = loadRelation(app, ctx, ctx.params.at("id"));
  const auto& body = ctx.body();
  http::Fields f(body);
  const auto fields = wire::readRelation(&body, f, "");
  const auto version = f.integer("version");
  // `done` runs before `checkChange`, so body validation errors come before permission and version
  // refusals.
  f.done();
  checkChange(app, ctx, r, version);
  checkOwner(app, r.companyId, fields);
  store::updateRelation(app.db.connection(), r.id, fields, ctx.now);
  http::audit(app.db.connection(), ctx, "crm.company_contact.update", r.companyId, r.id);
  ctx.reply(200, reloadRelation(app, r.id));
}

void unlink(App& app, Context& ctx) {
  const auto r = loadRelation(app, ctx, ctx.params.at("id"));
  checkChange(app, ctx, r, http::versionParam(ctx));
  if (r.deletedAt) http::fail(texts::kInTrash);
  // This moves the relation to the trash by setting `deletedAt` to now, rather than deleting the
  // row.
  store::setTrashed(app.db.connection(), r.id, ctx.now, ctx.now);
  systemEntry(app, ctx, r.id, "Se desvinculó de esta empresa; pasó a la papelera.");
  http::audit(app.db.connection(), ctx, "crm.company_contact.unlink", r.companyId, r.id);
  ctx.reply(200, reloadRelation(app, r.id));
}

void restore(App& app, Context& ctx) {
  const auto r = loadRelation(app, ctx, ctx.params.at("id"));
  checkChange(app, ctx, r, wire::readVersion(ctx));
  if (!r.deletedAt) http::fail(texts::kNotInTrash);
  auto& conn = app.db.connection();
  // A relation cannot be restored while the same identity has another active relation in this
  // company.
  if (auto other = store::activeRelation(conn, r.identityId(), r.companyId, r.id)) failAlreadyLinked(*other);
  store::setTrashed(conn, r.id, std::nullopt, ctx.now);
  systemEntry(app, ctx, r.id, "Se restauró desde la papelera.");
  http::audit(conn, ctx, "crm.company_contact.restore", r.companyId, r.id);
  ctx.reply(200, reloadRelation(app, r.id));
}

void listInteractions(App& app, Context& ctx) {
  const auto r = loadRelation(app, ctx, ctx.params.at("id"));
  const auto page = http::readPage(ctx);
  const auto rows =
      store::interactions(app.db.connection(), r.id, wire::interactionPosition(page), page.limit + 1);
  json items = json::array();
  // Example: with a limit of 20, 21 rows are fetched and 20 are shown. The cursor is built from
  // the 20th row's `occurredAt` and `id`.
  const size_t shown = std::min(rows.size(), static_cast<size_t>(page.limit));
  for (size_t i = 0; i < shown; ++i) items.push_back(wire::interaction(rows[i], editable(ctx, r, rows[i])));
  json next = nullptr;
  if (rows.size() > shown) next = http::nextCursor(rows[shown - 1].occurredAt, rows[shown - 1].id);
  ctx.reply(200, {{"items", items}, {"nextCursor", next}});
}

void addInteraction(App& app, Context& ctx) {
  const auto r = loadRelation(app, ctx, ctx.params.at("id"));
  // The permission is checked before the body is read, so an unauthorised request gets a 403
  // rather than validation errors.
  http::requirePermission(ctx, r.companyId, kCreate);
  const auto in = wire::readInteraction(ctx);
  if (r.mergedIntoId) http::fail(texts::kMerged);
  if (r.deletedAt) http::fail(texts::kInTrash);
  store::Interaction i{.id = crypto::uuid(), .relationId = r.id, .kind = in.kind, .summary = in.summary,
                       .body = in.body, .authorId = ctx.userId(), .occurredAt = in.occurredAt.value_or(ctx.now)};
  auto& conn = app.db.connection();
  store::insertInteraction(conn, i, ctx.now);
  http::audit(conn, ctx, "crm.interaction.create", r.companyId, i.id);
  const auto saved = *store::findInteraction(conn, i.id);
  ctx.reply(201, wire::interaction(saved, editable(ctx, r, saved)));
}

void editInteraction(App& app, Context& ctx) {
  store::Relation r;
  // `loadEntry` fills `r` through its reference parameter with the entry's relation.
  const auto i = loadEntry(app, ctx, r);
  int64_t version = 0;
  const auto summary = wire::readSummary(ctx, version);
  if (i.kind == "system") http::fail(texts::kSystemEntry);
  if (!editable(ctx, r, i)) http::failForbidden();
  http::checkVersion(version, i.version, [&] { return wire::interaction(i, true); });
  auto& conn = app.db.connection();
  store::updateInteraction(conn, i.id, summary, ctx.now);
  http::audit(conn, ctx, "crm.interaction.update", r.companyId, i.id);
  const auto saved = *store::findInteraction(conn, i.id);
  // `editable` has already passed, so the saved entry is marked editable without checking again.
  ctx.reply(200, wire::interaction(saved, true));
}

void deleteInteraction(App& app, Context& ctx) {
  store::Relation r;
  const auto i = loadEntry(app, ctx, r);
  if (i.kind == "system") http::fail(texts::kSystemEntry);
  if (!editable(ctx, r, i)) http::failForbidden();
  // The version comes from `versionParam`, not from a body as it does in `editInteraction`.
  http::checkVersion(http::versionParam(ctx), i.version, [&] { return wire::interaction(i, true); });
  store::deleteInteraction(app.db.connection(), i.id, ctx.now);
  http::audit(app.db.connection(), ctx, "crm.interaction.delete", r.companyId, i.id);
  ctx.noContent();
}

// The list covers the request's current company as given by `ctx.company()`, with no per-relation
// check.
void owners(App& app, Context& ctx) { ctx.reply(200, wire::owners(store::owners(app.db.connection(), ctx.company()))); }

}  // namespace tesela::modules::crm::handlers
