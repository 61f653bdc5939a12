#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// Approvals' pure rules: the exact discount, the subject's canonical form and fingerprint, which
// policy applies, who may do what, and when a decision would rest on stale content.
namespace tesela::modules::approvals {

inline constexpr const char* kRead = "approvals:read";
inline constexpr const char* kCreate = "approvals:create";
inline constexpr const char* kApprove = "approvals:approve";
inline constexpr const char* kPolicyAdmin = "finance:admin";
inline constexpr const char* kDefaultRoleKey = "director_general";
// Own subjects are fingerprinted here; other modules' subjects by their module.
inline constexpr const char* kOwnHash = "sha256";
inline constexpr const char* kHandlerHash = "subject-handler";

inline const std::vector<std::string> kSubjectTypes = {"discount", "payment", "contract", "quote_version", "social_post"};
inline const std::vector<std::string> kOwnTypes = {"discount", "payment", "contract"};
inline const std::vector<std::string> kStatuses = {"pending", "approved", "rejected", "withdrawn", "invalidated"};
inline const std::vector<std::string> kCurrencies = {"MXN", "USD", "EUR"};
inline const std::vector<std::string> kMethods = {"transfer", "cash", "card", "check", "other"};

struct Discount {
  std::string discountAmount, finalAmount;
};
// base (money) less pct (0 < pct <= 100) of it, the discount rounded half up to the cent;
// nothing when either is not a valid string or the percentage is out of range.
std::optional<Discount> computeDiscount(const std::string& base, const std::string& pct);

// What the fingerprint covers: type, title, summary, amount, currency, percentage and proposal.
struct Subject {
  std::string subjectType, title, summary;
  std::optional<std::string> amount, currency, discountPct;
  std::string proposalJson;  // a JSON object
};
// JSON with the keys of every object sorted by their UTF-8 bytes, no whitespace, text unescaped
// beyond what JSON requires, absent values as null.
std::string canonical(const Subject& s);
// SHA-256 of the canonical form, lower-case hexadecimal.
std::string fingerprint(const Subject& s);

struct Policy {
  std::string id, companyId, name, subjectType;
  std::optional<std::string> description, minAmount, maxAmount, currency, minDiscountPct, approverRoleId,
      approverRoleKey, approverRoleName;
  bool requiresApproval = true, allowSelfApproval = false, isActive = true;
  int64_t priority = 100, createdAt = 0, version = 1;
};
struct Case {
  std::string subjectType;
  std::optional<std::string> amount, currency, discountPct;
};
// The first active policy of the type that covers the case: lower priority first, then the older
// one. Amount bounds count only in the policy's currency; a policy with bounds never covers a case
// without an amount in that currency.
const Policy* applicable(const std::vector<Policy>& policies, const Case& c);
bool covers(const Policy& p, const Case& c);
// The Spanish line the tester shows.
std::string reason(const Policy* p, const std::string& defaultRoleName);
// Whether both bounds are set and "Monto desde" is not below "Monto menor a".
bool boundsInverted(const std::optional<std::string>& minAmount, const std::optional<std::string>& maxAmount);

struct Request {
  std::string id, companyId, subjectType, title, summary, proposalJson, subjectHash, hashAlgorithm, status,
      requestedBy, approverRoleId, approverRoleName;
  std::optional<std::string> subjectId, amount, currency, discountPct, requestedByName, decidedBy, decidedByName,
      decisionComment, invalidatedReason, withdrawnReason, policyId, policyName, assignedTo, assignedToName;
  int64_t subjectVersion = 1, requestedAt = 0, evidenceCount = 0, version = 1;
  std::optional<int64_t> decidedAt;
  bool selfApproved = false, allowSelfApproval = false;
  Subject subject() const;
};

struct Viewer {
  std::string userId;
  bool canCreate = false, canApprove = false, isRoleMember = false;
};
struct Can {
  bool approve = false, reject = false, addEvidence = false, withdraw = false;
};
// Deciding needs approvals:approve and the request's role in its company; the requester decides
// only when the request's policy allowed self-approval.
bool mayDecide(const Request& r, const Viewer& v);
Can can(const Request& r, const Viewer& v);

// Where the subject stands now, for subjects of other modules (absent: the request is its own).
struct SubjectState {
  int64_t version = 0;
  std::string hash;
  bool cancelled = false;
};
// Why approving with what was on screen would approve stale content, or nothing.
std::optional<std::string> staleReason(const Request& r, int64_t sentVersion, const std::string& sentHash,
                                       const std::optional<SubjectState>& now);
// Whether the subject is still what the request was made for.
bool isCurrent(const Request& r, const std::optional<SubjectState>& now);

// https:// followed by one or more characters, none of them blank.
bool validLink(const std::string& url);

}  // namespace tesela::modules::approvals
