/*
 * Turns HTTP requests of the documents module into checked request structs and turns store records
 * into response JSON. Each body reader builds an http::Fields over the body, records problems as
 * issues on it and calls done() once every field has been read. readList instead gathers issues
 * from the query string and hands them to failValidation. Small helpers settle optional text, UUID
 * checks and title limits. The output side shapes summaries, details, paged lists with a
 * three-part keyset cursor, shares, candidates and brands.
 */
#include "modules/documents/wire.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "db/search.h"
#include "http/scope.h"
#include "modules/crm/rules.h"
#include "modules/documents/texts.h"

namespace tesela::modules::documents::wire {

using nlohmann::json;

namespace {

// Allowed category values. 'template' is listed, but readCreate and readInstantiate refuse it when
// it is chosen directly; readCreate sets it only through isTemplate.
const std::vector<std::string> kCategories = {"contract", "quote_pdf", "receipt", "fiscal",
                                              "deliverable", "template", "other"};
// Confidentiality values accepted by readCreate and readPatch.
const std::vector<std::string> kLevels = {"normal", "restricted", "director_private"};

// An optional text field: absent → nothing; null or blank → null; otherwise the trimmed text.
std::optional<std::optional<std::string>> nullableText(http::Fields& f, const json& body, const char* name,
                                                       size_t max) {
  // The outer optional means the field was sent. readPatch keeps that difference, so a missing key
  // leaves the value alone while null clears it. A wrong type is reported and treated as absent.
  if (!body.contains(name)) return std::nullopt;
  const auto& v = body[name];
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) {
    f.issue(name, "Debe ser texto.");
    return std::nullopt;
  }
  const std::string text = trim(v.get<std::string>());
  // Too long is reported but the text is still returned. For example, 2001 characters of
  // description yields an issue plus the text.
  if (http::textLength(text) > max) f.issue(name, "Hasta " + std::to_string(max) + " caracteres.");
  // Blank after trimming, for example "   ", counts as clearing the field, just like null.
  if (text.empty()) return std::optional<std::string>();
  return std::optional<std::string>(text);
}

std::optional<std::string> optionalId(http::Fields& f, const json& body, const char* name) {
  // Absent and null both mean no id. Any non-string or non-UUID value is reported and dropped.
  if (!body.contains(name) || body[name].is_null()) return std::nullopt;
  if (!body[name].is_string() || !isUuid(body[name].get<std::string>())) {
    f.issue(name, texts::kUuidInvalid);
    return std::nullopt;
  }
  return body[name].get<std::string>();
}

std::string title(http::Fields& f, const json& body) {
  // The checks below run only for a string title and measure after trimming. A title of only
  // spaces becomes empty and is refused; one over 200 characters gets kTitleLong.
  std::string t = trim(f.text("title", 400, 1, texts::kTitleMissing));
  if (body.contains("title") && body["title"].is_string()) {
    if (t.empty()) f.issue("title", texts::kTitleMissing);
    else if (http::textLength(t) > 200) f.issue("title", texts::kTitleLong);
  }
  return t;
}

std::optional<std::string> queryId(const http::Context& ctx, const char* name, std::vector<http::Issue>& issues) {
  auto v = ctx.query(name);
  // An empty value is treated the same as no value.
  if (!v || v->empty()) return std::nullopt;
  // After a bad UUID the issue is collected and the value is still returned as given.
  if (!isUuid(*v)) issues.push_back({name, texts::kUuidInvalid});
  return v;
}

// Millisecond instants become ISO UTC text, and a missing time becomes JSON null.
json time(std::optional<int64_t> ms) { return ms ? json(isoUtc(*ms)) : json(nullptr); }

json orNull(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

ListQuery readList(const http::Context& ctx) {
  ListQuery out;
  std::vector<http::Issue> issues;
  auto& f = out.filter;
  // Returns the query value only when it equals one of the allowed values. A missing or empty
  // value gives the fallback silently; an unknown one gives the fallback plus an issue.
  auto pick = [&](const char* name, const std::vector<std::string>& allowed, std::string fallback) {
    auto v = ctx.query(name);
    if (!v || v->empty()) return fallback;
    for (const auto& a : allowed)
      if (*v == a) return *v;
    issues.push_back({name, texts::kChoose});
    return fallback;
  };
  f.view = pick("view", {"active", "templates", "trash", "shared_with_me"}, "active");
  f.sort = pick("sort", {"updated_desc", "title_asc", "relevance"}, "updated_desc");
  // An absent or empty category leaves the filter untouched, while an unknown one records an
  // issue.
  if (auto c = ctx.query("category"); c && !c->empty()) f.category = pick("category", kCategories, "");
  f.projectId = queryId(ctx, "projectId", issues);
  f.companyContactId = queryId(ctx, "companyContactId", issues);
  // Fewer than two characters do not search.
  if (auto q = http::queryText(ctx, "q", 120); q && http::textLength(*q) >= 2) f.q = db::search::fold(*q);
  if (!issues.empty()) http::failValidation(issues);
  // Paging is read only after the query issues have been passed on.
  out.page = http::readPage(ctx, 100, 50);
  // One row beyond the page is fetched so page() can tell whether a next page exists without
  // counting. For example, a page limit of 50 asks the store for 51.
  f.limit = out.page.limit + 1;
  // The cursor has three parts (rank, updated time and id), matching what page() writes with
  // nextCursor.
  f.after = out.page.position<int64_t, int64_t, std::string>();
  return out;
}

Intent readIntent(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  Intent in;
  in.purpose = f.oneOf("purpose", {"new_document", "new_version"});
  in.fileName = f.text("fileName", 255);
  // A missing or non-string mimeType falls back to application/octet-stream instead of raising an
  // issue.
  in.mimeType = body.contains("mimeType") && body["mimeType"].is_string() ? f.text("mimeType", 200)
                                                                          : "application/octet-stream";
  // Size must be a JSON integer of zero or more. Values such as 1.5, "10" or -1 raise kSizeInvalid
  // and leave sizeBytes at 0.
  if (!body.contains("sizeBytes") || !body["sizeBytes"].is_number_integer() || body["sizeBytes"].get<int64_t>() < 0)
    f.issue("sizeBytes", texts::kSizeInvalid);
  else in.sizeBytes = body["sizeBytes"].get<int64_t>();
  in.sha256 = f.text("sha256", 64);
  // Only lowercase hex passes: an uppercase digest of the right length, or a 63-character one, is
  // refused.
  if (in.sha256.size() != 64 || in.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
    f.issue("sha256", texts::kShaInvalid);
  in.documentId = optionalId(f, body, "documentId");
  // A new version must name the document it belongs to; for new_document the id stays optional.
  if (in.purpose == "new_version" && !in.documentId) f.issue("documentId", texts::kDocumentMissing);
  f.done();
  return in;
}

Create readCreate(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  Create c;
  c.uploadId = f.text("uploadId", 36);
  c.title = title(f, body);
  c.category = f.oneOf("category", kCategories);
  c.confidentiality = f.oneOf("confidentiality", kLevels);
  // isTemplate is optional and false by default; a non-boolean value such as "true" is refused.
  if (body.contains("isTemplate")) {
    if (!body["isTemplate"].is_boolean()) f.issue("isTemplate", texts::kYesNo);
    else c.isTemplate = body["isTemplate"].get<bool>();
  }
  c.brandId = optionalId(f, body, "brandId");
  c.projectId = optionalId(f, body, "projectId");
  c.companyContactId = optionalId(f, body, "companyContactId");
  if (auto d = nullableText(f, body, "description", 2000)) c.description = *d;
  if (auto k = nullableText(f, body, "keywords", 500)) c.keywords = *k;
  // A template must name a brand. Whatever was sent, it is forced to category 'template' and
  // normal confidentiality, with no project or client.
  if (c.isTemplate) {
    if (!c.brandId) f.issue("brandId", texts::kBrandMissing);
    c.category = "template";
    c.confidentiality = "normal";
    c.projectId.reset();
    c.companyContactId.reset();
  } else if (c.category == "template") {
    f.issue("category", texts::kChoose);
  }
  f.done();
  return c;
}

NewVersion readNewVersion(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  NewVersion v;
  v.version = f.integer("version");
  v.uploadId = f.text("uploadId", 36);
  if (auto n = nullableText(f, body, "changeNote", 500)) v.changeNote = *n;
  f.done();
  return v;
}

Patch readPatch(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  Patch p;
  p.version = f.integer("version");
  // Each field changes only when its key is present. Description and keywords rely on
  // nullableText's outer optional for the same rule.
  if (body.contains("title")) p.patch.title = title(f, body);
  if (body.contains("category")) p.patch.category = f.oneOf("category", kCategories);
  if (body.contains("confidentiality")) p.patch.confidentiality = f.oneOf("confidentiality", kLevels);
  p.patch.description = nullableText(f, body, "description", 2000);
  p.patch.keywords = nullableText(f, body, "keywords", 500);
  // The outer optional marks the key as present, so a null projectId yields a present but empty
  // value, unlike an absent key.
  if (body.contains("projectId")) p.patch.projectId = optionalId(f, body, "projectId");
  if (body.contains("companyContactId")) p.patch.companyContactId = optionalId(f, body, "companyContactId");
  f.done();
  return p;
}

int64_t readVersion(const http::Context& ctx) {
  http::Fields f(ctx.body());
  const auto v = f.integer("version");
  f.done();
  return v;
}

ShareIn readShare(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  ShareIn s;
  s.access = f.oneOf("access", {"read", "update"});
  if (body.contains("expiresAt") && !body["expiresAt"].is_null()) {
    // A non-string value skips parsing and is reported as an invalid date.
    const auto at = body["expiresAt"].is_string() ? crm::parseInstant(body["expiresAt"].get<std::string>()) : std::nullopt;
    if (!at) f.issue("expiresAt", texts::kDateInvalid);
    else if (*at <= ctx.now) f.issue("expiresAt", texts::kDatePast);
    else s.expiresAt = at;
  }
  f.done();
  return s;
}

Instantiate readInstantiate(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  Instantiate in;
  in.title = title(f, body);
  in.category = f.oneOf("category", kCategories);
  if (in.category == "template") f.issue("category", texts::kChoose);
  in.projectId = optionalId(f, body, "projectId");
  in.companyContactId = optionalId(f, body, "companyContactId");
  f.done();
  return in;
}

std::string readDisposition(const http::Context& ctx) {
  http::Fields f(ctx.body());
  // Without the key the file is served as an attachment. A present value must be either attachment
  // or inline.
  auto d = ctx.body().contains("disposition") ? f.oneOf("disposition", {"attachment", "inline"}) : "attachment";
  f.done();
  return d;
}

json summary(const store::Document& d) {
  json current = nullptr;
  // currentVersion is null when the record has no current filename.
  if (d.currentFilename) current = {{"versionNo", d.currentVersionNo}, {"originalFilename", *d.currentFilename}};
  return {{"id", d.id},
          {"companyId", d.companyId},
          {"title", d.title},
          {"category", d.category},
          {"confidentiality", d.confidentiality},
          {"brandName", orNull(d.brandName)},
          {"projectName", orNull(d.projectName)},
          {"companyContactName", orNull(d.companyContactName)},
          {"sharedWithMe", d.myShare.has_value()},
          {"currentVersion", current},
          {"updatedAt", isoUtc(d.updatedAt)},
          {"purgeAfter", time(d.purgeAfter)}};
}

// Extends summary() with the editable fields, owner, deletion time, the caller's permission flags
// and every version. The version whose number matches the document's current version is marked as
// current.
json detail(const store::Document& d, const std::vector<store::Version>& versions, const DocumentFlags& f) {
  json out = summary(d);
  out["version"] = d.version;
  out["description"] = orNull(d.description);
  out["keywords"] = orNull(d.keywords);
  out["projectId"] = orNull(d.projectId);
  out["companyContactId"] = orNull(d.companyContactId);
  out["brandId"] = orNull(d.brandId);
  out["isTemplate"] = d.isTemplate;
  out["ownerUserId"] = d.ownerUserId;
  out["ownerName"] = d.ownerName;
  out["createdAt"] = isoUtc(d.createdAt);
  out["deletedAt"] = time(d.deletedAt);
  out["canEdit"] = f.canEdit;
  out["canManageShares"] = f.canManageShares;
  json list = json::array();
  for (const auto& v : versions)
    list.push_back({{"id", v.id},
                    {"versionNo", v.versionNo},
                    {"isCurrent", v.versionNo == d.currentVersionNo},
                    {"originalFilename", v.originalFilename},
                    {"mimeType", v.mimeType},
                    {"sizeBytes", v.sizeBytes},
                    {"createdAt", isoUtc(v.createdAt)},
                    {"createdByName", v.createdByName},
                    {"changeNote", orNull(v.changeNote)}});
  out["versions"] = std::move(list);
  return out;
}

json page(const std::vector<store::Document>& rows, const ListQuery& q, int retentionDays) {
  // Rows may hold one extra row beyond the page limit (see readList); at most the limit is shown.
  const size_t shown = std::min(rows.size(), static_cast<size_t>(q.page.limit));
  json items = json::array();
  for (size_t i = 0; i < shown; ++i) items.push_back(summary(rows[i]));
  json next = nullptr;
  if (rows.size() > shown) {
    // The cursor comes from the last shown row, not the extra one. For example, with limit 50 and
    // 51 rows, it is built from rows[49].
    const auto& last = rows[shown - 1];
    // The rank is recomputed from the search text on the next page; only its value travels.
    int64_t rank = 0;
    // Rank is 2 when the folded title contains the query, 1 when it does not, and stays 0 when
    // there is no search.
    if (q.filter.q) rank = db::search::fold(last.title).find(*q.filter.q) != std::string::npos ? 2 : 1;
    next = http::nextCursor(rank, last.updatedAt, last.id);
  }
  return {{"items", std::move(items)}, {"nextCursor", next}, {"trashRetentionDays", retentionDays}};
}

json shares(const std::vector<store::Share>& rows, int64_t now) {
  json items = json::array();
  for (const auto& s : rows) {
    // Active means not revoked and either without expiry or expiring after now. A share expiring
    // exactly at now counts as inactive.
    const bool active = !s.revokedAt && (!s.expiresAt || *s.expiresAt > now);
    items.push_back({{"id", s.id},
                     {"userId", s.userId},
                     {"userName", s.userName},
                     {"access", s.access},
                     {"expiresAt", time(s.expiresAt)},
                     {"active", active}});
  }
  return {{"items", std::move(items)}};
}

json candidates(const std::vector<std::pair<std::string, std::string>>& rows) {
  json items = json::array();
  for (const auto& [id, name] : rows) items.push_back({{"id", id}, {"displayName", name}});
  return {{"items", std::move(items)}};
}

json brands(const std::vector<store::Brand>& rows) {
  json items = json::array();
  for (const auto& b : rows)
    items.push_back({{"id", b.id},
                     {"companyId", b.companyId},
                     {"name", b.name},
                     {"defaultLegalEntityId", orNull(b.defaultLegalEntityId)},
                     {"logoDocumentId", orNull(b.logoDocumentId)},
                     {"version", b.version}});
  return {{"items", std::move(items)}};
}

}  // namespace tesela::modules::documents::wire
