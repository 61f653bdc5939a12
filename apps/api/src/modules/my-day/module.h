#pragma once
#include <cstdint>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// The day assembled section by section, the people of each company, and priorities with their
// proposals, ordering and carry-over.
namespace tesela::modules::my_day {

std::vector<http::Operation> operations(App& app);

// Yesterday's and today's priorities of the demo people around the Mexico City day of `nowMs`.
void seed(db::Connection& conn, int64_t nowMs);
// Two weeks of daily closures of Tesela Producciones and Acme Eventos in every state, computed
// once the other modules' demo data is in.
void seedClosures(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::my_day
