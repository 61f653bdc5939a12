/*
 * Declares what wire.cpp reads from notification requests, the shapes it reads them into, and the
 * builders of their JSON replies.
 */
#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/notifications/store.h"

// Requests of notifications read and checked, and the contract's JSON.
namespace tesela::modules::notifications::wire {

// Holds unread, all or archived once readList returns.
struct ListQuery {
  std::string status;
  std::optional<std::string> companyId;
  http::PageRequest page;
};
ListQuery readList(const http::Context& ctx);

// `ids`, or `all` with `before` (mark read only).
struct Selection {
  std::vector<std::string> ids;
  // Set only when the body asked for all, holding the parsed before instant in epoch ms.
  std::optional<int64_t> allBefore;
};
Selection readSelection(const http::Context& ctx, bool allowAll);

struct PreferencesInput {
  bool windowsEnabled = false;
  std::vector<std::string> mutedKinds;
  int64_t version = 0;
};
PreferencesInput readPreferences(const http::Context& ctx);
int readClaimLimit(const http::Context& ctx);

// `more` decides whether nextCursor is filled or null.
std::string page(const std::vector<store::Row>& rows, bool more);
nlohmann::json preferences(const store::Preferences& p);
nlohmann::json claimed(bool enabled, const std::vector<store::Row>& rows);

}  // namespace tesela::modules::notifications::wire
