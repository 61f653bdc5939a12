/*
 * Builds the finance operation table that maps method and path to handlers. The same eight
 * obligation operations are registered for receivables and payables, and then the quote
 * suggestion, the payable approval actions and the payment operations follow. Route permissions
 * act as a first gate, and handlers check them again against each record's own company.
 */
#include "modules/finance/handlers.h"
#include "modules/finance/module.h"

namespace tesela::modules::finance {

std::vector<http::Operation> operations(App& app) {
  using namespace handlers;
  using http::CompanyUse;
  // h adapts a two-argument handler to the router's one-argument form.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  // k also binds a third string, a kind or an action. It captures that string by value, so each
  // closure keeps its own copy after the loop moves on.
  auto k = [&app](void (*fn)(App&, http::Context&, const std::string&), std::string arg) {
    return [&app, fn, arg](http::Context& ctx) { fn(app, ctx, arg); };
  };
  const std::string base = "/api/v1/finance";
  // Lists cover the request's company or, in the corporate view, every company of the person.
  // Every write names the record's own company; another company's record is 404 there.
  const auto R = CompanyUse::Required;
  std::vector<http::Operation> ops;
  // The plural collection names the path, and the singular kind is what the handlers compare
  // against stored records.
  for (const std::string collection : {"receivables", "payables"}) {
    const std::string kind = collection == "payables" ? "payable" : "receivable";
    // Operation ids are built from this prefix, for example "finance.payables." + "list".
    const std::string all = base + "/" + collection, one = all + "/{id}", id = "finance." + collection + ".";
    ops.push_back({.id = id + "list", .method = "GET", .path = all, .handler = k(listObligations, kind),
                   .permission = kRead});
    ops.push_back({.id = id + "export", .method = "GET", .path = all + "/export",
                   .handler = k(exportObligations, kind), .permission = kExport});
    ops.push_back({.id = id + "get", .method = "GET", .path = one, .handler = k(getObligation, kind),
                   .permission = kRead});
    // Writes set CompanyUse::Required, while lists and gets leave it unset and can span the
    // corporate view.
    ops.push_back({.id = id + "create", .method = "POST", .path = all, .handler = k(createObligation, kind),
                   .company = R, .permission = kCreate});
    ops.push_back({.id = id + "update", .method = "PATCH", .path = one, .handler = k(updateObligation, kind),
                   .company = R, .permission = kUpdate});
    ops.push_back({.id = id + "cancel", .method = "POST", .path = one + "/cancel",
                   .handler = k(cancelObligation, kind), .company = R, .permission = kApprove});
    ops.push_back({.id = id + "delete", .method = "DELETE", .path = one, .handler = k(deleteObligation, kind),
                   .company = R, .permission = kUpdate});
    // Recording a payment is keyed for idempotency by the body field idempotencyKey.
    ops.push_back({.id = id + "payments.record", .method = "POST", .path = one + "/payments",
                   .handler = k(recordPayment, kind), .company = R, .permission = kCreate,
                   .idempotency = http::Idempotency::BodyField, .idempotencyField = "idempotencyKey"});
  }
  const std::string payable = base + "/payables/{id}", payment = base + "/payments/{id}";
  // Needs the create permission because it prefills a new receivable from a quote.
  ops.push_back({.id = "finance.receivables.suggestion", .method = "GET", .path = base + "/receivables/suggestion",
                 .handler = h(suggestion), .company = R, .permission = kCreate});
  ops.push_back({.id = "finance.payables.request_authorization", .method = "POST",
                 .path = payable + "/request-authorization", .handler = k(payableApproval, "request"), .company = R,
                 .permission = kUpdate});
  // Both authorize operations set stepUp, while request, withdraw and reject do not.
  ops.push_back({.id = "finance.payables.authorize", .method = "POST", .path = payable + "/authorize",
                 .handler = k(payableApproval, "authorize"), .company = R, .permission = kApprove, .stepUp = true});
  // Withdrawing a request is the assistant's; revoking an authorisation the handler keeps for the director.
  ops.push_back({.id = "finance.payables.withdraw_authorization", .method = "POST",
                 .path = payable + "/withdraw-authorization", .handler = k(payableApproval, "withdraw"),
                 .company = R, .permission = kUpdate});
  // Voiding and attaching a receipt need only update. Authorizing and rejecting need approve.
  ops.push_back({.id = "finance.payments.list", .method = "GET", .path = base + "/payments", .handler = h(listPayments),
                 .permission = kRead});
  ops.push_back({.id = "finance.payments.void", .method = "POST", .path = payment + "/void", .handler = h(voidPayment),
                 .company = R, .permission = kUpdate});
  ops.push_back({.id = "finance.payments.authorize", .method = "POST", .path = payment + "/authorize",
                 .handler = h(authorizePayment), .company = R, .permission = kApprove, .stepUp = true});
  ops.push_back({.id = "finance.payments.reject", .method = "POST", .path = payment + "/reject",
                 .handler = h(rejectPayment), .company = R, .permission = kApprove});
  ops.push_back({.id = "finance.payments.receipt", .method = "PATCH", .path = payment + "/receipt",
                 .handler = h(attachReceipt), .company = R, .permission = kUpdate});
  return ops;
}

}  // namespace tesela::modules::finance
