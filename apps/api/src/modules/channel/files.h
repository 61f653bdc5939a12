#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/attachments/module.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Documents attached to messages and items. Each reader sees them by their own rights: files of a
// company they do not belong to are only counted, those they may not open carry no title.
namespace tesela::modules::channel::files {

inline constexpr const char* kMessage = "channel_message";
inline constexpr const char* kItem = "channel_item";

struct Shown {
  nlohmann::json list = nlohmann::json::array();
  int64_t hidden = 0;
};

// What `readerId` sees of the files of each record; records without files are absent.
// `removable` marks the visible files the reader may take off (items only).
std::map<std::string, Shown> forReader(db::Connection& conn, const char* entityType,
                                       const std::vector<std::string>& entityIds, const std::string& readerId,
                                       int64_t now, bool removable = false);
// The same from links read once, so that one event read by many members reads them once.
std::map<std::string, Shown> shownTo(db::Connection& conn, const std::vector<attachments::Linked>& links,
                                     const std::string& readerId, int64_t now, bool removable = false);

// The documents a writer attaches: each one readable by them, live, and of `companyId` when set.
// Refuses the whole list otherwise. Answers (id, company, title) per document, once each.
struct Chosen {
  std::string documentId, companyId, title;
};
std::vector<Chosen> check(App& app, const http::Context& ctx, const std::vector<std::string>& documentIds,
                          const std::optional<std::string>& companyId);

void attach(db::Connection& conn, const http::Context& ctx, const char* entityType, const std::string& entityId,
            const std::vector<Chosen>& chosen);

}  // namespace tesela::modules::channel::files
