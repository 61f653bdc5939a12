#pragma once
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "modules/admin/store.h"

// The administration records as the contract's JSON.
namespace tesela::modules::admin::wire {

nlohmann::json users(const std::vector<store::User>& rows);

}  // namespace tesela::modules::admin::wire
