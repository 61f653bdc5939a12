/*
 * Declares the attachments table access used by this module: the row shape for a record's own
 * list, and lookups and writes by id, by record and by linked document.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/attachments/module.h"

namespace tesela::db {
class Connection;
}

namespace tesela::modules::attachments::store {

// A link row without its company or creator, as a record's document list shows it.
struct Attachment {
  std::string id, entityType, entityId, documentId, title, purpose;
  int64_t createdAt = 0;
};

std::vector<Linked> linkedTo(db::Connection& conn, const std::string& entityType,
                             const std::vector<std::string>& entityIds);
// findLinked answers the fuller Linked shape, while find answers Attachment.
std::optional<Linked> findLinked(db::Connection& conn, const std::string& id);
std::optional<Attachment> find(db::Connection& conn, const std::string& id);
std::vector<Attachment> of(db::Connection& conn, const std::string& entityType, const std::string& entityId);
std::optional<std::string> linked(db::Connection& conn, const std::string& entityType, const std::string& entityId,
                                  const std::string& documentId);
void insert(db::Connection& conn, const Attachment& a, const std::string& companyId, const std::string& userId);
void remove(db::Connection& conn, const std::string& id);

}  // namespace tesela::modules::attachments::store
