#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The pure rules of finance: figures derived from payments, the display stage of a payable and
// the authorisation state machine. No database, no HTTP.
namespace tesela::modules::finance {

// A payment as the balance sees it, in cents.
struct PaymentFigure {
  int64_t cents = 0;
  bool voided = false;
  std::string authorization;  // pending, authorized, rejected, not_required
};

struct Figures {
  int64_t paid = 0, pending = 0, balance = 0;
  std::string status;  // open, partially_paid, paid, cancelled
};

// Effective payments (not voided, authorised or not requiring it) are paid; non-voided pending
// ones reserve. A cancelled obligation keeps its figures but stays cancelled.
Figures derive(int64_t amountCents, const std::vector<PaymentFigure>& payments, bool cancelled);

// Due before today (Mexico City date) with something still open.
bool isOverdue(const std::string& status, const std::string& dueOn, const std::string& today);

// The one display stage of a payable; nothing for receivables.
std::optional<std::string> paymentStage(const std::string& kind, const std::string& status, bool requiresApproval,
                                        const std::optional<std::string>& approvalStatus, int64_t pendingCents);

// The authorisation a newly recorded payment gets.
std::string recordedAuthorization(const std::string& kind, bool requiresApproval,
                                  const std::optional<std::string>& approvalStatus, bool recorderMayApprove);

// What may still be paid: the balance, less on a payable what pending payments already reserve.
int64_t available(const std::string& kind, const Figures& f);

// The stage a payable's authorisation moves to, or nothing when the action does not apply to its
// current stage. Actions: request, authorize, withdraw.
std::optional<std::string> approvalTransition(const std::string& from, const std::string& action);

// A currency: three letters A–Z.
bool isCurrency(const std::string& code);

}  // namespace tesela::modules::finance
