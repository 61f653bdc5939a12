/*
 * HTTP handlers for documents. They list, show, create, add versions, edit, trash, restore, delete
 * and copy templates. Most handlers first call load, which reports a missing document and one the
 * caller cannot read the same way, as not found. They then check the caller's flags or permission,
 * the trash state, and the client's version number through http::checkVersion, in that order. The
 * write goes through store, is recorded with http::audit, and the reply is built by reading the
 * document again through detailOf, so it reflects the stored state. Creation and new versions
 * consume a finished upload found through registrable. Deletion removes files only after its
 * database work returns.
 */
#include "modules/documents/handlers.h"

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "core/text.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/documents/files.h"
#include "modules/documents/module.h"
#include "modules/documents/texts.h"
#include "modules/documents/wire.h"
#include "modules/work/module.h"

namespace tesela::modules::documents::handlers {

using http::Context;
using nlohmann::json;

namespace {

// Milliseconds in a day, used to turn trashRetentionDays into a purge instant.
constexpr int64_t kDayMs = 24 * 3600 * 1000;

bool inTrash(const store::Document& d) { return d.deletedAt.has_value(); }

void checkClient(App& app, const std::optional<std::string>& contact, const std::string& companyId) {
  // The client is checked only when one is given; no client is allowed.
  if (contact && !store::clientOf(app.db.connection(), *contact, companyId))
    http::failValidation({{"companyContactId", texts::kClientUnknown}});
}

// Filing under a project needs a live project of the library's company that the person may see.
void checkProject(App& app, const Context& ctx, const std::optional<std::string>& project, const std::string& companyId) {
  if (project) work::requireLinkableProject(app, ctx, companyId, *project);
}

// The upload a registration names: the caller's, in the company the request names.
store::Upload registrable(App& app, const Context& ctx, const std::string& uploadId, const std::string& companyId) {
  const auto u = store::upload(app.db.connection(), uploadId);
  // An upload belonging to another user or company is answered as not found, exactly like a
  // missing one.
  if (!u || u->userId != ctx.userId() || u->companyId != companyId) http::failNotFound();
  // A still-pending upload is refused with a message that depends on time. It is reported as
  // expired once expiresAt is at or before now, and as incomplete otherwise.
  if (u->status == "pending") http::fail(u->expiresAt <= ctx.now ? texts::kExpired : texts::kUploadIncomplete);
  return *u;
}

store::Version versionFrom(const store::Upload& u) {
  store::Version v;
  v.id = crypto::uuid();
  v.originalFilename = u.fileName;
  v.mimeType = u.detectedType.value_or("application/octet-stream");
  v.sizeBytes = u.sizeBytes;
  v.sha256 = u.sha256;
  // The stored file keeps the upload id as its key, so registering a version moves no file.
  v.storageKey = u.id;
  return v;
}

}  // namespace

store::Viewer viewerOf(const Context& ctx) {
  std::vector<std::string> all;
  for (const auto& m : ctx.principal->memberships) all.push_back(m.companyId);
  // The viewer carries the caller's membership companies, filtered twice: those where the caller
  // holds read, and those where they hold admin. Store queries use these to decide what is
  // visible.
  return {ctx.userId(), http::holding(ctx, all, kRead), http::holding(ctx, all, kAdmin), ctx.now};
}

store::Document load(App& app, const Context& ctx, const std::string& id) {
  // A malformed id is answered as not found without querying the database.
  if (!isUuid(id)) http::failNotFound();
  auto d = store::find(app.db.connection(), viewerOf(ctx), id);
  if (!d) http::failNotFound();
  // Lacking read permission is also refused as not found, so the document's existence does not
  // leak.
  http::requirePermission(ctx, d->companyId, kRead, http::Refusal::NotFound);
  return *d;
}

DocumentFlags flagsOf(const Context& ctx, const store::Document& d) {
  const auto& p = *ctx.principal;
  const Access a{.owner = d.ownerUserId == ctx.userId(),
                 .canRead = http::holds(p, d.companyId, kRead),
                 .canCreate = http::holds(p, d.companyId, kCreate),
                 .canUpdate = http::holds(p, d.companyId, kUpdate),
                 .canAdmin = http::holds(p, d.companyId, kAdmin),
                 .share = d.myShare};
  return flagsFor(a, d.isTemplate, inTrash(d));
}

json detailOf(App& app, const Context& ctx, const std::string& id) {
  const auto d = load(app, ctx, id);
  return wire::detail(d, store::versions(app.db.connection(), d.id), flagsOf(ctx, d));
}

void list(App& app, Context& ctx) {
  auto q = wire::readList(ctx);
  // The companies come from the request's scope and replace anything readList set.
  q.filter.companies = http::requireScope(ctx, kRead);
  const auto rows = store::list(app.db.connection(), viewerOf(ctx), q.filter);
  ctx.reply(200, wire::page(rows, q, app.settings.trashRetentionDays));
}

void get(App& app, Context& ctx) { ctx.reply(200, detailOf(app, ctx, ctx.params.at("id"))); }

void create(App& app, Context& ctx) {
  const std::string company = ctx.company();
  const auto in = wire::readCreate(ctx);
  // Templates need admin; ordinary documents need only create.
  http::requirePermission(ctx, company, in.isTemplate ? kAdmin : kCreate);
  if (in.confidentiality == "director_private" && !http::holds(*ctx.principal, company, kAdmin))
    http::failValidation({{"confidentiality", texts::kPrivateNeedsAdmin}});
  auto& conn = app.db.connection();
  if (in.brandId) {
    const auto b = store::brand(conn, *in.brandId);
    // A brand from another company is reported as unknown, the same as a missing one.
    if (!b || b->companyId != company) http::failValidation({{"brandId", texts::kBrandUnknown}});
  }
  checkClient(app, in.companyContactId, company);
  checkProject(app, ctx, in.projectId, company);
  const auto u = registrable(app, ctx, in.uploadId, company);
  if (u.purpose != "new_document") http::fail(texts::kUploadOtherPurpose);
  // Registering the same upload again answers the document it already made.
  if (u.status == "registered" && u.registeredDocumentId) {
    ctx.reply(200, detailOf(app, ctx, *u.registeredDocumentId));
    return;
  }
  const store::NewDocument d{.id = crypto::uuid(), .companyId = company, .title = in.title, .category = in.category,
                             .confidentiality = in.confidentiality, .ownerUserId = ctx.userId(),
                             .brandId = in.brandId, .projectId = in.projectId,
                             .companyContactId = in.companyContactId, .description = in.description,
                             .keywords = in.keywords, .isTemplate = in.isTemplate};
  // The document row comes first, so the version can reference it. The upload is marked registered
  // last, so a retry finds the finished document.
  store::insertDocument(conn, d, ctx.now);
  store::insertVersion(conn, d.id, versionFrom(u), ctx.userId(), ctx.now);
  store::markRegistered(conn, u.id, d.id);
  http::audit(conn, ctx, "documents.create", company, d.id);
  ctx.reply(201, detailOf(app, ctx, d.id));
}

void addVersion(App& app, Context& ctx) {
  const auto d = load(app, ctx, ctx.params.at("id"));
  const auto in = wire::readNewVersion(ctx);
  if (!flagsOf(ctx, d).canEdit) http::failForbidden();
  if (inTrash(d)) http::fail(texts::kInTrash);
  const auto u = registrable(app, ctx, in.uploadId, d.companyId);
  if (u.purpose != "new_version" || u.documentId != d.id) http::fail(texts::kUploadOtherPurpose);
  // The already-registered case is answered before the version check. A repeated request whose
  // first attempt succeeded gets 204 instead of a version conflict.
  if (u.status == "registered") {
    ctx.noContent();
    return;
  }
  http::checkVersion(in.version, d.version, [&] { return detailOf(app, ctx, d.id); });
  auto& conn = app.db.connection();
  auto v = versionFrom(u);
  v.changeNote = in.changeNote;
  store::insertVersion(conn, d.id, v, ctx.userId(), ctx.now);
  store::markRegistered(conn, u.id, d.id);
  http::audit(conn, ctx, "documents.version.create", d.companyId, d.id);
  ctx.noContent();
}

void patch(App& app, Context& ctx) {
  const auto d = load(app, ctx, ctx.params.at("id"));
  auto in = wire::readPatch(ctx);
  if (!flagsOf(ctx, d).canEdit) http::failForbidden();
  if (inTrash(d)) http::fail(texts::kInTrash);
  http::checkVersion(in.version, d.version, [&] { return detailOf(app, ctx, d.id); });
  auto& p = in.patch;
  if (d.isTemplate) {
    // A template stays a normal-confidentiality template outside any library.
    p.category.reset();
    p.confidentiality.reset();
    p.projectId.reset();
    p.companyContactId.reset();
  }
  // A document cannot be turned into a template by an edit.
  if (p.category == "template") http::failValidation({{"category", texts::kChoose}});
  const bool owner = d.ownerUserId == ctx.userId();
  // Only an owner who is also admin may choose director_private. Whether the document is already
  // director_private is passed along, so confidentialityAllowed can treat a change away from it
  // differently.
  if (p.confidentiality &&
      !confidentialityAllowed(*p.confidentiality, owner && http::holds(*ctx.principal, d.companyId, kAdmin),
                              d.confidentiality == "director_private"))
    http::failValidation({{"confidentiality", texts::kPrivateNeedsAdmin}});
  if (p.companyContactId) checkClient(app, *p.companyContactId, d.companyId);
  // The project is checked only when it changes, so keeping an existing project does not fail if
  // that project is no longer linkable.
  if (p.projectId && *p.projectId != d.projectId) checkProject(app, ctx, *p.projectId, d.companyId);
  auto& conn = app.db.connection();
  store::update(conn, d.id, p, ctx.now);
  http::audit(conn, ctx, "documents.update", d.companyId, d.id);
  ctx.reply(200, detailOf(app, ctx, d.id));
}

void trash(App& app, Context& ctx) {
  const auto d = load(app, ctx, ctx.params.at("id"));
  const auto version = wire::readVersion(ctx);
  if (!flagsOf(ctx, d).canEdit) http::failForbidden();
  if (inTrash(d)) http::fail(texts::kInTrash);
  http::checkVersion(version, d.version, [&] { return detailOf(app, ctx, d.id); });
  auto& conn = app.db.connection();
  // The purge time is now plus the retention period. For example, 30 days adds 30 × 86,400,000 ms.
  store::moveToTrash(conn, d.id, ctx.now, ctx.now + app.settings.trashRetentionDays * kDayMs);
  http::audit(conn, ctx, "documents.trash", d.companyId, d.id);
  ctx.reply(200, detailOf(app, ctx, d.id));
}

void restore(App& app, Context& ctx) {
  const auto d = load(app, ctx, ctx.params.at("id"));
  const auto version = wire::readVersion(ctx);
  // Restoring needs update permission in the company, not the per-document edit flag that trashing
  // uses.
  http::requirePermission(ctx, d.companyId, kUpdate);
  if (!inTrash(d)) http::fail(texts::kNotInTrash);
  http::checkVersion(version, d.version, [&] { return detailOf(app, ctx, d.id); });
  // Once the retention period has passed, the document cannot be restored, even though its row
  // still exists.
  if (d.purgeAfter && *d.purgeAfter <= ctx.now) http::fail(texts::kRetentionExpired);
  auto& conn = app.db.connection();
  store::restore(conn, d.id, ctx.now);
  http::audit(conn, ctx, "documents.restore", d.companyId, d.id);
  ctx.reply(200, detailOf(app, ctx, d.id));
}

void remove(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  // The files go only once the rows are gone for good.
  const auto keys = conn.retrying([&] {
    const auto d = load(app, ctx, ctx.params.at("id"));
    http::requirePermission(ctx, d.companyId, kAdmin);
    if (!inTrash(d)) http::fail(texts::kNotInTrash);
    // A restore that raced this deletion changed the version: the document is kept.
    if (ctx.query("version")) http::checkVersion(http::versionParam(ctx), d.version, [&] { return detailOf(app, ctx, d.id); });
    auto removed = store::remove(conn, d.id);
    http::audit(conn, ctx, "documents.delete", d.companyId, d.id);
    return removed;
  });
  // Removal errors are ignored by files::remove, so a missing file does not fail the request.
  for (const auto& key : keys) files::remove(app.settings, key);
  ctx.noContent();
}

void instantiate(App& app, Context& ctx) {
  const auto t = load(app, ctx, ctx.params.at("id"));
  const auto in = wire::readInstantiate(ctx);
  http::requirePermission(ctx, t.companyId, kCreate);
  if (!t.isTemplate) http::fail(texts::kNotTemplate);
  if (inTrash(t)) http::fail(texts::kInTrash);
  checkClient(app, in.companyContactId, t.companyId);
  checkProject(app, ctx, in.projectId, t.companyId);
  auto& conn = app.db.connection();
  const auto source = store::currentVersion(conn, t.id);
  if (!source) http::fail(texts::kFileMissing);
  store::Version v = *source;
  v.id = crypto::uuid();
  // The copy gets its own storage key, so deleting either document later does not remove the
  // other's file.
  v.storageKey = crypto::uuid();
  v.changeNote = "Copia de la plantilla «" + t.title + "»";
  // The new document is always "normal", takes its title, category, project and client from the
  // request, and inherits only the template's brand.
  const store::NewDocument d{.id = crypto::uuid(), .companyId = t.companyId, .title = in.title, .category = in.category,
                             .confidentiality = "normal", .ownerUserId = ctx.userId(), .brandId = t.brandId,
                             .projectId = in.projectId, .companyContactId = in.companyContactId};
  // The file is copied before any rows are written, so a failed copy leaves no document without a
  // file.
  files::copy(app.settings, source->storageKey, v.storageKey);
  store::insertDocument(conn, d, ctx.now);
  store::insertVersion(conn, d.id, v, ctx.userId(), ctx.now);
  http::audit(conn, ctx, "documents.instantiate", t.companyId, d.id);
  ctx.reply(201, detailOf(app, ctx, d.id));
}

void brands(App& app, Context& ctx) {
  // Brands are listed for the companies the request names.
  ctx.reply(200, wire::brands(store::brands(app.db.connection(), http::requestCompanies(ctx))));
}

}  // namespace tesela::modules::documents::handlers
