#pragma once
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}

// Administration of the group: so far the accounts list other modules choose people from.
namespace tesela::modules::admin {

std::vector<http::Operation> operations(App& app);

}  // namespace tesela::modules::admin
