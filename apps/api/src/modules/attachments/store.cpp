/*
 * Reads and writes rows of the attachments table. Two column maps drive the SELECTs: a short
 * Attachment shape, and a Linked shape that adds company and creator. Each map is built once and
 * gives both the column list and the reader, so the column order stays in step. Lookups go by id,
 * by one record, by several records, or by the triple of entity type, entity id and document id.
 */
#include "modules/attachments/store.h"

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::attachments::store {
namespace {

// A function-local static builds the map once on first use; list() names the columns in the same
// order read() takes them from the row.
const db::Columns<Attachment>& attachmentColumns() {
  static const auto columns = db::Columns<Attachment>()
                                  .add("id", &Attachment::id)
                                  .add("entity_type", &Attachment::entityType)
                                  .add("entity_id", &Attachment::entityId)
                                  .add("document_id", &Attachment::documentId)
                                  .add("title", &Attachment::title)
                                  .add("purpose", &Attachment::purpose)
                                  .add("created_at", &Attachment::createdAt);
  return columns;
}

const db::Columns<Linked>& linkedColumns() {
  static const auto columns = db::Columns<Linked>()
                                  .add("id", &Linked::id)
                                  .add("entity_type", &Linked::entityType)
                                  .add("entity_id", &Linked::entityId)
                                  .add("document_id", &Linked::documentId)
                                  .add("company_id", &Linked::companyId)
                                  .add("title", &Linked::title)
                                  .add("created_by", &Linked::createdBy)
                                  .add("created_at", &Linked::createdAt);
  return columns;
}

}  // namespace

std::vector<Linked> linkedTo(db::Connection& conn, const std::string& entityType,
                             const std::vector<std::string>& entityIds) {
  std::vector<Linked> out;
  // An empty id list returns without querying, because "IN ()" would not be valid SQL.
  if (entityIds.empty()) return out;
  auto st = conn.prepare("SELECT " + linkedColumns().list() + " FROM attachments WHERE entity_type = ? AND entity_id IN (" +
                         http::placeholders(entityIds.size()) + ") ORDER BY created_at, id");
  // The entity type takes placeholder 1 and the ids follow from 2; for example, three ids give
  // three placeholders and binds 1 through 4.
  int i = 0;
  st.bind(++i, entityType);
  for (const auto& id : entityIds) st.bind(++i, id);
  while (st.step()) out.push_back(linkedColumns().read(st));
  return out;
}

// Same row as find, read in the Linked shape that other modules use.
std::optional<Linked> findLinked(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare("SELECT " + linkedColumns().list() + " FROM attachments WHERE id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return linkedColumns().read(st);
}

std::optional<Attachment> find(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare("SELECT " + attachmentColumns().list() + " FROM attachments WHERE id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return attachmentColumns().read(st);
}

std::vector<Attachment> of(db::Connection& conn, const std::string& entityType, const std::string& entityId) {
  auto st = conn.prepare("SELECT " + attachmentColumns().list() +
                         " FROM attachments WHERE entity_type = ? AND entity_id = ? ORDER BY created_at, id");
  st.bindAll(entityType, entityId);
  std::vector<Attachment> out;
  while (st.step()) out.push_back(attachmentColumns().read(st));
  return out;
}

// Answers the id of the first row linking this document to this record, if there is one.
std::optional<std::string> linked(db::Connection& conn, const std::string& entityType, const std::string& entityId,
                                  const std::string& documentId) {
  auto st = conn.prepare("SELECT id FROM attachments WHERE entity_type = ? AND entity_id = ? AND document_id = ?");
  st.bindAll(entityType, entityId, documentId);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// Company and creator are not part of Attachment, so they are bound from separate arguments.
void insert(db::Connection& conn, const Attachment& a, const std::string& companyId, const std::string& userId) {
  conn.prepare(
          "INSERT INTO attachments (id, company_id, entity_type, entity_id, document_id, title, purpose, created_by, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(a.id, companyId, a.entityType, a.entityId, a.documentId, a.title, a.purpose, userId, a.createdAt)
      .run();
}

// Deleting an id that has no row changes nothing.
void remove(db::Connection& conn, const std::string& id) {
  conn.prepare("DELETE FROM attachments WHERE id = ?").bind(1, id).run();
}

}  // namespace tesela::modules::attachments::store
