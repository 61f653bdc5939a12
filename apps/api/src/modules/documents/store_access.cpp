/*
 * Runs the SQL reads and writes behind document sharing, uploads, download links and brands, each
 * function taking an open db::Connection and preparing one statement per step. Uploads and brands
 * are mapped through static column tables that give both the SELECT list and the row reader, while
 * shares and links read result columns by position. An upload is inserted as 'pending', moves to
 * 'complete', and is then marked 'registered'; the complete step only fires on a pending row.
 * Shares are replaced whole and revoked by stamping a time rather than by deleting the row.
 */
#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/documents/store.h"

// Shares, uploads, download links and brands.
namespace tesela::modules::documents::store {
namespace {

// Built once on first call. The same table yields the SELECT column list and the row reader, so
// their order always matches.
const db::Columns<Upload>& uploadColumns() {
  static const auto columns = db::Columns<Upload>()
                                  .add("id", &Upload::id)
                                  .add("company_id", &Upload::companyId)
                                  .add("user_id", &Upload::userId)
                                  .add("purpose", &Upload::purpose)
                                  .add("file_name", &Upload::fileName)
                                  .add("mime_type", &Upload::mimeType)
                                  .add("sha256", &Upload::sha256)
                                  .add("status", &Upload::status)
                                  .add("document_id", &Upload::documentId)
                                  .add("detected_type", &Upload::detectedType)
                                  .add("registered_document_id", &Upload::registeredDocumentId)
                                  .add("size_bytes", &Upload::sizeBytes)
                                  .add("created_at", &Upload::createdAt)
                                  .add("expires_at", &Upload::expiresAt);
  return columns;
}

// Same pattern as the upload table: one static instance serves both the SELECT list and the row
// read in brand() and brands().
const db::Columns<Brand>& brandColumns() {
  static const auto columns = db::Columns<Brand>()
                                  .add("id", &Brand::id)
                                  .add("company_id", &Brand::companyId)
                                  .add("name", &Brand::name)
                                  .add("default_legal_entity_id", &Brand::defaultLegalEntityId)
                                  .add("logo_document_id", &Brand::logoDocumentId)
                                  .add("version", &Brand::version);
  return columns;
}

}  // namespace

std::vector<Share> shares(db::Connection& conn, const std::string& documentId) {
  // The inner join drops shares whose user row is gone. Ordering by display name and then id keeps
  // people with the same name in a stable order.
  auto st = conn.prepare(
      "SELECT s.id, s.document_id, s.user_id, u.display_name, s.access, s.expires_at, s.revoked_at "
      "FROM document_shares s JOIN users u ON u.id = s.user_id WHERE s.document_id = ? ORDER BY u.display_name, s.id");
  st.bind(1, documentId);
  std::vector<Share> out;
  while (st.step()) {
    // Expiry and revocation are nullable columns, so they start empty and are set only when the
    // column holds a value.
    Share s{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), std::nullopt, std::nullopt};
    if (!st.isNull(5)) s.expiresAt = st.int64(5);
    if (!st.isNull(6)) s.revokedAt = st.int64(6);
    out.push_back(std::move(s));
  }
  return out;
}

void putShare(db::Connection& conn, const std::string& id, const std::string& documentId, const std::string& userId, const std::string& access,
              std::optional<int64_t> expiresAt, const std::string& by, int64_t now) {
  // Any earlier row for this document and user, revoked or not, is removed first. Sharing again
  // therefore replaces access and expiry and clears a past revocation.
  conn.prepare("DELETE FROM document_shares WHERE document_id = ? AND user_id = ?").bindAll(documentId, userId).run();
  conn.prepare(
          "INSERT INTO document_shares (id, document_id, user_id, access, expires_at, created_by, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(id, documentId, userId, access, expiresAt, by, now)
      .run();
}

bool revokeShare(db::Connection& conn, const std::string& documentId, const std::string& userId, int64_t now) {
  // Only rows not yet revoked are touched. A second revoke keeps the first time and returns false,
  // and an unknown pair also returns false.
  conn.prepare("UPDATE document_shares SET revoked_at = ? WHERE document_id = ? AND user_id = ? AND revoked_at IS NULL")
      .bindAll(now, documentId, userId)
      .run();
  return conn.changes() > 0;
}

std::vector<std::pair<std::string, std::string>> candidates(db::Connection& conn, const std::string& companyId,
                                                            const std::string& ownerUserId) {
  // Lists company users who hold documents:read, leaving out the owner, as pairs of id and display
  // name.
  auto st = conn.prepare(
      "SELECT u.id, u.display_name FROM users u JOIN membership_permissions mp ON mp.user_id = u.id "
      "WHERE mp.company_id = ? AND mp.permission = 'documents:read' AND u.id <> ? ORDER BY u.display_name, u.id");
  st.bindAll(companyId, ownerUserId);
  std::vector<std::pair<std::string, std::string>> out;
  while (st.step()) out.emplace_back(st.text(0), st.text(1));
  return out;
}

bool readsDocuments(db::Connection& conn, const std::string& userId, const std::string& companyId) {
  auto st = conn.prepare(
      "SELECT 1 FROM membership_permissions WHERE user_id = ? AND company_id = ? AND permission = 'documents:read'");
  st.bindAll(userId, companyId);
  // True as soon as one matching permission row exists.
  return st.step();
}

void insertUpload(db::Connection& conn, const Upload& u) {
  // Status is written as 'pending' whatever the struct holds. The detected type and the registered
  // document are left for later steps.
  conn.prepare(
          "INSERT INTO document_uploads (id, company_id, user_id, purpose, document_id, file_name, mime_type, size_bytes, "
          "sha256, status, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?)")
      .bindAll(u.id, u.companyId, u.userId, u.purpose, u.documentId, u.fileName, u.mimeType, u.sizeBytes, u.sha256,
               u.createdAt, u.expiresAt)
      .run();
}

std::optional<Upload> upload(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare("SELECT " + uploadColumns().list() + " FROM document_uploads WHERE id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return uploadColumns().read(st);
}

bool completeUpload(db::Connection& conn, const std::string& id, const std::string& detectedType) {
  // Only a pending upload moves. A repeated completion, an unknown id or an already registered
  // upload changes no row and returns false.
  conn.prepare("UPDATE document_uploads SET status = 'complete', detected_type = ? WHERE id = ? AND status = 'pending'")
      .bindAll(detectedType, id)
      .run();
  return conn.changes() > 0;
}

void markRegistered(db::Connection& conn, const std::string& id, const std::string& documentId) {
  // Sets the final status and records which document the upload became.
  conn.prepare("UPDATE document_uploads SET status = 'registered', registered_document_id = ? WHERE id = ?")
      .bindAll(documentId, id)
      .run();
}

void insertLink(db::Connection& conn, const std::string& tokenHash, const std::string& sessionId,
                const std::string& versionId, const std::string& disposition, int64_t expiresAt) {
  conn.prepare("INSERT INTO document_links (token_hash, session_id, version_id, disposition, expires_at) VALUES (?, ?, ?, ?, ?)")
      .bindAll(tokenHash, sessionId, versionId, disposition, expiresAt)
      .run();
}

std::optional<Link> link(db::Connection& conn, const std::string& tokenHash) {
  // The join adds the version's document id, so a link whose version row is gone reads as not
  // found. Expiry is returned to the caller, not checked here.
  auto st = conn.prepare(
      "SELECT l.session_id, l.version_id, v.document_id, l.disposition, l.expires_at FROM document_links l "
      "JOIN document_versions v ON v.id = l.version_id WHERE l.token_hash = ?");
  st.bind(1, tokenHash);
  if (!st.step()) return std::nullopt;
  return Link{st.text(0), st.text(1), st.text(2), st.text(3), st.int64(4)};
}

std::vector<Brand> brands(db::Connection& conn, const std::vector<std::string>& companies) {
  // Returns early on an empty list, since the IN list would otherwise hold no placeholders.
  if (companies.empty()) return {};
  auto st = conn.prepare("SELECT " + brandColumns().list() + " FROM brands WHERE company_id IN (" +
                         http::placeholders(companies.size()) + ") ORDER BY name, id");
  int i = 0;
  // Placeholders are numbered from 1, so the pre-increment binds the first company to position 1.
  for (const auto& c : companies) st.bind(++i, c);
  std::vector<Brand> out;
  while (st.step()) out.push_back(brandColumns().read(st));
  return out;
}

std::optional<Brand> brand(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare("SELECT " + brandColumns().list() + " FROM brands WHERE id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return brandColumns().read(st);
}

bool clientOf(db::Connection& conn, const std::string& companyContactId, const std::string& companyId) {
  // True only for a contact row of that company that is not soft-deleted.
  auto st = conn.prepare("SELECT 1 FROM crm_company_contacts WHERE id = ? AND company_id = ? AND deleted_at IS NULL");
  st.bindAll(companyContactId, companyId);
  return st.step();
}

std::optional<std::string> documentOfVersion(db::Connection& conn, const std::string& versionId) {
  // Gives nullopt when no version has this id.
  auto st = conn.prepare("SELECT document_id FROM document_versions WHERE id = ?");
  st.bind(1, versionId);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace tesela::modules::documents::store
