/*
 * Reads and checks the JSON bodies and query strings of client-record requests, and turns them
 * into store field sets and request structs. Field readers record problems on an http::Fields
 * collector instead of stopping at the first one. The per-request readers (readCheck,
 * readInteraction, readChannel, readMerge, readVersion, readSummary) build their own collector and
 * call f.done() after every field is read. readPerson, readOrganization and readRelation take the
 * caller's collector, so one request can combine their issues. checkOf converts field sets into
 * the normalized forms used to search for duplicates. readFilter gathers its own query-string
 * issues and reports them together through http::failValidation.
 */
#include "modules/crm/wire.h"

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "http/scope.h"
#include "modules/crm/texts.h"

namespace tesela::modules::crm::wire {
namespace {

using nlohmann::json;

// A body that is not an object counts as having no fields. On an edit, every "left out keeps the
// current value" rule then applies to it.
bool present(const json& body, const std::string& name) { return body.is_object() && body.contains(name); }

// Trimmed text, or null when absent, null or blank.
std::optional<std::string> optionalTrimmed(const json& body, http::Fields& f, const std::string& name, size_t max,
                                           const std::string& path) {
  // nlohmann's find returns end() on a non-object, so a non-object body reads as absent here
  // instead of throwing.
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    f.issue(path, "Debe ser texto.");
    return std::nullopt;
  }
  // Trimming comes before the blank test, so "   " is treated as no value at all rather than an
  // empty string.
  auto v = trim(it->get<std::string>());
  if (v.empty()) return std::nullopt;
  // The length is measured after trimming, so surrounding spaces do not count toward max.
  if (http::textLength(v) > max) {
    f.issue(path, "Debe tener como máximo " + std::to_string(max) + " caracteres.");
    return std::nullopt;
  }
  return v;
}

std::string requiredTrimmed(const json& body, http::Fields& f, const std::string& name, size_t max) {
  auto v = optionalTrimmed(body, f, name, max, name);
  if (!v) {
    // A non-string value has already been reported as "Debe ser texto.", so it gets no second
    // issue. Absent, null and string values that produced nothing are reported as missing.
    if (!present(body, name) || body[name].is_null() || body[name].is_string()) f.issue(name, "Este campo es obligatorio.");
    return {};
  }
  return *v;
}

// Left out on an edit keeps the current value.
std::optional<std::string> keepOr(const json& body, http::Fields& f, const std::string& name, size_t max,
                                  const std::optional<std::string>& current, bool editing) {
  // Only a key left out keeps the current value on an edit. Sending the key as null or blank goes
  // through optionalTrimmed and clears the field. For example, {"jobTitle": null} removes the job
  // title, while {} keeps it.
  if (editing && !present(body, name)) return current;
  return optionalTrimmed(body, f, name, max, name);
}

}  // namespace

store::PersonFields readPerson(const json& body, http::Fields& f, const store::Contact* current) {
  const bool editing = current != nullptr;
  store::PersonFields p;
  // firstName is required when creating. On an edit it may be left out, but sending it null or
  // blank still raises the required issue, because a person cannot lose their first name.
  p.firstName = editing && !present(body, "firstName") ? current->firstName : requiredTrimmed(body, f, "firstName", 120);
  p.lastName = keepOr(body, f, "lastName", 120, editing ? current->lastName : std::nullopt, editing);
  p.jobTitle = keepOr(body, f, "jobTitle", 120, editing ? current->jobTitle : std::nullopt, editing);
  p.email = keepOr(body, f, "email", 320, editing ? current->email : std::nullopt, editing);
  p.phone = keepOr(body, f, "phone", 40, editing ? current->phone : std::nullopt, editing);
  p.organizationId = keepOr(body, f, "organizationId", 64, editing ? current->organizationId : std::nullopt, editing);
  // The check looks only at the first '@': there must be one, it cannot be the first or last
  // character, and the value cannot contain a space. "ana@" and "@x.mx" fail; "a@b" passes.
  if (p.email && (p.email->find('@') == std::string::npos || p.email->find('@') == 0 ||
                  p.email->find('@') + 1 == p.email->size() || p.email->find(' ') != std::string::npos))
    f.issue("email", texts::kEmailInvalid);
  // The phone is stored as the trimmed text the user wrote. normalizePhone is used here only to
  // decide whether that text is acceptable.
  if (p.phone && !normalizePhone(*p.phone)) f.issue("phone", texts::kPhoneInvalid);
  return p;
}

store::OrganizationFields readOrganization(const json& body, http::Fields& f, const store::Organization* current) {
  const bool editing = current != nullptr;
  store::OrganizationFields o;
  o.legalName = editing && !present(body, "legalName") ? current->legalName : requiredTrimmed(body, f, "legalName", 200);
  o.tradeName = keepOr(body, f, "tradeName", 200, editing ? current->tradeName : std::nullopt, editing);
  o.rfc = keepOr(body, f, "rfc", 20, editing ? current->rfc : std::nullopt, editing);
  o.website = keepOr(body, f, "website", 300, editing ? current->website : std::nullopt, editing);
  // Unlike the phone, the RFC is kept in its normalized form, so later duplicate checks compare
  // like with like.
  if (o.rfc) o.rfc = normalizeRfc(*o.rfc);
  if (o.website && !isWebAddress(*o.website)) f.issue("website", texts::kWebsiteInvalid);
  return o;
}

// A null body pointer means no relation data was sent, and all fields stay unset. When the value
// is not an object, the issue path is the prefix minus its last character, so "relation." becomes
// "relation". An empty prefix falls back to "relation".
store::RelationFields readRelation(const json* body, http::Fields& f, const std::string& prefix) {
  store::RelationFields r;
  if (!body) return r;
  if (!body->is_object()) {
    f.issue(prefix.empty() ? "relation" : prefix.substr(0, prefix.size() - 1), "Debe ser un objeto.");
    return r;
  }
  // Absent or null gives no value. Any other value, including a string outside `allowed`, raises
  // "Valor no válido." under prefix + name.
  auto oneOf = [&](const std::string& name, const std::vector<std::string>& allowed) -> std::optional<std::string> {
    auto it = body->find(name);
    if (it == body->end() || it->is_null()) return std::nullopt;
    if (it->is_string())
      for (const auto& a : allowed)
        if (*it == a) return a;
    f.issue(prefix + name, "Valor no válido.");
    return std::nullopt;
  };
  r.relationshipType = oneOf("relationshipType", kRelationshipTypes);
  r.status = oneOf("status", kStatuses);
  // source and notes are only assigned when their key is present. A key sent as null or blank
  // assigns an empty value, and a missing key leaves the field default-constructed.
  if (present(*body, "source")) r.source = optionalTrimmed(*body, f, "source", 120, prefix + "source");
  if (present(*body, "notes")) r.notes = optionalTrimmed(*body, f, "notes", 10000, prefix + "notes");
  if (present(*body, "ownerUserId")) {
    const auto& v = (*body)["ownerUserId"];
    // A null owner is assigned explicitly as an empty value. A missing key leaves r.ownerUserId
    // untouched. An empty string, or an id longer than 64 bytes, is refused.
    if (v.is_null()) r.ownerUserId = std::optional<std::string>();
    else if (v.is_string() && !v.get<std::string>().empty() && v.get<std::string>().size() <= 64)
      r.ownerUserId = std::optional<std::string>(v.get<std::string>());
    else f.issue(prefix + "ownerUserId", "Identificador no válido.");
  }
  if (present(*body, "tags")) {
    const auto& v = (*body)["tags"];
    std::vector<std::string> tags;
    // The whole list is accepted or refused together. An array of 21 tags, or one element that is
    // not a string or is longer than 40, produces a single issue, and no tags are kept.
    bool ok = v.is_array() && v.size() <= 20;
    if (ok)
      for (const auto& t : v) {
        if (!t.is_string() || http::textLength(t.get<std::string>()) > 40) ok = false;
        else tags.push_back(t.get<std::string>());
      }
    if (!ok) f.issue(prefix + "tags", "Hasta 20 etiquetas de hasta 40 caracteres.");
    else r.tags = cleanTags(tags);
  }
  return r;
}

bool readConfirm(const json& body, http::Fields& f) {
  auto it = body.find("confirmNotDuplicate");
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_boolean()) f.issue("confirmNotDuplicate", "Debe ser verdadero o falso.");
  // Absent or null means false. A non-boolean value records an issue and also yields false, so a
  // malformed confirmation never bypasses the duplicate check.
  return it->is_boolean() && it->get<bool>();
}

Check checkOf(const store::PersonFields& p) {
  Check c{.subjectType = "contact"};
  if (p.email) c.email = normalizeEmail(*p.email);
  if (p.phone) c.phoneE164 = normalizePhone(*p.phone);
  // A first name alone would match half the directory.
  if (p.lastName && !p.firstName.empty()) c.name = foldName(personName(p.firstName, p.lastName));
  return c;
}

Check checkOf(const store::OrganizationFields& o) {
  Check c{.subjectType = "organization"};
  if (o.rfc) c.rfc = normalizeRfc(*o.rfc);
  // The legal and trade names each contribute when their trimmed length is at least 3. For
  // legalName "AB" and tradeName "Abarrotes Sol", only the trade name is folded and searched. The
  // length test uses the trimmed text, but the untrimmed name is what gets folded.
  for (const auto& n : {std::optional(o.legalName), o.tradeName})
    if (n && http::textLength(trim(*n)) >= 3) c.names.push_back(foldName(*n));
  return c;
}

// Unlike creation, every field here is optional, since a match search may run on a partly filled
// form. If subjectType is neither allowed value, c stays default-constructed, and the issue from
// f.oneOf is left for f.done().
Check readCheck(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  const auto type = f.oneOf("subjectType", {"contact", "organization"});
  Check c;
  if (type == "contact") {
    store::PersonFields p;
    // A missing first name becomes an empty string. checkOf then builds no name, even when a last
    // name is present.
    p.firstName = optionalTrimmed(body, f, "firstName", 120, "firstName").value_or("");
    p.lastName = optionalTrimmed(body, f, "lastName", 120, "lastName");
    p.email = optionalTrimmed(body, f, "email", 320, "email");
    p.phone = optionalTrimmed(body, f, "phone", 40, "phone");
    c = checkOf(p);
  } else if (type == "organization") {
    store::OrganizationFields o;
    o.legalName = optionalTrimmed(body, f, "legalName", 200, "legalName").value_or("");
    o.tradeName = optionalTrimmed(body, f, "tradeName", 200, "tradeName");
    o.rfc = optionalTrimmed(body, f, "rfc", 20, "rfc");
    c = checkOf(o);
  }
  f.done();
  return c;
}

NewInteraction readInteraction(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  NewInteraction n;
  n.kind = f.oneOf("kind", kPeopleKinds);
  n.summary = requiredTrimmed(body, f, "summary", 200);
  n.body = optionalTrimmed(body, f, "body", 20000, "body");
  auto at = body.find("occurredAt");
  // Absent or null leaves occurredAt unset. A non-string value, or a string that parseInstant
  // rejects, both lead to the same issue, because n.occurredAt stays empty in either case.
  if (at != body.end() && !at->is_null()) {
    if (at->is_string()) n.occurredAt = parseInstant(at->get<std::string>());
    if (!n.occurredAt) f.issue("occurredAt", "La fecha y hora no es válida.");
  }
  f.done();
  return n;
}

NewChannel readChannel(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  NewChannel c;
  c.type = f.oneOf("type", kChannelTypes);
  c.value = requiredTrimmed(body, f, "value", 320);
  c.label = optionalTrimmed(body, f, "label", 60, "label");
  // The type-specific checks are skipped when value is empty, since requiredTrimmed has already
  // reported it as missing. The email test here only requires an '@', which is looser than
  // readPerson's.
  if (!c.value.empty()) {
    if (c.type == "email" && c.value.find('@') == std::string::npos) f.issue("value", texts::kEmailInvalid);
    if ((c.type == "phone" || c.type == "whatsapp") && !normalizePhone(c.value)) f.issue("value", texts::kPhoneInvalid);
  }
  f.done();
  return c;
}

MergeRequest readMerge(const http::Context& ctx, const std::vector<std::string>& fieldNames) {
  const auto& body = ctx.body();
  http::Fields f(body);
  MergeRequest m;
  m.winnerId = f.text("winnerId", 64);
  m.loserId = f.text("loserId", 64);
  m.winnerVersion = f.integer("winnerVersion");
  m.loserVersion = f.integer("loserVersion");
  auto it = body.find("fields");
  if (it != body.end() && !it->is_null()) {
    if (!it->is_object()) f.issue("fields", "Debe ser un objeto.");
    else
      for (const auto& [name, side] : it->items()) {
        // Each entry is checked on its own. {"email": "winner", "foo": "loser"} keeps email and
        // reports "fields.foo". {"phone": "both"} reports "fields.phone".
        const bool known = std::find(fieldNames.begin(), fieldNames.end(), name) != fieldNames.end();
        if (!known || !side.is_string() || (side != "winner" && side != "loser"))
          f.issue("fields." + name, "Elige winner o loser en un campo que exista.");
        else m.fields[name] = side.get<std::string>();
      }
  }
  f.done();
  return m;
}

int64_t readVersion(const http::Context& ctx) {
  http::Fields f(ctx.body());
  const auto v = f.integer("version");
  f.done();
  return v;
}

// The summary is the return value, and the required version is written through the `version`
// out-parameter.
std::string readSummary(const http::Context& ctx, int64_t& version) {
  const auto& body = ctx.body();
  http::Fields f(body);
  auto s = requiredTrimmed(body, f, "summary", 200);
  version = f.integer("version");
  f.done();
  return s;
}

store::ListFilter readFilter(const http::Context& ctx) {
  store::ListFilter filter;
  filter.q = http::queryText(ctx, "q", 100);
  std::vector<http::Issue> issues;
  if (auto t = http::queryText(ctx, "relationshipType", 20)) {
    // Invalid query values are still copied into the filter, but any issue makes failValidation
    // run before the filter is returned. Every problem in the query is reported at once.
    if (std::find(kRelationshipTypes.begin(), kRelationshipTypes.end(), *t) == kRelationshipTypes.end())
      issues.push_back({"relationshipType", "Valor no válido."});
    filter.relationshipType = t;
  }
  if (auto s = http::queryText(ctx, "status", 20)) {
    if (std::find(kStatuses.begin(), kStatuses.end(), *s) == kStatuses.end()) issues.push_back({"status", "Valor no válido."});
    filter.status = s;
  }
  if (auto d = http::queryText(ctx, "deleted", 5)) {
    if (*d != "true" && *d != "false") issues.push_back({"deleted", "Debe ser true o false."});
    // Only the exact text "true" turns the deleted view on. A value such as "1" raises an issue.
    filter.deleted = *d == "true";
  }
  if (!issues.empty()) http::failValidation(issues);
  return filter;
}

std::optional<std::pair<std::string, std::string>> listPosition(const http::PageRequest& page) {
  // The cursor decodes as two strings, in the order http::nextCursor wrote them in listPage: id
  // first, then sort key.
  auto p = page.position<std::string, std::string>();
  if (!p) return std::nullopt;
  return std::pair{std::get<0>(*p), std::get<1>(*p)};
}

std::optional<std::pair<int64_t, std::string>> interactionPosition(const http::PageRequest& page) {
  // Interaction cursors hold a numeric first element instead of a string, and are otherwise read
  // the same way as list cursors.
  auto p = page.position<int64_t, std::string>();
  if (!p) return std::nullopt;
  return std::pair{std::get<0>(*p), std::get<1>(*p)};
}

}  // namespace tesela::modules::crm::wire
