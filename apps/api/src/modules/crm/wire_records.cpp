/*
 * Builds the response JSON for client records: list pages, contacts, organizations, channels,
 * relations, interactions and the merge preview. Empty optional strings become JSON null through
 * nullable, and millisecond instants become UTC ISO text through isoUtc. Stored tag lists are held
 * as JSON text and parsed back into arrays. listPage expects one row more than the limit when a
 * further page exists, and uses that extra row only to decide whether to emit a cursor.
 */
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "modules/crm/wire.h"

// The contract's JSON of clients' records.
namespace tesela::modules::crm::wire {
namespace {

using nlohmann::json;

json nullable(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json nullableTime(const std::optional<int64_t>& v) { return v ? json(isoUtc(*v)) : json(nullptr); }

// For a contact, the secondary line is its organization's trade name if non-empty, otherwise the
// legal name, otherwise the job title. For an organization, it is the legal name when a non-empty
// trade name exists, otherwise the RFC.
std::string secondaryText(const store::Relation& r) {
  if (r.subjectType == "contact") {
    if (r.contactOrgTrade && !r.contactOrgTrade->empty()) return *r.contactOrgTrade;
    if (r.contactOrgLegal) return *r.contactOrgLegal;
    return r.jobTitle.value_or("");
  }
  // For example, tradeName "Sol" with legalName "Abarrotes Sol SA" shows the legal name beneath.
  // With no trade name, the RFC is shown, or an empty string if there is none.
  if (r.tradeName && !r.tradeName->empty()) return r.legalName.value_or("");
  return r.rfc.value_or("");
}

std::string displayName(const store::Relation& r) {
  if (r.subjectType == "contact") return personName(r.firstName.value_or(""), r.lastName);
  // A temporary Organization is built from the relation's columns, so list rows use the same
  // display-name rule as full organization records.
  return store::Organization{.legalName = r.legalName.value_or(""), .tradeName = r.tradeName}.displayName();
}

}  // namespace

json listPage(const std::vector<store::Relation>& rows, int limit) {
  json items = json::array();
  // For example, with limit 20 and 21 rows fetched, 20 items are shown. The 21st row only signals
  // that another page exists.
  const size_t shown = std::min(rows.size(), static_cast<size_t>(limit));
  for (size_t i = 0; i < shown; ++i) {
    const auto& r = rows[i];
    const auto secondary = secondaryText(r);
    items.push_back({{"id", r.id},
                     {"companyId", r.companyId},
                     {"subjectType", r.subjectType},
                     {"displayName", displayName(r)},
                     {"secondaryText", secondary.empty() ? json(nullptr) : json(secondary)},
                     {"tags", json::parse(r.tagsJson)},
                     {"relationshipType", r.relationshipType},
                     {"status", r.status},
                     {"deletedAt", nullableTime(r.deletedAt)},
                     {"email", nullable(r.email)},
                     {"phone", nullable(r.phoneE164)},
                     {"owner", r.ownerName ? json{{"displayName", *r.ownerName}} : json(nullptr)},
                     {"lastInteractionAt", nullableTime(r.lastInteractionAt)}});
  }
  json next = nullptr;
  // The cursor comes from the last row shown, not from the extra row. The next page then starts
  // right after item 20 in the example above.
  if (rows.size() > static_cast<size_t>(limit)) next = http::nextCursor(rows[shown - 1].id, rows[shown - 1].sortKey);
  return {{"items", items}, {"nextCursor", next}};
}

json channel(const store::Channel& c) {
  return {{"id", c.id}, {"type", c.type}, {"value", c.value}, {"valueNormalized", c.valueNormalized},
          {"label", nullable(c.label)}, {"version", c.version}};
}

json contact(const store::Contact& c, const std::vector<store::Channel>& channels) {
  json list = json::array();
  for (const auto& ch : channels) list.push_back(channel(ch));
  json org = nullptr;
  // The organization object appears only when the contact has an organizationId. Its name falls
  // back to "" when organizationName() gives nothing.
  if (c.organizationId) org = {{"id", *c.organizationId}, {"displayName", c.organizationName().value_or("")}};
  return {{"id", c.id},          {"displayName", c.displayName()}, {"firstName", c.firstName},
          {"lastName", nullable(c.lastName)}, {"organization", org},         {"jobTitle", nullable(c.jobTitle)},
          {"email", nullable(c.email)},       {"phone", nullable(c.phone)},  {"phoneE164", nullable(c.phoneE164)},
          {"channels", list},                 {"mergedIntoId", nullable(c.mergedIntoId)}, {"version", c.version}};
}

json organization(const store::Organization& o) {
  return {{"id", o.id},
          {"displayName", o.displayName()},
          {"legalName", o.legalName},
          {"tradeName", nullable(o.tradeName)},
          {"rfc", nullable(o.rfc)},
          {"website", nullable(o.website)},
          {"mergedIntoId", nullable(o.mergedIntoId)},
          {"version", o.version}};
}

json relation(const store::Relation& r, const json& contact, const json& organization) {
  return {{"id", r.id},
          {"companyId", r.companyId},
          {"subjectType", r.subjectType},
          {"displayName", displayName(r)},
          {"contact", contact},
          {"organization", organization},
          {"relationshipType", r.relationshipType},
          {"status", r.status},
          {"owner", r.ownerUserId ? json{{"userId", *r.ownerUserId}, {"displayName", r.ownerName.value_or("")}}
                                  : json(nullptr)},
          {"source", nullable(r.source)},
          {"tags", json::parse(r.tagsJson)},
          {"notes", nullable(r.notes)},
          {"createdAt", isoUtc(r.createdAt)},
          {"deletedAt", nullableTime(r.deletedAt)},
          {"mergedIntoId", nullable(r.mergedIntoId)},
          {"lastInteractionAt", nullableTime(r.lastInteractionAt)},
          {"version", r.version}};
}

json interaction(const store::Interaction& i, bool editable) {
  return {{"id", i.id},
          {"kind", i.kind},
          {"summary", i.summary},
          {"body", nullable(i.body)},
          {"occurredAt", isoUtc(i.occurredAt)},
          {"author", i.kind != "system" && i.authorName ? json{{"displayName", *i.authorName}} : json(nullptr)},
          {"editable", editable},
          {"version", i.version}};
}

json owners(const std::vector<store::Owner>& rows) {
  json out = json::array();
  for (const auto& o : rows) out.push_back({{"userId", o.userId}, {"displayName", o.displayName}});
  return {{"items", out}};
}

json organizationOptions(const std::vector<store::Organization>& rows) {
  json out = json::array();
  for (const auto& o : rows) out.push_back({{"id", o.id}, {"displayName", o.displayName()}});
  return {{"items", out}};
}

// Candidates from other companies expose only the masked email and phone. The strength and reason
// are both derived from the same match value.
json candidate(const store::Found& f, const std::optional<std::string>& linked) {
  return {{"id", f.id},
          {"subjectType", f.subjectType},
          {"displayName", f.displayName},
          {"maskedEmail", f.email ? json(maskEmail(*f.email)) : json(nullptr)},
          {"maskedPhone", f.phoneE164 ? json(maskPhone(*f.phoneE164)) : json(nullptr)},
          {"strength", isStrong(f.match) ? "strong" : "weak"},
          {"matchReason", reasonOf(f.match)},
          {"linkedCompanyContactId", nullable(linked)}};
}

json pairs(const std::vector<store::Pair>& rows) {
  json out = json::array();
  auto side = [](const store::Found& f) {
    return json{{"id", f.id}, {"displayName", f.displayName}, {"email", nullable(f.email)}, {"phone", nullable(f.phoneE164)}};
  };
  for (const auto& p : rows)
    out.push_back({{"subjectType", p.a.subjectType}, {"a", side(p.a)}, {"b", side(p.b)}, {"reason", reasonOf(p.a.match)}});
  return {{"items", out}};
}

json preview(const std::string& winnerName, int64_t winnerVersion, const std::string& loserName, int64_t loserVersion,
             const std::vector<FieldRow>& fields, const store::Impact& impact) {
  json rows = json::array();
  for (const auto& f : fields)
    rows.push_back({{"field", f.field}, {"label", f.label}, {"winnerValue", nullable(f.winnerValue)},
                    {"loserValue", nullable(f.loserValue)}, {"differs", f.winnerValue != f.loserValue}});
  return {{"winner", {{"displayName", winnerName}, {"version", winnerVersion}}},
          {"loser", {{"displayName", loserName}, {"version", loserVersion}}},
          {"fields", rows},
          {"impact",
           {{"relationsRelinked", impact.relationsRelinked},
            {"relationsCombined", impact.relationsCombined},
            {"interactionsMoved", impact.interactionsMoved},
            {"contactsRepointed", impact.contactsRepointed}}}};
}

}  // namespace tesela::modules::crm::wire
