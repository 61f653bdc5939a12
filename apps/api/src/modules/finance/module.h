#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Finance: what each company has to collect and to pay, the payments against it and the
// director's authorisation of payables. Balances are the server's, in exact cents.
namespace tesela::modules::finance {

std::vector<http::Operation> operations(App& app);

inline constexpr const char* kRead = "finance:read";
inline constexpr const char* kCreate = "finance:create";
inline constexpr const char* kUpdate = "finance:update";
inline constexpr const char* kApprove = "finance:approve";
inline constexpr const char* kExport = "finance:export";

// ---- My Day
struct DayObligation {
  std::string id, companyId, kind, folio, conceptText, counterpart, balance, currency, dueOn, status;
  std::optional<std::string> paymentStage;
  bool overdue = false;
};
// Open obligations of `companies` due on or before `until` (overdue included), soonest first.
std::vector<DayObligation> dueSoon(db::Connection& conn, const std::vector<std::string>& companies,
                                   const std::string& today, const std::string& until, int limit);
// Their count and open balance per company, kind and currency over all of them, not only the first
// `limit`.
struct DayTotal {
  std::string companyId, kind, currency, amount;
  int64_t count = 0;
};
std::vector<DayTotal> dueSoonTotals(db::Connection& conn, const std::vector<std::string>& companies,
                                    const std::string& until);

// ---- Daily closure: non-voided payments of one company awaiting authorisation, oldest first.
struct PendingPayment {
  std::string id, obligationId, kind, folio, conceptText, amount, currency, paidOn;
};
std::vector<PendingPayment> pendingOf(db::Connection& conn, const std::string& companyId, int limit);

// ---- Daily closure: collections of one company on a day (effective receivable payments dated that
// day), in the order they were recorded.
struct Collection {
  std::string id, conceptText, amount, currency;
  bool hasReceipt = false;
};
std::vector<Collection> collectionsOn(db::Connection& conn, const std::string& companyId, const std::string& day);

// Per company a dozen receivables and payables in MXN and USD in every state.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::finance
