#pragma once
#include <string>

#include "http/api.h"
#include "modules/finance/store.h"

namespace tesela {
struct App;
}

// One short function per operation of finance. Obligation operations take the kind their path
// names (receivable or payable).
namespace tesela::modules::finance::handlers {

void listObligations(App& app, http::Context& ctx, const std::string& kind);
void exportObligations(App& app, http::Context& ctx, const std::string& kind);
void getObligation(App& app, http::Context& ctx, const std::string& kind);
void createObligation(App& app, http::Context& ctx, const std::string& kind);
void updateObligation(App& app, http::Context& ctx, const std::string& kind);
void cancelObligation(App& app, http::Context& ctx, const std::string& kind);
void deleteObligation(App& app, http::Context& ctx, const std::string& kind);
void recordPayment(App& app, http::Context& ctx, const std::string& kind);
void suggestion(App& app, http::Context& ctx);
// action: request, authorize, withdraw
void payableApproval(App& app, http::Context& ctx, const std::string& action);

void listPayments(App& app, http::Context& ctx);
void voidPayment(App& app, http::Context& ctx);
void authorizePayment(App& app, http::Context& ctx);
void rejectPayment(App& app, http::Context& ctx);
void attachReceipt(App& app, http::Context& ctx);

// Shared by both files: the obligation of the path, of the request's company, for a write that
// needs `permission` (404 when absent or of another company, 403 without the permission).
store::Obligation loadForWrite(App& app, const http::Context& ctx, const std::string& id, const std::string& kind,
                               const char* permission);
// Its paid, pending and open figures and status again from its payments; stores them with the
// other fields of `o` and raises its version.
void refigure(db::Connection& conn, store::Obligation& o, int64_t now);
void replyObligation(App& app, http::Context& ctx, int status, const std::string& id);

}  // namespace tesela::modules::finance::handlers
