/*
 * Pure rules for obligation figures, payable stages, payment authorization, approval transitions
 * and currency codes, with no database access. The handlers call these to validate and to
 * recompute stored figures.
 */
#include "modules/finance/rules.h"

namespace tesela::modules::finance {

// Voided and rejected payments add nothing. Example: amount 500.00 with 200.00 authorized and
// 100.00 pending gives paid 200.00, pending 100.00, balance 300.00 and status partially_paid.
// Paying 500.00 or more gives paid.
Figures derive(int64_t amountCents, const std::vector<PaymentFigure>& payments, bool cancelled) {
  Figures f;
  for (const auto& p : payments) {
    if (p.voided) continue;
    if (p.authorization == "authorized" || p.authorization == "not_required") f.paid += p.cents;
    else if (p.authorization == "pending") f.pending += p.cents;
  }
  f.balance = amountCents - f.paid;
  if (cancelled) f.status = "cancelled";
  else if (f.paid >= amountCents) f.status = "paid";
  else if (f.paid > 0) f.status = "partially_paid";
  else f.status = "open";
  return f;
}

bool isOverdue(const std::string& status, const std::string& dueOn, const std::string& today) {
  // Dates are compared as strings, and only open or partially paid obligations can be overdue.
  return (status == "open" || status == "partially_paid") && dueOn < today;
}

// The checks run in order, so pending money or a requested approval outranks partial payment.
// Receivables have no stage.
std::optional<std::string> paymentStage(const std::string& kind, const std::string& status, bool requiresApproval,
                                        const std::optional<std::string>& approvalStatus, int64_t pendingCents) {
  if (kind != "payable") return std::nullopt;
  if (status == "cancelled" || status == "paid") return status;
  if (pendingCents > 0 || (requiresApproval && approvalStatus == "requested")) return "pending_authorization";
  if (status == "partially_paid") return "partially_paid";
  if (requiresApproval && approvalStatus == "authorized") return "authorized";
  return "scheduled";
}

std::string recordedAuthorization(const std::string& kind, bool requiresApproval,
                                  const std::optional<std::string>& approvalStatus, bool recorderMayApprove) {
  if (kind != "payable" || !requiresApproval) return "not_required";
  return approvalStatus == "authorized" || recorderMayApprove ? "authorized" : "pending";
}

int64_t available(const std::string& kind, const Figures& f) {
  return kind == "payable" ? f.balance - f.pending : f.balance;
}

// Any pair not listed is refused with nullopt.
std::optional<std::string> approvalTransition(const std::string& from, const std::string& action) {
  if (action == "request" && from == "scheduled") return "requested";
  if (action == "authorize" && (from == "scheduled" || from == "requested")) return "authorized";
  // Withdrawing a request, or revoking an authorisation: back to scheduled either way.
  if (action == "withdraw" && (from == "requested" || from == "authorized")) return "scheduled";
  return std::nullopt;
}

// Accepts exactly three ASCII capital letters. "MXN" passes, while "mxn" and "MX" fail.
bool isCurrency(const std::string& code) {
  if (code.size() != 3) return false;
  for (char c : code)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

}  // namespace tesela::modules::finance
