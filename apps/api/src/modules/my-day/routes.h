#pragma once
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}

namespace tesela::modules::my_day {

// The day assembled section by section, the people of each company, and priorities with their
// proposals, ordering and carry-over.
std::vector<http::Operation> operations(App& app);

}  // namespace tesela::modules::my_day
