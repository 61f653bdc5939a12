/*
 * Reads and writes document rows, their versions and search text in the database. Queries are
 * assembled with the local Query builder, which keeps SQL text and bound values in the same order.
 * Reads of documents for a person go through visible(), the shared base query that applies company
 * access and confidentiality, with the caller's Viewer from viewerFor. The version reads take only
 * a document id and apply no viewer filter. Writes bump the document's `version` and `updated_at`.
 * Changes that affect title, keywords, description or file names end by calling refreshSearch to
 * rebuild the folded search columns.
 */
#include "modules/documents/store.h"

#include <variant>

#include "db/columns.h"
#include "db/database.h"
#include "db/search.h"
#include "http/scope.h"
#include "modules/documents/module.h"

namespace tesela::modules::documents::store {
namespace {

using Value = std::variant<std::string, int64_t>;

// SQL with its bound values, in order; values are never part of the text.
struct Query {
  // Placeholders are numbered by position, so every piece of text must be added together with its
  // values in the same order they appear.
  std::string sql;
  std::vector<Value> args;
  template <typename... V>
  Query& add(const std::string& text, V&&... values) {
    sql += text;
    (args.emplace_back(std::forward<V>(values)), ...);
    return *this;
  }
  Query& in(const std::vector<std::string>& values) {
    // An empty list becomes "IN (NULL)", which no row satisfies, so an empty company list yields
    // no documents instead of invalid SQL.
    sql += "(" + (values.empty() ? std::string("NULL") : http::placeholders(values.size())) + ")";
    for (const auto& v : values) args.emplace_back(v);
    return *this;
  }
  db::Statement prepare(db::Connection& conn) const {
    auto st = conn.prepare(sql);
    int i = 0;
    // Binds from index 1 in the order the values were added. std::visit picks the string or int64
    // overload.
    for (const auto& a : args) std::visit([&](const auto& v) { st.bind(++i, v); }, a);
    return st;
  }
};

// A share counts only while not revoked and either without expiry or expiring after the bound
// time. Each use needs `now` bound at its placeholder.
const char* kActiveShare =
    "s.revoked_at IS NULL AND (s.expires_at IS NULL OR s.expires_at > ?)";

const db::Columns<Document>& documentColumns() {
  static const auto columns =
      db::Columns<Document>()
          .add("(SELECT s.access FROM document_shares s WHERE s.document_id = d.id AND s.user_id = ? AND " +
                   std::string(kActiveShare) + ")",
               &Document::myShare)
          .add("d.id", &Document::id)
          .add("d.company_id", &Document::companyId)
          .add("d.title", &Document::title)
          .add("d.category", &Document::category)
          .add("d.confidentiality", &Document::confidentiality)
          .add("d.owner_user_id", &Document::ownerUserId)
          .add("ou.display_name", &Document::ownerName)
          .add("d.description", &Document::description)
          .add("d.keywords", &Document::keywords)
          .add("d.brand_id", &Document::brandId)
          .add("b.name", &Document::brandName)
          .add("d.project_id", &Document::projectId)
          .add("CAST(NULL AS TEXT)", &Document::projectName)
          .add("d.company_contact_id", &Document::companyContactId)
          .add("COALESCE(o.trade_name, o.legal_name, ct.first_name || COALESCE(' ' || ct.last_name, ''))",
               &Document::companyContactName)
          .add("cv.original_filename", &Document::currentFilename)
          .add("d.is_template", &Document::isTemplate)
          .add("d.current_version_no", &Document::currentVersionNo)
          .add("d.created_at", &Document::createdAt)
          .add("d.updated_at", &Document::updatedAt)
          .add("d.version", &Document::version)
          .add("d.deleted_at", &Document::deletedAt)
          .add("d.purge_after", &Document::purgeAfter);
  // Built once. The column order here is the order read() expects from the SELECT list.
  return columns;
}

const char* kDocumentFrom =
    " FROM documents d JOIN users ou ON ou.id = d.owner_user_id LEFT JOIN brands b ON b.id = d.brand_id "
    "LEFT JOIN document_versions cv ON cv.document_id = d.id AND cv.version_no = d.current_version_no "
    "LEFT JOIN crm_company_contacts cc ON cc.id = d.company_contact_id "
    "LEFT JOIN crm_organizations o ON o.id = cc.organization_id LEFT JOIN crm_contacts ct ON ct.id = cc.contact_id ";

// The one confidentiality rule every read goes through: documents of companies the person reads,
// normal ones, their own, those shared with them, and restricted ones where they direct.
Query visible(const Viewer& v) {
  // Bound in order: user id and now for the myShare column, the readable companies, then owner,
  // share user and now, then the admin companies.
  Query q;
  q.add("SELECT " + documentColumns().list() + kDocumentFrom, v.userId, v.now);
  q.add("WHERE d.company_id IN ").in(v.readable);
  // Any level other than normal or restricted, such as director_private, passes only through
  // ownership or an active share. Every branch still requires the company to be one the person
  // reads.
  q.add(" AND (d.confidentiality = 'normal' OR d.owner_user_id = ?", v.userId);
  q.add(" OR EXISTS (SELECT 1 FROM document_shares s WHERE s.document_id = d.id AND s.user_id = ? AND " +
            std::string(kActiveShare) + ")",
        v.userId, v.now);
  q.add(" OR (d.confidentiality = 'restricted' AND d.company_id IN ").in(v.admin).add("))");
  return q;
}

const db::Columns<Version>& versionColumns() {
  static const auto columns = db::Columns<Version>()
                                  .add("v.id", &Version::id)
                                  .add("v.document_id", &Version::documentId)
                                  .add("v.original_filename", &Version::originalFilename)
                                  .add("v.mime_type", &Version::mimeType)
                                  .add("v.sha256", &Version::sha256)
                                  .add("v.storage_key", &Version::storageKey)
                                  .add("u.display_name", &Version::createdByName)
                                  .add("v.change_note", &Version::changeNote)
                                  .add("v.version_no", &Version::versionNo)
                                  .add("v.size_bytes", &Version::sizeBytes)
                                  .add("v.created_at", &Version::createdAt);
  return columns;
}
const char* kVersionFrom = " FROM document_versions v JOIN users u ON u.id = v.created_by ";

template <typename Row>
std::vector<Row> readAll(db::Statement& st, const db::Columns<Row>& columns) {
  std::vector<Row> out;
  while (st.step()) out.push_back(columns.read(st));
  return out;
}

// A LIKE pattern that finds `text` anywhere, with the pattern characters escaped.
std::string containing(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

}  // namespace

std::vector<Document> list(db::Connection& conn, const Viewer& v, const ListFilter& f) {
  Query q = visible(v);
  // Narrows the visible set to the requested companies. An empty request matches nothing.
  q.add(" AND d.company_id IN ").in(f.companies);
  if (f.view == "trash") q.add(" AND d.deleted_at IS NOT NULL");
  else q.add(" AND d.deleted_at IS NULL");
  if (f.view == "templates") q.add(" AND d.is_template = 1");
  if (f.view == "active") q.add(" AND d.is_template = 0");
  if (f.view == "shared_with_me")
    q.add(" AND EXISTS (SELECT 1 FROM document_shares s WHERE s.document_id = d.id AND s.user_id = ? AND " +
              std::string(kActiveShare) + ")",
          v.userId, v.now);
  if (f.category) q.add(" AND d.category = ?", *f.category);
  if (f.projectId) q.add(" AND d.project_id = ?", *f.projectId);
  if (f.companyContactId) q.add(" AND d.company_contact_id = ?", *f.companyContactId);
  std::string rank = "0";
  Query rankArgs;
  if (f.q) {
    // The query text is matched against the folded search_text, so `q` must already be folded.
    q.add(" AND d.search_text LIKE ? ESCAPE '\\'", containing(*f.q));
    // Title hits rank 2 and other hits rank 1. Without a query the rank is the constant 0.
    rank = "CASE WHEN d.title_folded LIKE ? ESCAPE '\\' THEN 2 ELSE 1 END";
  }
  // The rank expression can appear up to three times, and each occurrence has its own placeholder,
  // so each use must append its own copy of the pattern.
  auto addRank = [&] {
    q.add(rank);
    if (f.q) q.args.emplace_back(containing(*f.q));
  };
  if (f.after) {
    // Keyset paging: rows strictly after the last row returned, under the same ordering as ORDER
    // BY below.
    const auto& [r, updated, id] = *f.after;
    if (f.sort == "title_asc") {
      // The title is read back from the row with the last id, so only the id in `after` matters
      // for this sort.
      q.add(" AND (d.title > (SELECT t.title FROM documents t WHERE t.id = ?)", id);
      q.add(" OR (d.title = (SELECT t.title FROM documents t WHERE t.id = ?) AND d.id > ?))", id, id);
    } else if (f.sort == "relevance") {
      q.add(" AND (");
      addRank();
      q.add(" < ? OR (", r);
      addRank();
      // With after = (2, 1000, "x"), rows qualify with rank below 2, or rank 2 and updated before
      // 1000, or updated at 1000 and an id below "x".
      q.add(" = ? AND (d.updated_at < ? OR (d.updated_at = ? AND d.id < ?))))", r, updated, updated, id);
    } else {
      q.add(" AND (d.updated_at < ? OR (d.updated_at = ? AND d.id < ?))", updated, updated, id);
    }
  }
  if (f.sort == "title_asc") {
    q.add(" ORDER BY d.title, d.id");
  } else if (f.sort == "relevance") {
    q.add(" ORDER BY ");
    addRank();
    q.add(" DESC, d.updated_at DESC, d.id DESC");
  } else {
    q.add(" ORDER BY d.updated_at DESC, d.id DESC");
  }
  q.add(" LIMIT ?", static_cast<int64_t>(f.limit));
  auto st = q.prepare(conn);
  return readAll(st, documentColumns());
}

// Returns nothing both when the id does not exist and when the viewer may not see it. Trashed
// documents are still found.
std::optional<Document> find(db::Connection& conn, const Viewer& v, const std::string& id) {
  Query q = visible(v);
  q.add(" AND d.id = ?", id);
  auto st = q.prepare(conn);
  if (!st.step()) return std::nullopt;
  return documentColumns().read(st);
}

Viewer viewerFor(db::Connection& conn, const std::string& userId, int64_t now) {
  Viewer v{userId, {}, {}, now};
  auto st = conn.cached(
      "SELECT company_id, permission FROM membership_permissions WHERE user_id = ? AND permission IN (?, ?) "
      "ORDER BY company_id");
  st->bindAll(userId, std::string(kRead), std::string(kAdmin));
  while (st->step()) (st->text(1) == kRead ? v.readable : v.admin).push_back(st->text(0));
  return v;
}

std::map<std::string, std::string> fileNamesAmong(db::Connection& conn, const Viewer& v,
                                                  const std::vector<std::string>& ids) {
  std::map<std::string, std::string> out;
  // Returning early skips a query whose IN (NULL) would match nothing anyway.
  if (ids.empty()) return out;
  Query q = visible(v);
  q.add(" AND d.id IN ").in(ids);
  auto st = q.prepare(conn);
  while (st.step()) {
    auto d = documentColumns().read(st);
    // A visible document with no current version maps to an empty name.
    out.emplace(d.id, d.currentFilename.value_or(""));
  }
  return out;
}

std::vector<Version> versions(db::Connection& conn, const std::string& documentId) {
  auto st = conn.prepare("SELECT " + versionColumns().list() + kVersionFrom +
                         "WHERE v.document_id = ? ORDER BY v.version_no DESC");
  st.bind(1, documentId);
  return readAll(st, versionColumns());
}

std::optional<Version> version(db::Connection& conn, const std::string& documentId, const std::string& versionId) {
  // Matching on the document too means a version id that belongs to another document returns
  // nothing.
  auto st = conn.prepare("SELECT " + versionColumns().list() + kVersionFrom + "WHERE v.document_id = ? AND v.id = ?");
  st.bindAll(documentId, versionId);
  if (!st.step()) return std::nullopt;
  return versionColumns().read(st);
}

std::optional<Version> currentVersion(db::Connection& conn, const std::string& documentId) {
  // Nothing when the document has no version numbered current_version_no, as with a fresh document
  // at 0.
  auto st = conn.prepare("SELECT " + versionColumns().list() + kVersionFrom +
                         "JOIN documents d ON d.id = v.document_id AND d.current_version_no = v.version_no "
                         "WHERE v.document_id = ?");
  st.bind(1, documentId);
  if (!st.step()) return std::nullopt;
  return versionColumns().read(st);
}

void insertDocument(db::Connection& conn, const NewDocument& d, int64_t now) {
  // A new document starts at version number 0 with empty search columns. They are filled when
  // insertVersion later calls refreshSearch.
  conn.prepare(
          "INSERT INTO documents (id, company_id, title, description, keywords, category, confidentiality, is_template, "
          "brand_id, project_id, company_contact_id, owner_user_id, current_version_no, title_folded, search_text, "
          "created_at, updated_at, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '', '', ?, ?, 1)")
      .bindAll(d.id, d.companyId, d.title, d.description, d.keywords, d.category, d.confidentiality, d.isTemplate,
               d.brandId, d.projectId, d.companyContactId, d.ownerUserId, now, now)
      .run();
}

void insertVersion(db::Connection& conn, const std::string& documentId, const Version& v, const std::string& createdBy,
                   int64_t now) {
  // The next number is one past the current one: a document at 1 gets version 2. The document row
  // must exist for this read to return a number.
  auto next = conn.prepare("SELECT current_version_no + 1 FROM documents WHERE id = ?");
  next.bind(1, documentId);
  next.step();
  const int64_t no = next.int64(0);
  conn.prepare(
          "INSERT INTO document_versions (id, document_id, version_no, original_filename, mime_type, size_bytes, "
          "sha256, storage_key, change_note, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(v.id, documentId, no, v.originalFilename, v.mimeType, v.sizeBytes, v.sha256, v.storageKey, v.changeNote,
               createdBy, now)
      .run();
  // Makes the new version current and counts the change in the row version.
  conn.prepare("UPDATE documents SET current_version_no = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(no, now, documentId)
      .run();
  // The new file name becomes searchable.
  refreshSearch(conn, documentId);
}

void refreshSearch(db::Connection& conn, const std::string& documentId) {
  auto st = conn.prepare("SELECT d.title, COALESCE(d.keywords, ''), COALESCE(d.description, '') FROM documents d WHERE d.id = ?");
  st.bind(1, documentId);
  // An unknown id leaves everything unchanged.
  if (!st.step()) return;
  const std::string title = st.text(0);
  // Title, keywords and description, with missing ones as empty strings, then every version's file
  // name, all folded together. The title is also folded alone for the relevance rank.
  std::string text = title + " " + st.text(1) + " " + st.text(2);
  auto names = conn.prepare("SELECT original_filename FROM document_versions WHERE document_id = ?");
  names.bind(1, documentId);
  while (names.step()) text += " " + names.text(0);
  conn.prepare("UPDATE documents SET title_folded = ?, search_text = ? WHERE id = ?")
      .bindAll(db::search::fold(title), db::search::fold(text), documentId)
      .run();
}

void update(db::Connection& conn, const std::string& id, const Patch& p, int64_t now) {
  Query q;
  // updated_at and version change even when the patch sets no field.
  q.add("UPDATE documents SET updated_at = ?, version = version + 1", now);
  auto text = [&](const char* column, const std::optional<std::string>& v) {
    if (v) q.add(std::string(", ") + column + " = ?", *v);
  };
  // An absent outer optional leaves the column alone, and an empty inner one writes NULL:
  // description = optional(nullopt) gives "description = NULL".
  auto nullable = [&](const char* column, const std::optional<std::optional<std::string>>& v) {
    if (!v) return;
    if (*v) q.add(std::string(", ") + column + " = ?", **v);
    else q.add(std::string(", ") + column + " = NULL");
  };
  text("title", p.title);
  text("category", p.category);
  text("confidentiality", p.confidentiality);
  nullable("description", p.description);
  nullable("keywords", p.keywords);
  nullable("project_id", p.projectId);
  nullable("company_contact_id", p.companyContactId);
  q.add(" WHERE id = ?", id);
  q.prepare(conn).run();
  // Title, description and keywords feed the search columns.
  refreshSearch(conn, id);
}

void moveToTrash(db::Connection& conn, const std::string& id, int64_t now, int64_t purgeAfter) {
  // Both timestamps go in together, and expiredInTrash selects on purge_after alone.
  conn.prepare("UPDATE documents SET deleted_at = ?, purge_after = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(now, purgeAfter, now, id)
      .run();
}

void restore(db::Connection& conn, const std::string& id, int64_t now) {
  // Clearing purge_after takes the document out of expiredInTrash's reach.
  conn.prepare(
          "UPDATE documents SET deleted_at = NULL, purge_after = NULL, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(now, id)
      .run();
}

std::vector<std::string> remove(db::Connection& conn, const std::string& id) {
  std::vector<std::string> keys;
  // Storage keys are read before the version rows holding them are deleted.
  auto st = conn.prepare("SELECT storage_key FROM document_versions WHERE document_id = ?");
  st.bind(1, id);
  while (st.step()) keys.push_back(st.text(0));
  // Links point at version ids, so they go before the versions, and the document row goes last
  // after everything that refers to it.
  conn.prepare("DELETE FROM document_links WHERE version_id IN (SELECT id FROM document_versions WHERE document_id = ?)")
      .bind(1, id)
      .run();
  conn.prepare("DELETE FROM document_shares WHERE document_id = ?").bind(1, id).run();
  conn.prepare("DELETE FROM document_versions WHERE document_id = ?").bind(1, id).run();
  conn.prepare("DELETE FROM attachments WHERE document_id = ?").bind(1, id).run();
  conn.prepare("DELETE FROM documents WHERE id = ?").bind(1, id).run();
  return keys;
}

std::vector<std::string> expiredInTrash(db::Connection& conn, int64_t now, int limit) {
  // Only deadlines strictly before `now`, oldest first, at most `limit` per call.
  auto st = conn.prepare("SELECT id FROM documents WHERE purge_after IS NOT NULL AND purge_after < ? ORDER BY purge_after LIMIT ?");
  st.bindAll(now, static_cast<int64_t>(limit));
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

}  // namespace tesela::modules::documents::store
