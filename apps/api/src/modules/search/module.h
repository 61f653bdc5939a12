#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Global search: one index over the records of every module, kept by the modules in the same
// transaction as their writes, searched with the person's permissions.
namespace tesela::modules::search {

// What a module indexes of one record.
struct Entry {
  std::string module;      // a key of the catalogue (rules of the module): "tasks", "projects"
  std::string entityType;  // "task"
  std::string entityId, companyId, title;
  std::optional<std::string> subtitle;
  std::string body;        // further searchable text; the snippet is cut from it or from the title
  std::string linkPath;    // relative to the scope: "/tareas/<id>"
  std::optional<std::string> restrictedProjectId;  // seen only by its owner, members and the direction
  bool hidden = false;                              // in the trash: kept, never found
};

// The one way a record enters or changes in the index, inside the writer's transaction.
void index(db::Connection& conn, const Entry& entry, int64_t nowMs);

// Every entry of a module, from its own tables, for a rebuild.
using Source = std::function<void(db::Connection& conn, const std::function<void(const Entry&)>& emit)>;

// The search operation, with the modules that index: their sources rebuild the index.
std::vector<http::Operation> operations(App& app, std::vector<Source> sources);
// Fills the index from every source when it is empty and the sources are not; answers how many
// entries were written (0 when nothing was missing).
int64_t rebuildIfMissing(db::Connection& conn, int64_t nowMs);
// Empties and refills the index from every source.
int64_t rebuild(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::search
