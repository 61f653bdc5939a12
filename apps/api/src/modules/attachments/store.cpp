#include "modules/attachments/store.h"

#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::attachments::store {
namespace {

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

}  // namespace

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

void remove(db::Connection& conn, const std::string& id) {
  conn.prepare("DELETE FROM attachments WHERE id = ?").bind(1, id).run();
}

}  // namespace tesela::modules::attachments::store
