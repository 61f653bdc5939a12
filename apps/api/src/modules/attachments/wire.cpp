#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "modules/attachments/module.h"
#include "modules/attachments/store.h"

namespace tesela::modules::attachments {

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
