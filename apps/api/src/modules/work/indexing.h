#pragma once
#include <cstdint>
#include <string>

#include "modules/search/module.h"

namespace tesela::db {
class Connection;
}

// What tasks and projects give the global search, written by their stores in the same transaction.
namespace tesela::modules::work::indexing {

// The task and its subtasks as they stand now.
void task(db::Connection& conn, const std::string& taskId, int64_t now);
void project(db::Connection& conn, const std::string& projectId, int64_t now);
// Every task and project, for a rebuild.
void all(db::Connection& conn, const std::function<void(const search::Entry&)>& emit);

}  // namespace tesela::modules::work::indexing
