/*
 * Finds existing identities that resemble what a person is typing, and lets an administrator merge
 * two duplicate contacts or organisations. checkDuplicates runs findCandidates and, for each
 * strong match, records a time-limited link grant that linking an existing identity can later rely
 * on. visibleRelation attaches the company's relation only when the person may read that company.
 * mergePreview and merge share the same steps: load both sides with loadSide, require admin in
 * every company either identity is in, and build the same field rows. merge then checks both
 * versions, copies the chosen loser values onto the winner, has the store fold the loser in, and
 * writes a history line on each relation it returns.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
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

// Checks per person in the limiter's window: far more than typing a few clients needs, far fewer
// than walking the group's directory one e-mail at a time.
constexpr int kChecksPerWindow = 300;
// How long a strong candidate may be linked after the check that returned it.
constexpr int64_t kGrantMs = 30 * 60 * 1000;
// Applied after sorting, so strong matches survive the cut: with 14 found and 3 strong, the 3
// strong come first, then the first 7 weak ones.
constexpr size_t kMaxCandidates = 10;

// One identity in a merge: only contact or organization is filled, depending on the subject type,
// and the other stays default.
struct Side {
  std::string id, displayName;
  int64_t version = 0;
  store::Contact contact;
  store::Organization organization;
};

// The fields a merge request may choose between. Any type other than "contact" gets the
// organisation list. The names match fieldRows' field column, so takesLoser can find every one.
const std::vector<std::string>& fieldNames(const std::string& subjectType) {
  static const std::vector<std::string> person = {"firstName", "lastName", "organizationId", "jobTitle", "email", "phone"};
  static const std::vector<std::string> org = {"legalName", "tradeName", "rfc", "website"};
  return subjectType == "contact" ? person : org;
}

// The identity taking part in a merge: present, not merged already, among the person's clients.
Side loadSide(App& app, const Context& ctx, const std::string& subjectType, const std::string& id) {
  auto& conn = app.db.connection();
  Side s;
  if (subjectType == "contact") {
    auto c = store::findContact(conn, id);
    if (!c || c->mergedIntoId) http::failNotFound();
    s = {c->id, c->displayName(), c->version, *c, {}};
  } else {
    auto o = store::findOrganization(conn, id);
    if (!o || o->mergedIntoId) http::failNotFound();
    s = {o->id, o->displayName(), o->version, {}, *o};
  }
  // Checked after existence, so an identity linked only to companies the person cannot read
  // answers the same 404 as one that does not exist.
  if (!store::linkedIn(conn, id, readableCompanies(ctx))) http::failNotFound();
  return s;
}

// Values are the ones shown to the administrator: a contact's organisation by name, its e-mail and
// phone in normalised form. merge compares these same values to decide whether choosing the loser
// changes anything.
std::vector<wire::FieldRow> fieldRows(const std::string& subjectType, const Side& w, const Side& l) {
  if (subjectType == "contact") {
    const auto &a = w.contact, &b = l.contact;
    return {{"firstName", "Nombre", a.firstName, b.firstName},
            {"lastName", "Apellidos", a.lastName, b.lastName},
            {"organizationId", "Organización", a.organizationName(), b.organizationName()},
            {"jobTitle", "Puesto", a.jobTitle, b.jobTitle},
            {"email", "Correo", a.emailNormalized, b.emailNormalized},
            {"phone", "Teléfono", a.phoneE164, b.phoneE164}};
  }
  const auto &a = w.organization, &b = l.organization;
  return {{"legalName", "Razón social", a.legalName, b.legalName},
          {"tradeName", "Nombre comercial", a.tradeName, b.tradeName},
          {"rfc", "RFC", a.rfc, b.rfc},
          {"website", "Sitio web", a.website, b.website}};
}

// Merging moves relations of every company either identity is in: the administrator must hold
// crm:admin in each of them.
void checkMergeScope(App& app, const Context& ctx, const std::string& winnerId, const std::string& loserId) {
  auto& conn = app.db.connection();
  // A single company of either identity without admin refuses the whole merge.
  for (const auto& id : {winnerId, loserId})
    for (const auto& company : store::companiesOf(conn, id))
      if (!http::holds(*ctx.principal, company, kAdmin)) http::fail(texts::kMergeScope);
}

// Serves both as the preview reply and as the current state handed to the version checks in merge.
json previewOf(App& app, const std::string& subjectType, const Side& w, const Side& l) {
  return wire::preview(w.displayName, w.version, l.displayName, l.version, fieldRows(subjectType, w, l),
                       store::mergeImpact(app.db.connection(), subjectType, w.id, l.id));
}

}  // namespace

// Answers empty without querying when there is nothing to match on: a contact needs an e-mail,
// phone or name; an organisation needs an RFC or at least one name.
std::vector<store::Found> findCandidates(App& app, const wire::Check& c) {
  auto& conn = app.db.connection();
  std::vector<store::Found> found;
  if (c.subjectType == "contact") {
    if (!c.email && !c.phoneE164 && !c.name) return {};
    found = store::matchingContacts(conn, c.email, c.phoneE164, c.name);
  } else {
    if (!c.rfc && c.names.empty()) return {};
    found = store::matchingOrganizations(conn, c.rfc, c.names);
  }
  // Strong matches go before weak ones; stable_sort keeps the store's order within each group.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return isStrong(a.match) && !isStrong(b.match); });
  if (found.size() > kMaxCandidates) found.resize(kMaxCandidates);
  return found;
}

std::optional<std::string> visibleRelation(App& app, const Context& ctx, const std::string& identityId,
                                           const std::string& companyId) {
  // Without read in that company the candidate is still listed, only without its relation.
  if (!http::holds(*ctx.principal, companyId, kRead)) return std::nullopt;
  return store::activeRelation(app.db.connection(), identityId, companyId);
}

// The limiter key is per user, so switching companies does not reset the count. Over 300 checks in
// the window answers with the wait in seconds.
void checkDuplicates(App& app, Context& ctx) {
  // Counted on its own commit, so that a refused or failed check still counts.
  if (auto wait = app.limiter.attempt("crm-check:" + ctx.userId(), kChecksPerWindow, ctx.now))
    throw http::ApiError(texts::kCheckLimited.status, texts::kCheckLimited.code, texts::kCheckLimited.message,
                         {{"retryAfterSeconds", *wait}});
  const auto check = wire::readCheck(ctx);
  const auto& company = ctx.company();
  auto& conn = app.db.connection();
  json items = json::array();
  // The route opts out of the request transaction for the limiter's sake, so grants and reads get
  // their own transaction here.
  conn.transaction([&] {
    // A grant lasts from now until 30 minutes later; link only accepts an identity outside the
    // person's readable companies while such a grant holds.
    for (const auto& f : findCandidates(app, check)) {
      // Linking hands over shared data: only an identity matched by exact data the person typed.
      if (isStrong(f.match)) store::grantLink(conn, ctx.userId(), company, f.id, ctx.now, ctx.now + kGrantMs);
      items.push_back(wire::candidate(f, visibleRelation(app, ctx, f.id, company)));
    }
  });
  ctx.reply(200, {{"items", items}});
}

void listPairs(App& app, Context& ctx) {
  // Defaults to "contact" and reads at most 20 characters.
  const auto type = http::queryText(ctx, "subjectType", 20).value_or("contact");
  if (type != "contact" && type != "organization") http::failValidation({{"subjectType", "Valor no válido."}});
  // Pairs come only from companies where the person holds admin.
  const auto companies = http::requireScope(ctx, kAdmin);
  ctx.reply(200, wire::pairs(store::pairs(app.db.connection(), type, companies)));
}

void mergePreview(App& app, Context& ctx, const std::string& subjectType) {
  const auto winnerId = http::queryText(ctx, "winnerId", 64), loserId = http::queryText(ctx, "loserId", 64);
  // Names only one missing field; with both missing it reports winnerId.
  if (!winnerId || !loserId) http::failValidation({{winnerId ? "loserId" : "winnerId", "Este campo es obligatorio."}});
  // Refused before loading anything, so merging an identity into itself never reaches the store.
  if (*winnerId == *loserId) http::fail(texts::kMergeSame);
  // Both sides are loaded before the scope check, so an unknown, already merged or unreadable id
  // answers 404 rather than a scope error.
  const auto w = loadSide(app, ctx, subjectType, *winnerId), l = loadSide(app, ctx, subjectType, *loserId);
  checkMergeScope(app, ctx, w.id, l.id);
  ctx.reply(200, previewOf(app, subjectType, w, l));
}

void merge(App& app, Context& ctx, const std::string& subjectType) {
  const auto in = wire::readMerge(ctx, fieldNames(subjectType));
  if (in.winnerId == in.loserId) http::fail(texts::kMergeSame);
  const auto w = loadSide(app, ctx, subjectType, in.winnerId), l = loadSide(app, ctx, subjectType, in.loserId);
  checkMergeScope(app, ctx, w.id, l.id);
  // Both versions are checked before any write; each check is handed the current preview, built
  // from the sides just loaded.
  http::checkVersion(in.winnerVersion, w.version, [&] { return previewOf(app, subjectType, w, l); });
  http::checkVersion(in.loserVersion, l.version, [&] { return previewOf(app, subjectType, w, l); });
  auto& conn = app.db.connection();
  // True only when the request picks "loser" for the field and the shown values differ. Unnamed
  // fields, or fields picked as "winner", keep the winner's value; so does a "loser" pick whose
  // normalised e-mail equals the winner's, leaving the winner's own spelling.
  auto takesLoser = [&](const std::string& field) {
    auto it = in.fields.find(field);
    if (it == in.fields.end() || it->second != "loser") return false;
    for (const auto& row : fieldRows(subjectType, w, l))
      if (row.field == field) return row.winnerValue != row.loserValue;
    return false;
  };
  if (subjectType == "contact") {
    const auto &a = w.contact, &b = l.contact;
    // Starts from the winner's stored values, not the normalised ones fieldRows shows.
    store::PersonFields p{a.firstName, a.lastName, a.organizationId, a.jobTitle, a.email, a.phone};
    if (takesLoser("firstName")) p.firstName = b.firstName;
    if (takesLoser("lastName")) p.lastName = b.lastName;
    if (takesLoser("organizationId")) p.organizationId = b.organizationId;
    if (takesLoser("jobTitle")) p.jobTitle = b.jobTitle;
    if (takesLoser("email")) p.email = b.email;
    if (takesLoser("phone")) p.phone = b.phone;
    store::updateContact(conn, w.id, p, ctx.now);
  } else {
    const auto &a = w.organization, &b = l.organization;
    store::OrganizationFields o{a.legalName, a.tradeName, a.rfc, a.website};
    if (takesLoser("legalName")) o.legalName = b.legalName;
    if (takesLoser("tradeName")) o.tradeName = b.tradeName;
    if (takesLoser("rfc")) o.rfc = b.rfc;
    if (takesLoser("website")) o.website = b.website;
    store::updateOrganization(conn, w.id, o, ctx.now);
  }
  // The winner's fields are written first; the store then moves the loser into the winner and
  // returns the relations to note, each getting a line naming the loser.
  for (const auto& rel : store::merge(conn, subjectType, w.id, l.id, ctx.now))
    systemEntry(app, ctx, rel, "Se fusionó «" + l.displayName + "» en este registro.");
  http::audit(conn, ctx, subjectType == "contact" ? "crm.contact.merge" : "crm.organization.merge", std::nullopt, w.id);
  json winner;
  if (subjectType == "contact") {
    // Read again after the writes, so the reply carries the winner's new version and channels.
    const auto c = *store::findContact(conn, w.id);
    winner = wire::contact(c, store::channels(conn, c.id));
  } else {
    winner = wire::organization(*store::findOrganization(conn, w.id));
  }
  ctx.reply(200, {{"subjectType", subjectType}, {"winner", winner}, {"loserId", l.id}});
}

}  // namespace tesela::modules::crm::handlers
