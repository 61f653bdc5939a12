#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/finance/store.h"

namespace tesela::http {
class JsonWriter;
}

// Requests of finance read and checked, and records written as the contract's JSON.
namespace tesela::modules::finance::wire {

// The collection of a path ("receivables", "payables") as its kind.
std::string kindOf(const std::string& collection);

struct ListFilter {
  std::vector<std::string> statuses;
  bool overdue = false;
  std::optional<std::string> search, approval;
  int page = 1, pageSize = 50;
};
// An unknown value of any filter is 400. `paged`: page and pageSize are read too.
ListFilter readFilter(const http::Context& ctx, const std::string& kind, bool paged);

struct PaymentFilter {
  bool pendingOnly = false;
  std::optional<std::string> paidFrom, paidTo;
  int page = 1, pageSize = 50;
};
PaymentFilter readPaymentFilter(const http::Context& ctx);

// A field of an obligation's body; on an edit, `sent` says whether the body carried it.
template <typename T>
struct Sent {
  bool sent = false;
  T value{};
};
struct ObligationInput {
  Sent<std::optional<std::string>> contactId, projectId, invoiceReference, notes, supplierId, quoteId;
  Sent<std::string> conceptText, currency, dueOn;
  Sent<int64_t> amountCents;
  Sent<bool> requiresApproval;
  int64_t version = 0;
};
// `create`: the required fields must be there; otherwise only those sent are read, with `version`.
ObligationInput readObligation(const http::Context& ctx, const std::string& kind, bool create);

struct PaymentInput {
  int64_t amountCents = 0;
  std::string currency, paidOn, method;
  std::optional<std::string> reference, notes, receiptDocumentId;
};
PaymentInput readPayment(const http::Context& ctx);

struct Command {
  std::optional<std::string> text;  // trimmed, nothing when blank
  int64_t version = 0;
};
// `field` ("reason" or "comment") must have `minLength` characters after trimming (0: optional).
Command readCommand(const http::Context& ctx, const std::string& field, size_t maxLength, size_t minLength,
                    const char* tooShort);
struct ReceiptInput {
  std::string documentId;
  int64_t version = 0;
};
ReceiptInput readReceipt(const http::Context& ctx);

// ---- answers
void obligation(http::JsonWriter& w, const store::Obligation& o, const std::string& today, bool seesProject);
std::string obligationJson(const store::Obligation& o, const std::string& today, bool seesProject,
                           const std::vector<store::Payment>* payments);
void payment(http::JsonWriter& w, const store::Payment& p);
std::string paymentJson(const store::Payment& p);
std::string obligationPage(const std::vector<store::Obligation>& rows, const ListFilter& f, int64_t total,
                           const std::map<std::string, std::string>& outstanding, const std::string& today,
                           const std::vector<std::string>& projectCompanies);
std::string paymentPage(const std::vector<store::Payment>& rows, const PaymentFilter& f, int64_t total);
std::string csv(const std::vector<store::Obligation>& rows, const std::string& today);

}  // namespace tesela::modules::finance::wire
