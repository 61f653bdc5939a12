// Approvals' pure rules: exact discounts at the largest amounts, the subject's canonical form and
// fingerprint, which policy applies, who may decide and when an approval would be stale.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "core/decimal.h"
#include "modules/approvals/rules.h"

namespace tesela::modules::approvals {
namespace {

// Each row gives a base amount and a percentage as text, and expects the discount and the final
// amount as two-decimal strings, or nullopt when the input is refused. For example, 0.05 × 50% is
// 0.025, which rounds half up to 0.03, leaving a final amount of 0.02. The discount and the final
// amount always add back to the base.
TEST(ApprovalsDiscount, ExactToTheCentAtEveryScale) {
  struct Row {
    const char *base, *pct;
    std::optional<std::pair<std::string, std::string>> out;  // discount, final
  };
  // The refused rows cover a zero percentage, percentages above 100, a thousands separator, a
  // negative base, seventeen integer digits, three decimals, a bare trailing or leading point,
  // five percentage decimals and empty text. At the top of the range the base in cents is about
  // 10^18 and a four-decimal percentage is up to 10^6, which is well past the 64-bit limit of
  // about 9.2 × 10^18.
  const std::vector<Row> rows = {
      {"1000.00", "15", {{"150.00", "850.00"}}},
      {"0.05", "50", {{"0.03", "0.02"}}},  // half up
      {"0.01", "50", {{"0.01", "0.00"}}},
      {"0.01", "49.9999", {{"0.00", "0.01"}}},
      {"100", "100", {{"100.00", "0.00"}}},
      // Sixteen digits by four decimals: the product needs more than 64 bits.
      {"9999999999999999.99", "100", {{"9999999999999999.99", "0.00"}}},
      {"9999999999999999.99", "99.9999", {{"9999989999999999.99", "10000000000.00"}}},
      {"9999999999999999.99", "0.0001", {{"10000000000.00", "9999989999999999.99"}}},
      {"9999999999999999.99", "33.3333", {{"3333330000000000.00", "6666669999999999.99"}}},
      {"1000.00", "0", std::nullopt},
      {"1000.00", "100.0001", std::nullopt},
      {"1000.00", "1000", std::nullopt},
      {"1,000.00", "10", std::nullopt},
      {"-5.00", "10", std::nullopt},
      {"12345678901234567", "10", std::nullopt},  // seventeen digits
      {"10.123", "10", std::nullopt},
      {"10.", "10", std::nullopt},
      {".5", "10", std::nullopt},
      {"10", "10.12345", std::nullopt},
      {"", "10", std::nullopt},
  };
  for (const auto& r : rows) {
    const auto d = computeDiscount(r.base, r.pct);
    // ASSERT rather than EXPECT, so that the code below never dereferences a missing result.
    ASSERT_EQ(d.has_value(), r.out.has_value()) << r.base << " × " << r.pct;
    if (!d) continue;
    EXPECT_EQ(d->discountAmount, r.out->first) << r.base << " × " << r.pct;
    EXPECT_EQ(d->finalAmount, r.out->second) << r.base << " × " << r.pct;
  }
}

// mulDivRound refuses a quotient that does not fit, such as INT64_MAX² / 1, and refuses division
// by zero. INT64_MAX² / INT64_MAX returns exactly INT64_MAX, so the intermediate product must be
// kept wider than 64 bits. -1 × 1 / 2 is -0.5, which rounds to -1.
TEST(ApprovalsDiscount, WideArithmeticRefusesWhatDoesNotFit) {
  EXPECT_EQ(decimal::mulDivRound(INT64_MAX, INT64_MAX, 1), std::nullopt);
  EXPECT_EQ(decimal::mulDivRound(INT64_MAX, INT64_MAX, INT64_MAX), INT64_MAX);
  EXPECT_EQ(decimal::mulDivRound(-1, 1, 2), -1);  // half away from zero
  EXPECT_EQ(decimal::mulDivRound(1, 1, 0), std::nullopt);
  // format keeps the sign and the leading zero, and percentages always print with four decimals.
  EXPECT_EQ(decimal::format(-5, 2), "-0.05");
  EXPECT_EQ(decimal::format(0, 4), "0.0000");
  EXPECT_EQ(decimal::formatPercent(*decimal::parsePercent("12.5")), "12.5000");
}

// The fields in order are subject type, title, summary, amount, currency, discount percentage and
// proposal JSON. A quote, non-ASCII letters, a newline and out-of-order keys with a null exercise
// escaping and key sorting.
Subject sample() {
  return {"payment", "Pago \"Ñ\"", "línea\notra", "100.00", "MXN", std::nullopt, R"({"z":1,"a":{"y":"b","x":null}})"};
}

TEST(ApprovalsFingerprint, CanonicalFormAndItsHash) {
  const auto s = sample();
  // The canonical text sorts keys at every depth, writes the absent discount as null, escapes the
  // quote and the newline, and leaves non-ASCII letters as they are.
  EXPECT_EQ(canonical(s),
            R"({"amount":"100.00","currency":"MXN","discountPct":null,"proposal":{"a":{"x":null,"y":"b"},"z":1},)"
            R"("subjectType":"payment","summary":"línea\notra","title":"Pago \"Ñ\""})");
  // Pins the hex digest of that exact text, so any change to the canonical form or to the hash
  // shows up here.
  EXPECT_EQ(fingerprint(s), "207663d0638dc1685c6d83b07e89d32669569c5f45b80aa8fb38b1fbd9172799");
}

TEST(ApprovalsFingerprint, KeyOrderDoesNotCountButEveryValueDoes) {
  auto reordered = sample();
  // The same proposal with its keys already sorted gives the same fingerprint.
  reordered.proposalJson = R"({"a":{"x":null,"y":"b"},"z":1})";
  EXPECT_EQ(fingerprint(reordered), fingerprint(sample()));
  // Each change touches one field. A trailing space, one cent, a dropped currency, a zero discount
  // in place of null, one nested value and the subject type must each change the fingerprint.
  const std::vector<std::function<void(Subject&)>> changes = {
      [](Subject& s) { s.title += " "; },
      [](Subject& s) { s.amount = "100.01"; },
      [](Subject& s) { s.currency = std::nullopt; },
      [](Subject& s) { s.discountPct = "0.0000"; },
      [](Subject& s) { s.proposalJson = R"({"z":2,"a":{"y":"b","x":null}})"; },
      [](Subject& s) { s.subjectType = "contract"; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    auto s = sample();
    changes[i](s);
    EXPECT_NE(fingerprint(s), fingerprint(sample())) << "cambio " << i;
  }
}

// Sets the id, a name equal to the id, the subject type, the priority and the creation time;
// bounds, currency and activity keep their defaults.
Policy policy(const char* id, const char* type, int64_t priority, int64_t createdAt) {
  Policy p;
  p.id = id;
  p.name = id;
  p.subjectType = type;
  p.priority = priority;
  p.createdAt = createdAt;
  return p;
}

TEST(ApprovalsPolicies, MatchingOrderBoundsAndCurrency) {
  std::vector<Policy> all;
  auto large = policy("grandes", "payment", 10, 1);
  large.minAmount = "50000.00";
  large.currency = "MXN";
  auto smallUsd = policy("usd", "payment", 10, 2);
  smallUsd.maxAmount = "1000.00";
  smallUsd.currency = "USD";
  auto anyPayment = policy("pagos", "payment", 50, 3);
  auto older = policy("viejo", "discount", 20, 1);
  older.minDiscountPct = "10.0000";
  auto newer = policy("nuevo", "discount", 20, 2);
  newer.minDiscountPct = "10.0000";
  auto inactive = policy("inactiva", "payment", 1, 0);
  inactive.isActive = false;
  // Listed newest first, so the tie between "viejo" and "nuevo" is decided by age, not by position.
  all = {inactive, newer, older, anyPayment, smallUsd, large};
  struct Row {
    Case c;
    const char* expected;  // nullptr: no policy applies
  };
  // A payment with no amount or currency only matches the unbounded "pagos". A discount below
  // minDiscountPct, a discount with no percentage, and a subject type with no policies all match
  // nothing.
  const std::vector<Row> rows = {
      {{"payment", "60000.00", "MXN", std::nullopt}, "grandes"},
      {{"payment", "50000.00", "MXN", std::nullopt}, "grandes"},  // lower bound inclusive
      {{"payment", "40000.00", "MXN", std::nullopt}, "pagos"},
      {{"payment", "60000.00", "USD", std::nullopt}, "pagos"},  // MXN bounds do not apply to USD
      {{"payment", "999.99", "USD", std::nullopt}, "usd"},
      {{"payment", "1000.00", "USD", std::nullopt}, "pagos"},  // upper bound exclusive
      {{"payment", std::nullopt, std::nullopt, std::nullopt}, "pagos"},
      {{"discount", "10.00", "MXN", "15.0000"}, "viejo"},
      {{"discount", "10.00", "MXN", "10.0000"}, "viejo"},
      {{"discount", "10.00", "MXN", "9.9999"}, nullptr},
      {{"discount", std::nullopt, std::nullopt, std::nullopt}, nullptr},
      {{"contract", "60000.00", "MXN", std::nullopt}, nullptr},
  };
  for (const auto& r : rows) {
    const Policy* p = applicable(all, r.c);
    const std::string label = r.c.subjectType + " " + r.c.amount.value_or("-") + " " + r.c.currency.value_or("-");
    // A row expecting nullptr must get nullptr; otherwise a policy must exist before its id is
    // compared.
    if (!r.expected) EXPECT_EQ(p, nullptr) << label;
    else ASSERT_NE(p, nullptr) << label;
    if (p && r.expected) EXPECT_EQ(p->id, r.expected) << label;
  }
}

TEST(ApprovalsPolicies, ReasonsAndBounds) {
  auto p = policy("x", "payment", 10, 1);
  p.name = "Pagos grandes";
  p.approverRoleName = "Director de Finanzas";
  // The reason names the approver role and the policy. With requiresApproval false it says
  // approval is not needed. With no policy it names the default decider passed in.
  EXPECT_EQ(reason(&p, "Director General"), "Requiere aprobación de Director de Finanzas según la política «Pagos grandes».");
  p.requiresApproval = false;
  EXPECT_EQ(reason(&p, "Director General"), "No requiere aprobación según la política «Pagos grandes».");
  EXPECT_EQ(reason(nullptr, "Director General"), "Sin política aplicable: decide Director General (regla por omisión).");

  // Equal bounds count as inverted, which fits an inclusive minimum and an exclusive maximum that
  // equal bounds could never both satisfy. A missing bound on either side never counts as
  // inverted.
  const std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, bool>> bounds = {
      {"50000.00", "50000.00", true}, {"50000.00", "40000.00", true}, {"40000.00", "50000.00", false},
      {std::nullopt, "1.00", false},  {"1.00", std::nullopt, false},
  };
  for (const auto& [lo, hi, inverted] : bounds)
    EXPECT_EQ(boundsInverted(lo, hi), inverted) << lo.value_or("-") << " / " << hi.value_or("-");
}

// The hash algorithm is kOwnHash and subjectHash is computed from the request's own subject, so a
// fresh request starts matching its fingerprint.
Request pending(const char* requester, bool allowSelf) {
  Request r;
  r.status = "pending";
  r.requestedBy = requester;
  r.allowSelfApproval = allowSelf;
  r.hashAlgorithm = kOwnHash;
  r.subjectType = "payment";
  r.title = "Pago";
  r.summary = "Resumen";
  r.proposalJson = "{}";
  r.subjectHash = fingerprint(r.subject());
  return r;
}

TEST(ApprovalsCan, SelfApprovalOnlyWhenThePolicyAllowsIt) {
  struct Row {
    const char* requester;
    bool allowSelf, canApprove, member;
    Can expected;
  };
  // Can is read as approve, reject, addEvidence and withdraw, and the actor is always "yo". The
  // requester may withdraw. Deciding, and adding evidence, needs approvals:approve, membership of
  // the request's role, and, on one's own request, a policy that allows self-approval.
  const std::vector<Row> rows = {
      {"otra", false, true, true, {true, true, true, false}},
      {"yo", false, true, true, {false, false, false, true}},  // own request, no self-approval
      {"yo", true, true, true, {true, true, true, true}},
      {"otra", false, true, false, {false, false, false, false}},  // not of the request's role
      {"otra", false, false, true, {false, false, false, false}},  // no approvals:approve
  };
  for (const auto& r : rows) {
    const auto c = can(pending(r.requester, r.allowSelf), {"yo", false, r.canApprove, r.member});
    EXPECT_EQ(std::tie(c.approve, c.reject, c.addEvidence, c.withdraw),
              std::tie(r.expected.approve, r.expected.reject, r.expected.addEvidence, r.expected.withdraw))
        << r.requester << " " << r.allowSelf << r.canApprove << r.member;
  }
  // Once a request is decided, no action remains, even for an actor with every flag set.
  auto decided = pending("yo", true);
  decided.status = "approved";
  const auto none = can(decided, {"yo", true, true, true});
  EXPECT_FALSE(none.approve || none.reject || none.addEvidence || none.withdraw);
}

TEST(ApprovalsStale, WhatMakesAnApprovalStale) {
  const auto r = pending("otra", false);
  const auto h = r.subjectHash;
  auto tampered = r;
  tampered.title = "Otro título";  // stored content no longer matching its fingerprint
  struct Row {
    const Request& req;
    int64_t version;
    std::string hash;
    std::optional<SubjectState> now;
    std::optional<std::string> expected;
  };
  // Arguments are the request, a version, a hash and, optionally, the subject's current state. A
  // version of 2 with no current state reads as content_changed. Stored content that no longer
  // matches subjectHash gives hash_mismatch. With a current state, a newer version gives
  // new_version, a different hash gives content_changed, and a cancelled subject gives
  // subject_cancelled.
  const std::vector<Row> rows = {
      {r, 1, h, std::nullopt, std::nullopt},
      {r, 2, h, std::nullopt, "content_changed"},
      {r, 1, "0" + h.substr(1), std::nullopt, "hash_mismatch"},
      {tampered, 1, h, std::nullopt, "hash_mismatch"},
      {r, 1, h, SubjectState{1, h, false}, std::nullopt},
      {r, 1, h, SubjectState{2, h, false}, "new_version"},
      {r, 1, h, SubjectState{1, "otra", false}, "content_changed"},
      {r, 1, h, SubjectState{1, h, true}, "subject_cancelled"},
  };
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(staleReason(rows[i].req, rows[i].version, rows[i].hash, rows[i].now), rows[i].expected) << "caso " << i;
}

TEST(ApprovalsLinks, HttpsOnlyWithoutBlanks) {
  // Only a lowercase https scheme followed by at least one character and no space or tab passes;
  // other schemes and an uppercase scheme fail.
  const std::vector<std::pair<std::string, bool>> rows = {
      {"https://a", true},          {"https://ejemplo.mx/ruta?x=1", true}, {"https://", false},
      {"http://ejemplo.mx", false}, {"https://a b", false},                {"HTTPS://a", false},
      {"javascript:alert(1)", false}, {"https://a\tb", false},
  };
  for (const auto& [url, ok] : rows) EXPECT_EQ(validLink(url), ok) << url;
}

}  // namespace
}  // namespace tesela::modules::approvals
