/*
 * Creates, edits and links the group's shared contacts and organisations from the company the
 * request names. Creation runs the duplicate search first: refuseDuplicates refuses it or asks for
 * confirmation, and only then does created insert the first relation, its history line and audit.
 * Linking an existing identity needs it to be visible already, or a grant from a recent duplicate
 * check. Edits pass checkIdentityChange, then a version check; a changed e-mail or RFC must also
 * pass refuseTaken before the store writes. Reading a merged contact follows mergedIntoId to
 * decide who may see it.
 */
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/crm/handlers.h"
#include "modules/crm/texts.h"
#include "modules/crm/wire.h"

namespace tesela::modules::crm::handlers {

using http::Context;
using nlohmann::json;

namespace {

// Refuses a creation that looks like an identity of the group: the relation already in use here,
// a shared e-mail or RFC (never registered twice), or any candidate the person did not dismiss.
void refuseDuplicates(App& app, const Context& ctx, const std::vector<store::Found>& found, bool confirmed,
                      const http::ErrorText& similar, const http::ErrorText& taken, Match hard) {
  // No candidates: creation goes ahead whether or not it was confirmed.
  if (found.empty()) return;
  const auto& company = ctx.company();
  // Only an e-mail or RFC names the same identity; a shared phone may be a family's or an office's.
  for (const auto& f : found)
    if (f.match == hard)
      if (auto rel = visibleRelation(app, ctx, f.id, company)) failAlreadyLinked(*rel);
  json candidates = json::array();
  bool refused = false;
  for (const auto& f : found) {
    candidates.push_back(wire::candidate(f, visibleRelation(app, ctx, f.id, company)));
    // Any hard match refuses even a confirmed creation; weak matches only need confirmation. With
    // a single phone-only match and confirmed true, creation proceeds.
    refused = refused || f.match == hard;
  }
  if (refused) throw http::ApiError(taken.status, taken.code, taken.message, {{"candidates", candidates}});
  if (!confirmed) throw http::ApiError(similar.status, similar.code, similar.message, {{"candidates", candidates}});
}

// Gives the new relation a fresh id, writes its history line and audit, then answers 201 with the
// relation as read back.
void created(App& app, Context& ctx, const std::string& subjectType, const std::string& identityId,
             const store::RelationFields& relation, const std::string& line) {
  auto& conn = app.db.connection();
  const auto relId = crypto::uuid();
  store::insertRelation(conn, relId, ctx.company(), subjectType, identityId, relation, ctx.userId(), ctx.now);
  systemEntry(app, ctx, relId, line);
  http::audit(conn, ctx, "crm.company_contact.create", ctx.company(), relId);
  ctx.reply(201, reloadRelation(app, relId));
}

// An identity the person changes from the company of the request: it must be linked there.
void checkIdentityChange(App& app, const Context& ctx, const std::string& identityId,
                         const std::optional<std::string>& mergedIntoId) {
  // Order matters: permission first, then 404 when the identity is not linked here, then the
  // merged refusal. A merged identity not linked in this company therefore answers 404.
  http::requirePermission(ctx, ctx.company(), kUpdate);
  if (!store::linkedIn(app.db.connection(), identityId, {ctx.company()})) http::failNotFound();
  if (mergedIntoId) http::fail(texts::kMerged);
}

void link(App& app, Context& ctx, const std::string& subjectType, const std::string& identityId,
          const std::optional<std::string>& mergedIntoId) {
  auto& conn = app.db.connection();
  const auto& body = ctx.body();
  http::Fields f(body);
  // Link bodies carry the relation fields at the top level (empty prefix), unlike creation's
  // nested "relation" object.
  const auto relation = wire::readRelation(&body, f, "");
  f.done();
  if (mergedIntoId) http::fail(texts::kMerged);
  const auto& company = ctx.company();
  // Allowed when the identity is already linked in a company the person reads, or a duplicate
  // check granted it for this company and it has not expired.
  if (!store::linkedIn(conn, identityId, readableCompanies(ctx)) &&
      !store::hasLinkGrant(conn, ctx.userId(), company, identityId, ctx.now))
    http::fail(texts::kLinkNotAllowed);
  // At most one relation in use per identity and company: an existing one answers 409 with its id.
  if (auto other = store::activeRelation(conn, identityId, company)) failAlreadyLinked(*other);
  checkOwner(app, company, relation);
  created(app, ctx, subjectType, identityId, relation, "Se vinculó a esta empresa.");
}

// An edit may not give an identity the e-mail or RFC another one already has: that is how one
// client ends up as two records. Only a changed value is looked up, so old pairs stay editable.
void refuseTaken(App& app, const std::string& selfId, const wire::Check& check, Match hard,
                 const http::ErrorText& taken, const char* field) {
  // Only hard matches other than the identity itself count; weak ones never block an edit. The
  // error names the field as an issue path.
  for (const auto& f : findCandidates(app, check))
    if (f.match == hard && f.id != selfId)
      throw http::ApiError(taken.status, taken.code, taken.message,
                           {{"issues", json::array({{{"path", field}, {"message", taken.message}}})}});
}

// Also returns merged contacts; each caller decides what merged means for it.
store::Contact loadContact(App& app, const std::string& id) {
  auto c = store::findContact(app.db.connection(), id);
  if (!c) http::failNotFound();
  return *c;
}

store::Organization loadOrganization(App& app, const std::string& id) {
  auto o = store::findOrganization(app.db.connection(), id);
  if (!o) http::failNotFound();
  return *o;
}

}  // namespace

void getContact(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto c = loadContact(app, ctx.params.at("id"));
  // A merged person stays readable where the one it became is, so that old links lead somewhere.
  const auto& visibleAs = c.mergedIntoId ? *c.mergedIntoId : c.id;
  // Visibility is checked against the request's companies where the person holds read.
  if (!store::linkedIn(conn, visibleAs, http::holding(ctx, http::requestCompanies(ctx), kRead))) http::failNotFound();
  // Channels are those of the contact read, even when it is merged.
  ctx.reply(200, wire::contact(c, store::channels(conn, c.id)));
}

void createContact(App& app, Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  // The whole body is read and closed with done before any lookup, so malformed input fails before
  // the checks against the store.
  const auto person = wire::readPerson(body, f);
  const auto relation = wire::readRelation(f.object("relation"), f, "relation.");
  const bool confirmed = wire::readConfirm(body, f);
  f.done();
  // The organisation is checked before the owner and before the duplicate search.
  checkOrganization(app, ctx, person.organizationId);
  checkOwner(app, ctx.company(), relation);
  refuseDuplicates(app, ctx, findCandidates(app, wire::checkOf(person)), confirmed, texts::kDuplicateContact,
                   texts::kEmailTaken, Match::Email);
  const auto id = crypto::uuid();
  store::insertContact(app.db.connection(), id, person, ctx.now);
  created(app, ctx, "contact", id, relation, "Se registró en esta empresa.");
}

void updateContact(App& app, Context& ctx) {
  const auto c = loadContact(app, ctx.params.at("id"));
  checkIdentityChange(app, ctx, c.id, c.mergedIntoId);
  const auto& body = ctx.body();
  http::Fields f(body);
  const auto person = wire::readPerson(body, f, &c);
  const auto version = f.integer("version");
  f.done();
  auto& conn = app.db.connection();
  // The version is checked before the organisation and e-mail checks.
  http::checkVersion(version, c.version, [&] { return wire::contact(c, store::channels(conn, c.id)); });
  // Only a changed organisation is checked, so a contact keeps one the person can no longer see.
  if (person.organizationId != c.organizationId) checkOrganization(app, ctx, person.organizationId);
  // Compares the normalised new e-mail to the stored normalised one; an unchanged or removed
  // e-mail skips the lookup.
  if (const auto email = wire::checkOf(person).email; email && email != c.emailNormalized)
    refuseTaken(app, c.id, {.subjectType = "contact", .email = email}, Match::Email, texts::kEmailTaken, "email");
  store::updateContact(conn, c.id, person, ctx.now);
  http::audit(conn, ctx, "crm.contact.update", ctx.company(), c.id);
  ctx.reply(200, wire::contact(*store::findContact(conn, c.id), store::channels(conn, c.id)));
}

void linkContact(App& app, Context& ctx) {
  const auto c = loadContact(app, ctx.params.at("id"));
  link(app, ctx, "contact", c.id, c.mergedIntoId);
}

void addChannel(App& app, Context& ctx) {
  const auto c = loadContact(app, ctx.params.at("id"));
  checkIdentityChange(app, ctx, c.id, c.mergedIntoId);
  const auto in = wire::readChannel(ctx);
  // The normalised value is derived here from the channel type and the raw value.
  store::Channel ch{.id = crypto::uuid(), .contactId = c.id, .type = in.type, .value = in.value,
                    .valueNormalized = normalizeChannel(in.type, in.value), .label = in.label};
  auto& conn = app.db.connection();
  store::insertChannel(conn, ch, ctx.now);
  http::audit(conn, ctx, "crm.channel.create", ctx.company(), c.id);
  ctx.reply(201, wire::channel(*store::findChannel(conn, ch.id)));
}

void removeChannel(App& app, Context& ctx) {
  const auto c = loadContact(app, ctx.params.at("id"));
  checkIdentityChange(app, ctx, c.id, c.mergedIntoId);
  auto& conn = app.db.connection();
  const auto ch = store::findChannel(conn, ctx.params.at("channelId"));
  // A channel belonging to another contact answers 404, like a missing one.
  if (!ch || ch->contactId != c.id) http::failNotFound();
  http::checkVersion(http::versionParam(ctx), ch->version, [&] { return wire::channel(*ch); });
  store::deleteChannel(conn, ch->id);
  http::audit(conn, ctx, "crm.channel.delete", ctx.company(), c.id);
  ctx.noContent();
}

void listOrganizations(App& app, Context& ctx) {
  // Options come from the companies where the person reads, filtered by q (at most 100
  // characters), at most 20 of them.
  const auto companies = http::requireScope(ctx, kRead);
  const auto q = http::queryText(ctx, "q", 100);
  ctx.reply(200, wire::organizationOptions(store::organizations(app.db.connection(), companies, q, 20)));
}

void createOrganization(App& app, Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  const auto org = wire::readOrganization(body, f);
  const auto relation = wire::readRelation(f.object("relation"), f, "relation.");
  const bool confirmed = wire::readConfirm(body, f);
  f.done();
  checkOwner(app, ctx.company(), relation);
  refuseDuplicates(app, ctx, findCandidates(app, wire::checkOf(org)), confirmed, texts::kDuplicateOrganization,
                   texts::kRfcTaken, Match::Rfc);
  const auto id = crypto::uuid();
  store::insertOrganization(app.db.connection(), id, org, ctx.now);
  created(app, ctx, "organization", id, relation, "Se registró en esta empresa.");
}

void updateOrganization(App& app, Context& ctx) {
  const auto o = loadOrganization(app, ctx.params.at("id"));
  checkIdentityChange(app, ctx, o.id, o.mergedIntoId);
  const auto& body = ctx.body();
  http::Fields f(body);
  const auto fields = wire::readOrganization(body, f, &o);
  const auto version = f.integer("version");
  f.done();
  auto& conn = app.db.connection();
  http::checkVersion(version, o.version, [&] { return wire::organization(o); });
  // Same rule as the contact's e-mail: only a changed normalised RFC is looked up.
  if (const auto rfc = wire::checkOf(fields).rfc; rfc && rfc != o.rfc)
    refuseTaken(app, o.id, {.subjectType = "organization", .rfc = rfc}, Match::Rfc, texts::kRfcTaken, "rfc");
  store::updateOrganization(conn, o.id, fields, ctx.now);
  http::audit(conn, ctx, "crm.organization.update", ctx.company(), o.id);
  ctx.reply(200, wire::organization(*store::findOrganization(conn, o.id)));
}

void linkOrganization(App& app, Context& ctx) {
  const auto o = loadOrganization(app, ctx.params.at("id"));
  link(app, ctx, "organization", o.id, o.mergedIntoId);
}

}  // namespace tesela::modules::crm::handlers
