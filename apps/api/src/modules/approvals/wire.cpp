/*
 * Turns approval request bodies and query strings into typed inputs. Most helpers record problems
 * on a shared Fields object and return nullopt or empty, so one response can list every bad field,
 * and each body reader ends with f.done(). Some refusals stop at once instead: http::fail for
 * subject types created in their own module, and failValidation for query filters, which bypass
 * Fields. In readCreate the subject type decides which fields are read. proposalOf builds a
 * per-type proposal JSON and, for discounts, writes the computed discount back into the request's
 * amount.
 */
#include "modules/approvals/wire.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/text.h"
#include "core/timezone.h"
#include "modules/approvals/texts.h"

namespace tesela::modules::approvals::wire {
namespace {

using http::Fields;
using nlohmann::json;

// 10 inline evidence items per creation; 50 key terms per proposal.
constexpr size_t kMaxEvidence = 10, kMaxTerms = 50;

// Absent values still appear as a key with JSON null, so every proposal of a type has the same
// keys.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// A string member of `obj`, trimmed; blank or absent is an issue with `missing` when required.
std::optional<std::string> member(Fields& f, const json& obj, const std::string& path, const std::string& key,
                                  size_t max, const char* missing) {
  auto it = obj.find(key);
  // An explicit null counts the same as an absent key.
  if (it == obj.end() || it->is_null()) {
    if (missing) f.issue(path, missing);
    return std::nullopt;
  }
  if (!it->is_string()) {
    f.issue(path, "Debe ser texto.");
    return std::nullopt;
  }
  // Trimming happens before the emptiness and length checks, so "   " is missing and the limit
  // applies to the trimmed text.
  std::string v = trim(it->get<std::string>());
  if (v.empty()) {
    if (missing) f.issue(path, missing);
    return std::nullopt;
  }
  if (http::textLength(v) > max) {
    f.issue(path, "Debe tener como máximo " + std::to_string(max) + " caracteres.");
    return std::nullopt;
  }
  return v;
}

std::optional<std::string> money(Fields& f, const json& obj, const std::string& path, const std::string& key,
                                 const char* invalid, bool required) {
  // Only a required amount reports `invalid` when absent; an optional one returns nullopt
  // silently.
  auto v = member(f, obj, path, key, 40, required ? invalid : nullptr);
  if (!v) return std::nullopt;
  const auto cents = decimal::parseMoney(*v);
  if (!cents) {
    f.issue(path, invalid);
    return std::nullopt;
  }
  // The stored text is re-formatted from the parsed value, not kept as the client sent it.
  return decimal::formatMoney(*cents);
}

// A percentage above 0 and at most 100, with four decimals.
std::optional<std::string> percent(Fields& f, const json& obj, const std::string& path, const char* invalid,
                                   bool required) {
  // key and path are the same here, so only top-level fields can be read this way.
  auto v = member(f, obj, path, path, 40, required ? invalid : nullptr);
  if (!v) return std::nullopt;
  const auto units = decimal::parsePercent(*v);
  // With four decimals, 100% is 1,000,000 units and 0.0001% is 1, so 0 and anything above 100 are
  // refused.
  if (!units || *units <= 0 || *units > 1'000'000) {
    f.issue(path, invalid);
    return std::nullopt;
  }
  return decimal::formatPercent(*units);
}

std::optional<std::string> date(Fields& f, const json& obj, const std::string& path, const std::string& key,
                                const char* missing) {
  // Ten characters fits the aaaa-mm-dd form; with a null `missing`, an absent date is accepted.
  auto v = member(f, obj, path, key, 10, missing);
  if (v && !tz::parseDate(*v)) {
    f.issue(path, texts::kDateInvalid);
    return std::nullopt;
  }
  return v;
}

bool flag(Fields& f, const json& body, const std::string& name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_boolean()) {
    f.issue(name, texts::kYesNo);
    return false;
  }
  return it->get<bool>();
}

// Returns an empty string on failure, which later checks such as the one in readCreate treat as
// "no value".
std::string oneOfOr(Fields& f, const json& obj, const std::string& path, const std::string& key,
                    const std::vector<std::string>& allowed) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_string() && std::find(allowed.begin(), allowed.end(), it->get<std::string>()) != allowed.end())
    return it->get<std::string>();
  f.issue(path, texts::kChoose);
  return {};
}

// Only readEvidence allows the document kind; creation passes false. After a failed kind, no
// kind-specific field is read or reported.
NewEvidence evidenceItem(Fields& f, const json& e, const std::string& path, bool documents) {
  NewEvidence out;
  if (!e.is_object()) {
    f.issue(path, texts::kEvidenceEmpty);
    return out;
  }
  out.kind = oneOfOr(f, e, path + ".kind", "kind",
                     documents ? std::vector<std::string>{"note", "link", "document"} : std::vector<std::string>{"note", "link"});
  // The label is required only for links.
  out.label = member(f, e, path + ".label", "label", 200, out.kind == "link" ? texts::kLinkName : nullptr);
  if (out.kind == "note") out.note = member(f, e, path + ".note", "note", 4000, texts::kNoteMissing);
  if (out.kind == "link") {
    out.url = member(f, e, path + ".url", "url", 2000, texts::kLinkHttps);
    // A url that is present but rejected by validLink gets the same message as a missing one.
    if (out.url && !validLink(*out.url)) f.issue(path + ".url", texts::kLinkHttps);
  }
  if (out.kind == "document")
    out.documentVersionId = member(f, e, path + ".documentVersionId", "documentVersionId", 100, "Elige el documento.");
  return out;
}

json proposalOf(Fields& f, NewRequest& in, const json& p) {
  const auto text = [&](const std::string& key, size_t max, const char* missing) {
    return member(f, p, "proposal." + key, key, max, missing);
  };
  if (in.subjectType == "discount") {
    const auto base = money(f, p, "proposal.baseAmount", "baseAmount", texts::kBaseInvalid, true);
    const auto counterparty = text("counterparty", 200, texts::kClientMissing);
    const auto reason = text("reason", 2000, texts::kReasonMissing);
    // The discount is computed only when both base and percentage parsed. If both parsed but the
    // computation fails, the issue goes on discountPct.
    const auto computed = base && in.discountPct ? computeDiscount(*base, *in.discountPct) : std::nullopt;
    if (base && in.discountPct && !computed) f.issue("discountPct", texts::kPercentRange);
    // Without a computed discount the proposal is left empty, but issues for counterparty and
    // reason were already recorded above.
    if (!computed) return json::object();
    in.amount = computed->discountAmount;
    return {{"baseAmount", *base}, {"discountAmount", computed->discountAmount}, {"finalAmount", computed->finalAmount},
            {"counterparty", opt(counterparty)}, {"reason", opt(reason)}};
  }
  if (in.subjectType == "payment")
    return {{"payee", opt(text("payee", 200, texts::kPayeeMissing))},
            {"concept", opt(text("concept", 500, texts::kConceptMissing))},
            {"dueOn", opt(date(f, p, "proposal.dueOn", "dueOn", texts::kDueMissing))},
            {"method", oneOfOr(f, p, "proposal.method", "method", kMethods)}};
  // Any subject type other than discount and payment is read with the contract-style fields below.
  json terms = json::array();
  // A non-array or a list over 50 items is ignored whole and ends in kTermsMissing. Non-string and
  // blank entries are skipped silently.
  if (auto it = p.find("keyTerms"); it != p.end() && it->is_array() && it->size() <= kMaxTerms) {
    for (const auto& t : *it) {
      if (!t.is_string()) continue;
      auto v = trim(t.get<std::string>());
      if (http::textLength(v) > 500) f.issue("proposal.keyTerms", "Cada término admite hasta 500 caracteres.");
      else if (!v.empty()) terms.push_back(v);
    }
  }
  if (terms.empty()) f.issue("proposal.keyTerms", texts::kTermsMissing);
  return {{"counterparty", opt(text("counterparty", 200, texts::kCounterpartyMissing))},
          {"startsOn", opt(date(f, p, "proposal.startsOn", "startsOn", nullptr))},
          {"endsOn", opt(date(f, p, "proposal.endsOn", "endsOn", nullptr))},
          {"keyTerms", terms}};
}

}  // namespace

NewRequest readCreate(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  NewRequest in;
  in.subjectType = f.oneOf("subjectType", kSubjectTypes);
  if (in.subjectType == "quote_version" || in.subjectType == "social_post") http::fail(texts::kOtherModuleSubject);
  f.text("idempotencyKey", 128);  // the pipeline replays a repeat; a creation without one is refused
  in.title = member(f, body, "title", "title", 200, texts::kTitleMissing).value_or("");
  in.summary = member(f, body, "summary", "summary", 4000, texts::kSummaryMissing).value_or("");
  if (in.subjectType == "discount") in.discountPct = percent(f, body, "discountPct", texts::kPercentRange, true);
  if (in.subjectType == "payment") in.amount = money(f, body, "amount", "amount", texts::kAmountInvalid, true);
  if (in.subjectType == "contract") in.amount = money(f, body, "amount", "amount", "Monto inválido.", false);
  // Currency is required for every type except a contract sent without an amount.
  if (in.subjectType != "contract" || in.amount) in.currency = oneOfOr(f, body, "currency", "currency", kCurrencies);
  const json* proposal = f.object("proposal");
  // The proposal is built only when subjectType was accepted, since proposalOf branches on it.
  json p = proposal && !in.subjectType.empty() ? proposalOf(f, in, *proposal) : json::object();
  // The strict error handler makes dump throw on invalid UTF-8 rather than replace it.
  in.proposalJson = p.dump(-1, ' ', false, json::error_handler_t::strict);
  if (auto it = body.find("evidence"); it != body.end() && !it->is_null()) {
    // A null evidence member means no evidence; a non-array or more than 10 items is one issue on
    // "evidence".
    if (!it->is_array() || it->size() > kMaxEvidence) f.issue("evidence", "Hasta 10 evidencias.");
    else
      for (size_t i = 0; i < it->size(); ++i)
        in.evidence.push_back(evidenceItem(f, (*it)[i], "evidence[" + std::to_string(i) + "]", false));
  }
  f.done();
  return in;
}

Decision readApprove(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  Decision d;
  // Both versions and the hash are read as sent and returned for the caller to compare.
  d.version = f.integer("version");
  d.subjectVersion = f.integer("subjectVersion");
  d.subjectHash = f.text("subjectHash", 128);
  d.comment = member(f, body, "comment", "comment", 2000, nullptr);
  f.done();
  return d;
}

Decision readReject(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  Decision d;
  d.version = f.integer("version");
  d.comment = member(f, body, "comment", "comment", 2000, texts::kCommentShort);
  // member has already rejected blanks; this catches one or two characters, e.g. " ok " trims to
  // "ok", length 2.
  if (d.comment && http::textLength(*d.comment) < 3) f.issue("comment", texts::kCommentShort);
  f.done();
  return d;
}

Withdrawal readWithdraw(const http::Context& ctx) {
  Fields f(ctx.body());
  Withdrawal w;
  w.version = f.integer("version");
  w.reason = member(f, ctx.body(), "reason", "reason", 1000, nullptr);
  f.done();
  return w;
}

EvidenceInput readEvidence(const http::Context& ctx) {
  Fields f(ctx.body());
  EvidenceInput in;
  in.version = f.integer("version");
  // Evidence fields are read from the top level of the body, beside version.
  in.evidence = evidenceItem(f, ctx.body(), "evidence", true);
  f.done();
  return in;
}

ListFilter readFilter(const http::Context& ctx) {
  // Unknown query names are all collected, so one response can list several.
  static const std::vector<std::string> names = {"view", "status", "subjectType", "limit", "cursor"};
  static const std::vector<std::string> views = {"to_decide", "mine", "all"};
  std::vector<http::Issue> issues;
  for (const auto& [name, value] : ctx.req.query)
    if (std::find(names.begin(), names.end(), name) == names.end()) issues.push_back({name, "Filtro no admitido."});
  ListFilter out;
  const auto pick = [&](const std::string& name, const std::vector<std::string>& allowed) -> std::optional<std::string> {
    auto v = ctx.query(name);
    if (!v) return std::nullopt;
    // An invalid value is still returned, but failValidation below stops before it is used.
    if (std::find(allowed.begin(), allowed.end(), *v) == allowed.end()) issues.push_back({name, texts::kChoose});
    return v;
  };
  // Without a view, the list falls back to "all".
  out.view = pick("view", views).value_or("all");
  out.status = pick("status", kStatuses);
  out.subjectType = pick("subjectType", kSubjectTypes);
  if (!issues.empty()) http::failValidation(issues);
  return out;
}

bool readIncludeInactive(const http::Context& ctx) {
  // Only the exact strings "true" and "false" pass; absent means false.
  const auto v = ctx.query("includeInactive").value_or("false");
  if (v != "true" && v != "false") http::failValidation({{"includeInactive", "Debe ser true o false."}});
  return v == "true";
}

Policy readPolicy(const http::Context& ctx, int64_t* version) {
  const json& body = ctx.body();
  Fields f(body);
  Policy p;
  p.name = member(f, body, "name", "name", 120, texts::kNameMissing).value_or("");
  p.description = member(f, body, "description", "description", 1000, nullptr);
  p.subjectType = f.oneOf("subjectType", kSubjectTypes);
  p.minAmount = money(f, body, "minAmount", "minAmount", texts::kMinInvalid, false);
  p.maxAmount = money(f, body, "maxAmount", "maxAmount", texts::kMaxInvalid, false);
  const auto sent = [&](const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() && !isBlank(it->get_ref<const std::string&>());
  };
  // Checks the raw body, so an amount that was sent but failed to parse still requires a currency.
  const bool bounded = sent("minAmount") || sent("maxAmount");
  if (bounded) p.currency = oneOfOr(f, body, "currency", "currency", kCurrencies);
  if (p.subjectType == "discount") p.minDiscountPct = percent(f, body, "minDiscountPct", texts::kPercentInvalid, false);
  p.requiresApproval = flag(f, body, "requiresApproval");
  // The approver role and self-approval are read only when approval is required; otherwise they
  // keep their defaults.
  if (p.requiresApproval) {
    p.approverRoleId = member(f, body, "approverRoleId", "approverRoleId", 100, texts::kRoleMissing);
    p.allowSelfApproval = flag(f, body, "allowSelfApproval");
  }
  // Reported only when requiresApproval was sent; if absent, flag has already recorded kYesNo.
  if (p.subjectType == "quote_version" && !p.requiresApproval && body.contains("requiresApproval"))
    f.issue("requiresApproval", texts::kQuoteRequires);
  auto priority = body.find("priority");
  // A non-integer such as 5.0 fails is_number_integer; the accepted range is 1 to 1000 inclusive.
  if (priority == body.end() || !priority->is_number_integer() || priority->get<int64_t>() < 1 ||
      priority->get<int64_t>() > 1000)
    f.issue("priority", texts::kPriorityRange);
  else
    p.priority = priority->get<int64_t>();
  p.isActive = flag(f, body, "isActive");
  if (boundsInverted(p.minAmount, p.maxAmount)) f.issue("maxAmount", texts::kBoundsInverted);
  // Only callers that pass a pointer, such as an update, require and receive a version.
  if (version) *version = f.integer("version");
  f.done();
  return p;
}

Case readCase(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  Case c;
  c.subjectType = f.oneOf("subjectType", kSubjectTypes);
  c.amount = money(f, body, "amount", "amount", texts::kAmountInvalid, false);
  // An explicit null currency is treated as absent rather than as an invalid choice.
  if (body.contains("currency") && !body["currency"].is_null()) c.currency = oneOfOr(f, body, "currency", "currency", kCurrencies);
  // discountPct is read whatever the subject type, and is optional.
  c.discountPct = percent(f, body, "discountPct", texts::kPercentInvalid, false);
  f.done();
  return c;
}

}  // namespace tesela::modules::approvals::wire
