#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "http/api.h"
#include "modules/quotes/store_builder.h"

// The quote builder's requests read and checked, and its records as the contract's JSON.
namespace tesela::modules::quotes::wire {

// The conditions sent, with `version` when the person saw a saved one.
store::Settings readSettings(const http::Context& ctx);
// A city's fields; on edits also `version` (returned) and `isActive`.
store::City readCity(const http::Context& ctx, int64_t* version);

nlohmann::json city(const store::City& c);
nlohmann::json config(const store::Settings& s, const std::vector<store::City>& cities);

}  // namespace tesela::modules::quotes::wire
