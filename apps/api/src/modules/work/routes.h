#pragma once
#include <vector>

#include "http/api.h"

namespace tesela::db {
class Connection;
}

namespace tesela {
struct App;
}

namespace tesela::modules::work {

// Tasks: list, board, detail, creation, edits, state commands, board moves, trash, comments,
// activity and linked documents.
std::vector<http::Operation> operations(App& app);

// A task's board rank for a new card: first in the company's board order.
int64_t firstRank(db::Connection& conn, const std::string& companyId);

}  // namespace tesela::modules::work
