/*
 * Handles the file side of documents: upload intents, the two ways to send an intent's bytes, and
 * short-lived download links. An intent is created first and stores the declared size, SHA-256,
 * name and expiry. Either uploadDirect (session, same user) or uploadSigned (signature in the
 * query, no session) then passes the stored body to receive, which checks it against that row and
 * keeps it under the upload's id. downloadLink stores only a hash of a random token bound to the
 * session, and download looks up that hash and checks again that the document is readable before
 * sending bytes.
 */
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/documents/files.h"
#include "modules/documents/handlers.h"
#include "modules/documents/module.h"
#include "modules/documents/texts.h"
#include "modules/documents/wire.h"

namespace tesela::modules::documents::handlers {

using http::Context;
using nlohmann::json;

namespace {

// An intent and its signed address last 15 minutes and a download link 5 minutes, both compared
// with ctx.now in milliseconds.
constexpr int64_t kIntentMs = 15 * 60 * 1000;
constexpr int64_t kLinkMs = 5 * 60 * 1000;
// Only this many leading bytes of a received body are read for the type check.
constexpr size_t kHeadBytes = 8192;

// Tokens are stored and looked up only as this hex SHA-256, so a stored row alone cannot be used
// as a link.
std::string tokenHash(const std::string& token) { return crypto::hex(crypto::sha256(token)); }

// The received body checked against its intent, then kept under the upload's id.
void receive(App& app, Context& ctx, const store::Upload& u) {
  // The cheap checks come first (row state, expiry, size), then the head bytes, and the full hash
  // comes last.
  if (u.status != "pending") http::fail(texts::kUploadReceived);
  if (u.expiresAt <= ctx.now) http::fail(texts::kExpired);
  const auto size = static_cast<int64_t>(ctx.uploadedSize());
  // A body larger than declared and one smaller get different errors: declared 1000 and received
  // 1200 fails here, while received 800 fails on the next line.
  if (size > u.sizeBytes) http::fail(texts::kPastDeclared);
  if (size != u.sizeBytes) http::fail(texts::kMismatch);
  const std::string ext = extensionOf(u.fileName);
  // The extension of the name given at intent time decides which signature the first bytes must
  // carry.
  if (!leadingBytesMatch(ext, files::headOf(ctx.uploadedFile(), kHeadBytes))) http::fail(texts::kTypeNotAllowed);
  // The transport hashed the bytes as they arrived; a body from elsewhere is hashed here.
  const std::string received = ctx.uploadedSha256().empty() ? files::sha256Of(ctx.uploadedFile()) : ctx.uploadedSha256();
  if (received != u.sha256) http::fail(texts::kMismatch);
  auto& conn = app.db.connection();
  // A completed upload is never overwritten: only the first to finish keeps its file.
  if (!store::completeUpload(conn, u.id, mimeFor(ext))) http::fail(texts::kUploadReceived);
  // The file is kept only after completeUpload succeeded, so a request that lost the race never
  // writes it.
  files::keep(app.settings, ctx.uploadedFile(), u.id);
  ctx.noContent();
}

// Builds the scheme and host of the signed URL from the Host header, always with http, and uses
// localhost when the header is empty.
std::string origin(const Context& ctx) {
  const std::string host = ctx.header("Host");
  return "http://" + (host.empty() ? std::string("localhost") : host);
}

}  // namespace

// A new version needs a document of the request's company that the person can edit and that is not
// in the trash; load already answers 404 for one they cannot see. Any other purpose needs only the
// create permission.
void createIntent(App& app, Context& ctx) {
  if (!ctx.companyId) http::fail(texts::kCompanyRequired);
  const std::string company = *ctx.companyId;
  const auto in = wire::readIntent(ctx);
  if (in.purpose == "new_version") {
    const auto d = load(app, ctx, *in.documentId);
    if (d.companyId != company) http::failNotFound();
    if (!flagsOf(ctx, d).canEdit) http::failForbidden();
    if (d.deletedAt) http::fail(texts::kInTrash);
  } else {
    http::requirePermission(ctx, company, kCreate);
  }
  // These checks use the declared values; receive checks the real bytes again.
  if (in.sizeBytes > app.settings.uploadMaxBytes) http::fail(texts::kTooLarge);
  if (!extensionAllowed(extensionOf(in.fileName))) http::fail(texts::kTypeNotAllowed);
  const store::Upload u{.id = crypto::uuid(), .companyId = company, .userId = ctx.userId(), .purpose = in.purpose,
                        .fileName = in.fileName, .mimeType = in.mimeType, .sha256 = in.sha256,
                        .documentId = in.documentId, .sizeBytes = in.sizeBytes, .createdAt = ctx.now,
                        .expiresAt = ctx.now + kIntentMs};
  store::insertUpload(app.db.connection(), u);
  // The signature binds id, size, hash and expiry, and uploadSigned verifies it again from the
  // query.
  const std::string sig = files::signature(app.settings, u.id, u.sizeBytes, u.sha256, u.expiresAt);
  const std::string url = origin(ctx) + "/api/v1/files/signed/" + u.id + "?size=" + std::to_string(u.sizeBytes) +
                          "&sha256=" + u.sha256 + "&expires=" + std::to_string(u.expiresAt) + "&signature=" + sig;
  // The headers listed must be sent with the upload, because uploadSigned refuses any other
  // Content-Type.
  ctx.reply(201, {{"uploadId", u.id},
                  {"driver", "s3"},
                  {"url", url},
                  {"headers", {{"Content-Type", "application/octet-stream"}}},
                  {"expiresAt", isoUtc(u.expiresAt)}});
}

void uploadDirect(App& app, Context& ctx) {
  const auto u = store::upload(app.db.connection(), ctx.params.at("uploadId"));
  // An upload that belongs to another user answers 404, the same as a missing one.
  if (!u || u->userId != ctx.userId()) http::failNotFound();
  receive(app, ctx, *u);
}

void uploadSigned(App& app, Context& ctx) {
  const std::string id = ctx.params.at("uploadId");
  auto number = [&](const char* name) -> int64_t {
    const auto v = ctx.query(name);
    // A missing, empty or non-digit value, or one longer than 18 digits, gives -1. Eighteen digits
    // always fit in int64_t, so stoll cannot overflow.
    if (!v || v->empty() || v->size() > 18 || v->find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(*v);
  };
  const int64_t size = number("size"), expires = number("expires");
  const std::string sha = ctx.query("sha256").value_or("");
  // The signature is checked before the database is read.
  if (size < 0 || expires < 0 || !files::signatureValid(app.settings, id, size, sha, expires, ctx.query("signature").value_or("")))
    http::fail(texts::kSignatureInvalid);
  if (expires <= ctx.now) http::fail(texts::kExpired);
  if (ctx.header("Content-Type") != "application/octet-stream") http::fail(texts::kSignatureInvalid);
  const auto u = store::upload(app.db.connection(), id);
  // The signed values must also agree with the stored intent, since the signature only proves the
  // server issued them.
  if (!u || u->sizeBytes != size || u->sha256 != sha) http::fail(texts::kSignatureInvalid);
  receive(app, ctx, *u);
}

void downloadLink(App& app, Context& ctx) {
  const auto d = load(app, ctx, ctx.params.at("id"));
  std::string disposition = wire::readDisposition(ctx);
  if (d.deletedAt) http::fail(texts::kInTrash);
  auto& conn = app.db.connection();
  // The version is looked up within this document, so a version id from another document is not
  // found.
  const auto v = store::version(conn, d.id, ctx.params.at("versionId"));
  if (!v) http::failNotFound();
  // Types outside viewable are only ever given as attachments, whatever was asked.
  if (!viewable(v->mimeType)) disposition = "attachment";
  // The token is 32 random bytes in base64url; the plain token appears only in this reply.
  const std::string token = crypto::base64url(crypto::randomBytes(32));
  store::insertLink(conn, tokenHash(token), ctx.session().id, v->id, disposition, ctx.now + kLinkMs);
  ctx.reply(200, {{"token", token}, {"expiresAt", isoUtc(ctx.now + kLinkMs)}, {"disposition", disposition}});
}

void download(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto l = store::link(conn, tokenHash(ctx.params.at("token")));
  // A link works only for the session that asked for it.
  if (!l || l->sessionId != ctx.session().id) http::failNotFound();
  if (l->expiresAt <= ctx.now) http::fail(texts::kLinkExpired);
  // Access is checked again with the current viewer, so a document hidden or trashed after the
  // link was made is not served.
  const auto d = store::find(conn, viewerOf(ctx), l->documentId);
  if (!d || d->deletedAt) http::failNotFound();
  const auto v = store::version(conn, d->id, l->versionId);
  auto bytes = v ? files::read(app.settings, v->storageKey) : std::nullopt;
  if (!bytes) http::fail(texts::kFileMissing);
  // Inline needs both the stored request and a viewable type at download time.
  const std::string disposition = l->disposition == "inline" && viewable(v->mimeType) ? "inline" : "attachment";
  ctx.replyBytes(v->mimeType, contentDisposition(disposition, v->originalFilename), std::move(*bytes));
}

}  // namespace tesela::modules::documents::handlers
