#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/finance/module.h"
#include "modules/finance/rules.h"

namespace tesela::db {
class Connection;
}

// Every SQL statement of finance. Values are always bound; filters arrive checked. Money is read
// and written as text and only added up by the caller, in cents.
namespace tesela::modules::finance::store {

struct Obligation {
  std::string id, companyId, companyName, companyColor, kind, folio;
  std::optional<std::string> contactId;
  std::string contactName;
  std::optional<std::string> supplierId, projectId, projectName, quoteId, quoteFolio;
  std::string conceptText, amount, currency, dueOn;
  std::optional<std::string> invoiceReference, notes;
  std::string status, paidAmount, pendingAmount, balance;
  int64_t paymentRows = 0;
  std::optional<std::string> cancelledReason;
  bool requiresApproval = false;
  std::optional<std::string> approvalStatus, approvedBy, approvedByName, approvalComment;
  std::string searchFolded;  // written, not read back
  std::optional<int64_t> approvedAt;
  std::string createdBy;
  int64_t createdAt = 0, updatedAt = 0, version = 0;
};

struct Payment {
  std::string id, companyId, obligationId, kind, folio, conceptText, amount, currency, paidOn, method;
  std::optional<std::string> reference, notes, receiptDocumentId, receiptTitle;
  bool voided = false;
  std::optional<std::string> voidReason;
  std::string authorization;
  std::optional<std::string> authorizationComment, createdByName;
  std::string createdBy;
  int64_t createdAt = 0, version = 0;
};

// ---- obligations
std::optional<Obligation> findObligation(db::Connection& conn, const std::string& id);
std::string nextFolio(db::Connection& conn, const std::string& companyId, const std::string& kind);
void insertObligation(db::Connection& conn, const Obligation& o, int64_t now);
// The editable fields and the derived figures; raises the version.
void updateObligation(db::Connection& conn, const Obligation& o, int64_t now);
void deleteObligation(db::Connection& conn, const std::string& id);

struct ListQuery {
  std::string kind;
  std::vector<std::string> companies;
  std::vector<std::string> statuses;  // empty: all
  bool overdue = false;
  std::string today;
  std::optional<std::string> search;    // folded
  std::optional<std::string> approval;  // payables
  int offset = 0, limit = 50;           // limit 0: every row (export)
};
std::vector<Obligation> list(db::Connection& conn, const ListQuery& q);
int64_t count(db::Connection& conn, const ListQuery& q);
// Currency and balance of every open row of the filter, for the caller to add up.
std::vector<std::pair<std::string, std::string>> openBalances(db::Connection& conn, const ListQuery& q);

// ---- references
std::optional<std::string> contactCompany(db::Connection& conn, const std::string& id);
std::optional<std::string> projectCompany(db::Connection& conn, const std::string& id);
std::optional<std::string> documentCompany(db::Connection& conn, const std::string& id);
struct AcceptedQuote {
  std::string id, companyId, number, contactId, total, currency, title;
  std::optional<std::string> projectId;
};
std::optional<AcceptedQuote> acceptedQuote(db::Connection& conn, const std::string& id);
// Amounts of the quote's receivables that are not cancelled.
std::vector<std::string> committedOnQuote(db::Connection& conn, const std::string& quoteId);

// ---- payments
std::optional<Payment> findPayment(db::Connection& conn, const std::string& id);
std::vector<Payment> paymentsOf(db::Connection& conn, const std::string& obligationId);
void insertPayment(db::Connection& conn, const Payment& p, int64_t now);
void voidPayment(db::Connection& conn, const std::string& id, const std::string& reason, int64_t now);
void decidePayment(db::Connection& conn, const std::string& id, const std::string& status, const std::string& userId,
                   const std::optional<std::string>& comment, int64_t now);
void setReceipt(db::Connection& conn, const std::string& id, const std::string& documentId, int64_t now);

struct PaymentQuery {
  std::vector<std::string> companies;
  bool pendingOnly = false;
  std::optional<std::string> paidFrom, paidTo;
  int offset = 0, limit = 50;
};
std::vector<Payment> listPayments(db::Connection& conn, const PaymentQuery& q);
int64_t countPayments(db::Connection& conn, const PaymentQuery& q);

}  // namespace tesela::modules::finance::store
