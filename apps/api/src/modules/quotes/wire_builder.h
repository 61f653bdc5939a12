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

// A rule's fields; the fields of the other kinds are kept null whatever was sent.
store::Rule readRule(const http::Context& ctx, int64_t* version);

// An event type's fields and concepts (each once, quantity above 0); on edits also `version` and `isActive`.
store::Package readPackage(const http::Context& ctx, int64_t* version);

nlohmann::json city(const store::City& c);
nlohmann::json package(const store::Package& p);
nlohmann::json rule(const store::Rule& r);
nlohmann::json config(const store::Settings& s, const std::vector<store::City>& cities,
                      const std::vector<store::Rule>& rules, const std::vector<store::Package>& packages);

}  // namespace tesela::modules::quotes::wire
