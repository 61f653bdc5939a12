/*
 * Checks the pure finance rules with literal inputs. `derive` turns an amount and its payments
 * into paid, pending, balance and status figures. `paymentStage` and `recordedAuthorization` place
 * a payable and a newly recorded payment in the approval flow, and `approvalTransition` moves that
 * flow between states. `available` and `isOverdue` read the derived figures and due dates.
 */
#include <gtest/gtest.h>

#include "modules/finance/rules.h"

namespace tesela::modules::finance {
namespace {

TEST(FinanceRules, DerivesFiguresFromEffectivePaymentsOnly) {
  struct Case {
    const char* name;
    int64_t amount;
    std::vector<PaymentFigure> payments;
    bool cancelled;
    int64_t paid, pending, balance;
    const char* status;
  };
  // Each payment is amount, voided flag and authorization state. Paid sums non-voided payments
  // that are not_required or authorized, pending sums non-voided pending ones, and rejected or
  // voided ones count for nothing. Balance is amount minus paid only: 100000 with 30000 pending
  // still leaves 100000. Cancelling changes the status but keeps the figures, so 25000 paid leaves
  // 75000.
  const std::vector<Case> cases = {
      {"no payments", 100000, {}, false, 0, 0, 100000, "open"},
      {"partial", 100000, {{40000, false, "not_required"}}, false, 40000, 0, 60000, "partially_paid"},
      {"exactly paid", 100000, {{40000, false, "authorized"}, {60000, false, "not_required"}}, false, 100000, 0, 0,
       "paid"},
      {"voided does not count", 100000, {{100000, true, "not_required"}, {1, false, "not_required"}}, false, 1, 0, 99999,
       "partially_paid"},
      {"pending reserves, rejected is nothing", 100000,
       {{30000, false, "pending"}, {50000, false, "rejected"}, {20000, true, "pending"}}, false, 0, 30000, 100000, "open"},
      {"cancelled keeps its figures", 100000, {{25000, false, "not_required"}}, true, 25000, 0, 75000, "cancelled"},
  };
  for (const auto& c : cases) {
    const auto f = derive(c.amount, c.payments, c.cancelled);
    EXPECT_EQ(f.paid, c.paid) << c.name;
    EXPECT_EQ(f.pending, c.pending) << c.name;
    EXPECT_EQ(f.balance, c.balance) << c.name;
    EXPECT_EQ(f.status, c.status) << c.name;
  }
}

TEST(FinanceRules, PaymentStageOfAPayable) {
  using S = std::optional<std::string>;
  // A receivable has no stage. For a payable, paid and cancelled statuses win; otherwise a nonzero
  // last argument or a requested approval gives pending_authorization. Authorized shows as
  // authorized, or as partially_paid once some is paid. With the third flag false, the stage is
  // scheduled.
  EXPECT_EQ(paymentStage("receivable", "open", false, S{}, 0), std::nullopt);
  EXPECT_EQ(paymentStage("payable", "open", true, S{"scheduled"}, 0), "scheduled");
  EXPECT_EQ(paymentStage("payable", "open", true, S{"requested"}, 0), "pending_authorization");
  EXPECT_EQ(paymentStage("payable", "open", true, S{"scheduled"}, 100), "pending_authorization");
  EXPECT_EQ(paymentStage("payable", "partially_paid", true, S{"authorized"}, 100), "pending_authorization");
  EXPECT_EQ(paymentStage("payable", "open", true, S{"authorized"}, 0), "authorized");
  EXPECT_EQ(paymentStage("payable", "partially_paid", true, S{"authorized"}, 0), "partially_paid");
  EXPECT_EQ(paymentStage("payable", "open", false, S{"requested"}, 0), "scheduled");
  EXPECT_EQ(paymentStage("payable", "paid", true, S{"requested"}, 0), "paid");
  EXPECT_EQ(paymentStage("payable", "cancelled", true, S{"scheduled"}, 100), "cancelled");
}

TEST(FinanceRules, RecordedPaymentWaitsOnlyWithoutAuthority) {
  using S = std::optional<std::string>;
  // A receivable, or a payable without the second flag, needs no authorization. Otherwise an
  // authorized approval or the last flag gives authorized, and anything else waits as pending.
  EXPECT_EQ(recordedAuthorization("receivable", false, S{}, false), "not_required");
  EXPECT_EQ(recordedAuthorization("payable", false, S{"scheduled"}, false), "not_required");
  EXPECT_EQ(recordedAuthorization("payable", true, S{"scheduled"}, false), "pending");
  EXPECT_EQ(recordedAuthorization("payable", true, S{"requested"}, false), "pending");
  EXPECT_EQ(recordedAuthorization("payable", true, S{"authorized"}, false), "authorized");
  EXPECT_EQ(recordedAuthorization("payable", true, S{"scheduled"}, true), "authorized");
}

TEST(FinanceRules, AvailableAndOverdue) {
  const Figures f{.paid = 0, .pending = 30000, .balance = 100000, .status = "open"};
  // For a payable, pending payments reserve money: 100000 - 30000 = 70000. A receivable reports
  // its whole balance.
  EXPECT_EQ(available("payable", f), 70000);
  EXPECT_EQ(available("receivable", f), 100000);
  // Only open or partially_paid items are overdue, and only when the due date is strictly before
  // today's; a due date equal to today is not overdue.
  EXPECT_TRUE(isOverdue("open", "2026-03-09", "2026-03-10"));
  EXPECT_TRUE(isOverdue("partially_paid", "2025-12-31", "2026-01-01"));
  EXPECT_FALSE(isOverdue("open", "2026-03-10", "2026-03-10"));
  EXPECT_FALSE(isOverdue("paid", "2026-03-01", "2026-03-10"));
  EXPECT_FALSE(isOverdue("cancelled", "2026-03-01", "2026-03-10"));
}

TEST(FinanceRules, ApprovalStateMachine) {
  // request works only from scheduled, withdraw returns requested or authorized to scheduled, and
  // authorize works from scheduled or requested. Anything else gives nullopt.
  EXPECT_EQ(approvalTransition("scheduled", "request"), "requested");
  EXPECT_EQ(approvalTransition("requested", "request"), std::nullopt);
  EXPECT_EQ(approvalTransition("requested", "withdraw"), "scheduled");
  EXPECT_EQ(approvalTransition("scheduled", "withdraw"), std::nullopt);
  EXPECT_EQ(approvalTransition("scheduled", "authorize"), "authorized");
  EXPECT_EQ(approvalTransition("requested", "authorize"), "authorized");
  EXPECT_EQ(approvalTransition("authorized", "authorize"), std::nullopt);
  EXPECT_EQ(approvalTransition("authorized", "withdraw"), "scheduled");
}

}  // namespace
}  // namespace tesela::modules::finance
