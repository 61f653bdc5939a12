/*
 * Turns account rows into the contract's JSON, one object per row. kind is always "human", status
 * comes from disabled, and createdAt is written as an ISO UTC time.
 */
#include "modules/admin/wire.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace tesela::modules::admin::wire {

nlohmann::json users(const std::vector<store::User>& rows) {
  auto out = nlohmann::json::array();
  for (const auto& u : rows)
    out.push_back({{"id", u.id},
                   {"displayName", u.displayName},
                   {"email", u.email},
                   {"kind", "human"},
                   {"status", u.disabled ? "disabled" : "active"},
                   {"mfaRequired", u.mfaRequired},
                   {"createdAt", isoUtc(u.createdAt)},
                   {"version", u.version}});
  return out;
}

}  // namespace tesela::modules::admin::wire
