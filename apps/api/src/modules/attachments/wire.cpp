/*
 * Implements the module's public functions over the store. Linking reuses an existing link for the
 * same document and record before creating one. Listing renders a record's links as JSON.
 */
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/crypto.h"
#include "modules/attachments/module.h"
#include "modules/attachments/store.h"

namespace tesela::modules::attachments {

std::string link(db::Connection& conn, const std::string& companyId, const std::string& entityType,
                 const std::string& entityId, const std::string& documentId, const std::string& title,
                 const std::string& purpose, const std::string& userId, int64_t nowMs) {
  // Linking the same document to the same record again answers the existing id, and does not
  // update its title or purpose.
  if (auto existing = store::linked(conn, entityType, entityId, documentId)) return *existing;
  // The new id is a fresh UUID and the creation time is the caller's nowMs.
  const store::Attachment a{crypto::uuid(), entityType, entityId, documentId, title, purpose, nowMs};
  store::insert(conn, a, companyId, userId);
  return a.id;
}

std::vector<Linked> linkedTo(db::Connection& conn, const std::string& entityType,
                             const std::vector<std::string>& entityIds) {
  return store::linkedTo(conn, entityType, entityIds);
}

std::optional<Linked> find(db::Connection& conn, const std::string& id) { return store::findLinked(conn, id); }

void remove(db::Connection& conn, const std::string& id) { store::remove(conn, id); }

// canUnlink repeats the caller's editable flag on every item.
nlohmann::json list(db::Connection& conn, const std::string& entityType, const std::string& entityId, bool editable) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& a : store::of(conn, entityType, entityId))
    items.push_back({{"id", a.id},
                     {"documentId", a.documentId},
                     {"title", a.title},
                     {"purpose", a.purpose},
                     {"createdAt", isoUtc(a.createdAt)},
                     {"canUnlink", editable}});
  return {{"items", std::move(items)}};
}

}  // namespace tesela::modules::attachments
