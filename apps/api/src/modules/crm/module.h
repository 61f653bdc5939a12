#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Clients: people and organisations shared by the group, each company's relation with them, its
// private notes and history, duplicate checks and merging.
namespace tesela::modules::crm {

std::vector<http::Operation> operations(App& app);

// A name as compared and ordered: lower case, without accents, single spaces. Other modules' names
// are searched the same way as clients'.
std::string foldName(std::string_view name);

// About forty clients per demo company, some shared between companies, with history and two
// suspected duplicate pairs.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::crm
