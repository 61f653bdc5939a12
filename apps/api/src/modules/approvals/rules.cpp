/*
 * Holds approvals' pure rules: exact money and percentage arithmetic through the decimal helpers,
 * a canonical JSON form of a subject hashed with SHA-256, policy matching and selection, a
 * viewer's allowed actions, and stale-content detection. Nothing here touches the database.
 * Callers pass in structs read by store and act on the returned values. fingerprint and
 * staleReason share canonical, so any change to canonical's output changes what counts as stale.
 */
#include "modules/approvals/rules.h"

#include <algorithm>
#include <tuple>
#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "core/decimal.h"

namespace tesela::modules::approvals {

using nlohmann::json;

// Since 100 % must equal 1'000'000 units, 12.5 % is 125'000 units. For base "120000.00":
// 12'000'000 × 125'000 / 1'000'000 = 1'500'000 cents, which gives discount "15000.00" and final
// "105000.00".
std::optional<Discount> computeDiscount(const std::string& base, const std::string& pct) {
  const auto cents = decimal::parseMoney(base);
  const auto units = decimal::parsePercent(pct);
  // An unparseable base or percentage, a percentage of zero or less, or one above 100 % yields no
  // discount.
  if (!cents || !units || *units <= 0 || *units > 1'000'000) return std::nullopt;
  const auto discount = decimal::mulDivRound(*cents, *units, 1'000'000);
  // Any failure reported by mulDivRound also yields no discount, not a partial result.
  if (!discount) return std::nullopt;
  return Discount{decimal::formatMoney(*discount), decimal::formatMoney(*cents - *discount)};
}

std::string canonical(const Subject& s) {
  // Absent optionals become JSON null, so every key is always present and two subjects differ only
  // by value.
  const auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  // nlohmann's objects are ordered maps, so keys come out sorted by bytes at every level.
  const json doc = {{"subjectType", s.subjectType}, {"title", s.title},       {"summary", s.summary},
                    {"amount", opt(s.amount)},      {"currency", opt(s.currency)}, {"discountPct", opt(s.discountPct)},
                    {"proposal", json::parse(s.proposalJson)}};
  // The compact dump keeps non-ASCII text as raw UTF-8 rather than escapes. The strict handler
  // throws on invalid UTF-8 instead of replacing it.
  return doc.dump(-1, ' ', false, json::error_handler_t::strict);
}

// Stored hashes of kOwnHash requests were made by this function. If canonical's fields or
// formatting change, staleReason reports hash_mismatch for existing rows.
std::string fingerprint(const Subject& s) { return crypto::hex(crypto::sha256(canonical(s))); }

namespace {

// Both currencies must be present and equal; two absent currencies do not match.
bool sameCurrency(const Policy& p, const Case& c) { return p.currency && c.currency && *p.currency == *c.currency; }

}  // namespace

bool covers(const Policy& p, const Case& c) {
  if (!p.isActive || p.subjectType != c.subjectType) return false;
  // The minimum is inclusive and the maximum exclusive. With min "50000.00" MXN, a case of
  // 68500.00 MXN is covered, 49999.99 MXN is not, and 68500.00 USD is not.
  if (p.minAmount || p.maxAmount) {
    if (!sameCurrency(p, c) || !c.amount) return false;
    const auto amount = decimal::parseMoney(*c.amount);
    if (!amount) return false;
    // A bound that does not parse is read as zero.
    if (p.minAmount && *amount < decimal::parseMoney(*p.minAmount).value_or(0)) return false;
    if (p.maxAmount && *amount >= decimal::parseMoney(*p.maxAmount).value_or(0)) return false;
  }
  if (p.minDiscountPct) {
    // A case without a percentage never meets a policy's minimum percentage.
    const auto pct = c.discountPct ? decimal::parsePercent(*c.discountPct) : std::nullopt;
    if (!pct || *pct < decimal::parsePercent(*p.minDiscountPct).value_or(0)) return false;
  }
  return true;
}

const Policy* applicable(const std::vector<Policy>& policies, const Case& c) {
  const Policy* best = nullptr;
  for (const auto& p : policies) {
    if (!covers(p, c)) continue;
    // Ties are broken on priority, then createdAt, then id compared as strings, so the result does
    // not depend on the input order. For example, priority 10 beats 20 whatever their ages.
    if (!best || std::tie(p.priority, p.createdAt, p.id) < std::tie(best->priority, best->createdAt, best->id)) best = &p;
  }
  return best;
}

// A null policy means the default rule applies. A policy without an approver role name falls back
// to defaultRoleName.
std::string reason(const Policy* p, const std::string& defaultRoleName) {
  if (!p) return "Sin política aplicable: decide " + defaultRoleName + " (regla por omisión).";
  if (!p->requiresApproval) return "No requiere aprobación según la política «" + p->name + "».";
  std::string out = "Requiere aprobación de " + p->approverRoleName.value_or(defaultRoleName) + " según la política «" +
                    p->name + "».";
  if (p->allowSelfApproval) out += " Quien la prepare puede autoaprobarla si tiene ese rol; queda marcada.";
  return out;
}

bool boundsInverted(const std::optional<std::string>& minAmount, const std::optional<std::string>& maxAmount) {
  if (!minAmount || !maxAmount) return false;
  const auto lo = decimal::parseMoney(*minAmount), hi = decimal::parseMoney(*maxAmount);
  // Equal bounds count as inverted because the exclusive maximum would leave no amount inside.
  // Bounds that do not parse are not reported here.
  return lo && hi && *lo >= *hi;
}

Subject Request::subject() const {
  return {subjectType, title, summary, amount, currency, discountPct, proposalJson};
}

bool mayDecide(const Request& r, const Viewer& v) {
  if (!v.canApprove || !v.isRoleMember) return false;
  // Someone other than the requester needs only the permission and the role. The requester also
  // needs the request's allowSelfApproval flag.
  return r.requestedBy != v.userId || r.allowSelfApproval;
}

Can can(const Request& r, const Viewer& v) {
  // Any status other than "pending" yields all four actions false.
  if (r.status != "pending") return {};
  const bool decider = mayDecide(r, v), requester = r.requestedBy == v.userId;
  // Deciders may add evidence. The requester may add it only with create permission, but may
  // always withdraw a pending request.
  return {.approve = decider, .reject = decider, .addEvidence = decider || (requester && v.canCreate),
          .withdraw = requester};
}

std::optional<std::string> staleReason(const Request& r, int64_t sentVersion, const std::string& sentHash,
                                       const std::optional<SubjectState>& now) {
  // The first failing check wins. The order is: a kOwnHash request whose stored content no longer
  // hashes to its stored hash, then the subject's current state from its module, then the version
  // and hash the client sent.
  if (r.hashAlgorithm == kOwnHash && fingerprint(r.subject()) != r.subjectHash) return "hash_mismatch";
  if (now) {
    if (now->cancelled) return "subject_cancelled";
    if (now->version != r.subjectVersion) return "new_version";
    if (now->hash != r.subjectHash) return "content_changed";
  }
  // A mismatch in the sent version is reported as "content_changed", and a mismatch in the sent
  // hash as "hash_mismatch".
  if (sentVersion != r.subjectVersion) return "content_changed";
  if (sentHash != r.subjectHash) return "hash_mismatch";
  return std::nullopt;
}

bool isCurrent(const Request& r, const std::optional<SubjectState>& now) {
  // Passing the request's own version and hash as the sent values means only the stored-hash check
  // and the subject-state checks can fail.
  return !staleReason(r, r.subjectVersion, r.subjectHash, now);
}

bool validLink(const std::string& url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0) return false;
  // Any space, control character or DEL after the scheme rejects the link. Bytes of 0x80 and above
  // pass, so UTF-8 text is allowed.
  return std::none_of(url.begin() + scheme.size(), url.end(),
                      [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

}  // namespace tesela::modules::approvals
