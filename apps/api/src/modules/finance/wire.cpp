/*
 * Turns finance requests into checked input structs, and finance records into JSON objects and
 * paged lists. The query readers report a bad value straight through http::failValidation. The
 * body readers record each problem on an http::Fields and call done() after every field has been
 * read. The writers share one http::JsonWriter: obligation and payment each emit a single object,
 * and obligationJson, paymentJson and the two page functions wrap them, so a field added to a
 * record shows up in every answer that includes it.
 */
#include "modules/finance/wire.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/decimal.h"
#include "core/text.h"
#include "core/timezone.h"
#include "http/json_writer.h"
#include "http/scope.h"
#include "modules/crm/module.h"
#include "modules/finance/rules.h"
#include "modules/finance/texts.h"

namespace tesela::modules::finance::wire {
namespace {

using nlohmann::json;

// These are the only values the status and approval filters accept; readFilter refuses anything
// else, including a different letter case.
const std::vector<std::string> kStatuses = {"open", "partially_paid", "paid", "cancelled"};
const std::vector<std::string> kApprovals = {"scheduled", "requested", "authorized"};
// `advance` is set only by applying an advance, never by recording.
const std::vector<std::string> kMethods = {"transfer", "cash", "card", "check", "other"};

// Plain linear scan; the lists hold only a handful of entries.
bool among(const std::vector<std::string>& list, const std::string& v) {
  for (const auto& a : list)
    if (a == v) return true;
  return false;
}

// Reads a positive integer query parameter and returns `fallback` when it is absent. The
// six-character cap keeps n below 1,000,000, so the digit loop cannot overflow int. Leading zeros
// are allowed ("007" gives 7), while "", "0", "-1", "1.5" or any value above `max` are refused
// with kPageInvalid.
int positive(const http::Context& ctx, const std::string& name, int fallback, int max) {
  const auto v = ctx.query(name);
  if (!v) return fallback;
  int n = 0;
  if (v->empty() || v->size() > 6) http::failValidation({{name, texts::kPageInvalid}});
  for (char c : *v) {
    if (c < '0' || c > '9') http::failValidation({{name, texts::kPageInvalid}});
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > max) http::failValidation({{name, texts::kPageInvalid}});
  return n;
}

// Returns the query text unchanged, but only once tz::parseDate has accepted it; an absent
// parameter yields nullopt, so the filter stays open on that side.
std::optional<std::string> dateParam(const http::Context& ctx, const std::string& name) {
  const auto v = ctx.query(name);
  if (!v) return std::nullopt;
  if (!tz::parseDate(*v)) http::failValidation({{name, texts::kDateInvalid}});
  return *v;
}

// A member that may be absent, null or text; blank text counts as null. Trimmed.
Sent<std::optional<std::string>> optionalMember(http::Fields& f, const json& body, const std::string& name,
                                                size_t max, bool uuid = false) {
  // `sent` becomes true as soon as the key exists, even when it is null or blank, so an edit can
  // tell "clear this field" (sent, no value) from "leave it" (not sent). A non-string, over-long
  // or non-UUID value is reported on `f` and also leaves no value.
  Sent<std::optional<std::string>> out;
  auto it = body.find(name);
  if (it == body.end()) return out;
  out.sent = true;
  if (it->is_null()) return out;
  if (!it->is_string()) {
    f.issue(name, "Debe ser texto.");
    return out;
  }
  auto v = trim(it->get<std::string>());
  if (v.empty()) return out;
  if (http::textLength(v) > max) f.issue(name, "Debe tener como máximo " + std::to_string(max) + " caracteres.");
  else if (uuid && !isUuid(v)) f.issue(name, "Identificador no válido.");
  else out.value = v;
  return out;
}

// std::map iterates in key order, so the currencies are always written sorted by code.
void writeMoneyMap(http::JsonWriter& w, const std::map<std::string, std::string>& m) {
  w.beginObject();
  for (const auto& [currency, amount] : m) w.field(currency, amount);
  w.endObject();
}

}  // namespace

// Anything other than "payables" maps to "receivable", including an unexpected collection name.
std::string kindOf(const std::string& collection) { return collection == "payables" ? "payable" : "receivable"; }

ListFilter readFilter(const http::Context& ctx, const std::string& kind, bool paged) {
  ListFilter f;
  // The status filter is a comma-separated list. Each piece must be a known status and repeats are
  // dropped, so "open,paid,open" gives {open, paid}; "open," yields an empty last piece and is
  // refused.
  if (const auto s = ctx.query("status")) {
    size_t start = 0;
    while (true) {
      const auto end = s->find(',', start);
      const auto one = s->substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!among(kStatuses, one)) http::failValidation({{"status", texts::kFilterInvalid}});
      if (!among(f.statuses, one)) f.statuses.push_back(one);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  // Only the exact words true and false pass; "1" or "TRUE" are refused.
  if (const auto o = ctx.query("overdue")) {
    if (*o != "true" && *o != "false") http::failValidation({{"overdue", texts::kFilterInvalid}});
    f.overdue = *o == "true";
  }
  // The search is kept as folded by crm::foldName, not as typed.
  if (const auto q = http::queryText(ctx, "q", 200)) f.search = crm::foldName(*q);
  if (const auto a = ctx.query("approval")) {
    // The approval filter exists only for payables; sending it on receivables is refused even when
    // the value is valid.
    if (kind != "payable" || !among(kApprovals, *a)) http::failValidation({{"approval", texts::kFilterInvalid}});
    f.approval = *a;
  }
  // Unpaged callers keep the struct defaults of page 1 and size 50. Paged ones accept pages up to
  // 100000 and at most 100 rows per page.
  if (paged) {
    f.page = positive(ctx, "page", 1, 100000);
    f.pageSize = positive(ctx, "pageSize", 50, 100);
  }
  return f;
}

PaymentFilter readPaymentFilter(const http::Context& ctx) {
  PaymentFilter f;
  // "pending" is the only accepted value, and it restricts the list to payments still awaiting
  // authorization.
  if (const auto a = ctx.query("authorization")) {
    if (*a != "pending") http::failValidation({{"authorization", texts::kFilterInvalid}});
    f.pendingOnly = true;
  }
  f.paidFrom = dateParam(ctx, "paidFrom");
  f.paidTo = dateParam(ctx, "paidTo");
  f.page = positive(ctx, "page", 1, 100000);
  f.pageSize = positive(ctx, "pageSize", 50, 100);
  return f;
}

ObligationInput readObligation(const http::Context& ctx, const std::string& kind, bool create) {
  const auto& body = ctx.body();
  http::Fields f(body);
  ObligationInput in;
  // On create, each field is asked of `f` even when the body lacks it. On edit, only the keys the
  // body carries are read, and their `sent` flags mark what to change.
  auto has = [&](const char* name) { return create || body.contains(name); };
  in.contactId = optionalMember(f, body, "companyContactId", 36, true);
  // A receivable must name its counterparty when created; payables may omit it.
  if (create && kind == "receivable" && !in.contactId.value) f.issue("companyContactId", texts::kContactMissing);
  in.projectId = optionalMember(f, body, "projectId", 36, true);
  in.invoiceReference = optionalMember(f, body, "invoiceReference", 120);
  in.notes = optionalMember(f, body, "notes", 2000);
  // supplierId is read only for payables, and quoteId only when a receivable is created, so an
  // edit never carries a quote.
  if (kind == "payable") in.supplierId = optionalMember(f, body, "supplierId", 36, true);
  if (kind == "receivable" && create) in.quoteId = optionalMember(f, body, "quoteId", 36, true);
  if (has("concept")) {
    in.conceptText.sent = true;
    in.conceptText.value = trim(f.text("concept", 300, 0));
    if (in.conceptText.value.empty()) f.issue("concept", texts::kConceptMissing);
  }
  if (has("amount")) {
    in.amountCents.sent = true;
    const auto text = trim(f.text("amount", 40, 0));
    const auto cents = decimal::parseMoney(text);
    // Zero and negative amounts are refused just like unparseable text.
    if (!cents || *cents <= 0) f.issue("amount", texts::kAmountInvalid);
    else in.amountCents.value = *cents;
  }
  if (has("currency")) {
    in.currency.sent = true;
    std::string c = trim(f.text("currency", 10, 0));
    // The currency is upper-cased in ASCII before isCurrency checks it, so "mxn" is accepted as
    // "MXN".
    for (auto& ch : c)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (!isCurrency(c)) f.issue("currency", texts::kCurrencyInvalid);
    in.currency.value = c;
  }
  if (has("dueOn")) {
    in.dueOn.sent = true;
    in.dueOn.value = f.text("dueOn", 10, 0);
    if (!tz::parseDate(in.dueOn.value)) f.issue("dueOn", texts::kDateInvalid);
  }
  // For payables, an explicit requiresApproval must be a JSON boolean. A new payable that omits it
  // defaults to requiring approval, and receivables never set it.
  if (kind == "payable" && body.contains("requiresApproval")) {
    in.requiresApproval.sent = true;
    if (!body["requiresApproval"].is_boolean()) f.issue("requiresApproval", "Debe ser verdadero o falso.");
    else in.requiresApproval.value = body["requiresApproval"].get<bool>();
  } else if (kind == "payable" && create) {
    in.requiresApproval = {true, true};
  }
  // Edits carry the version the client last saw; creation reads none.
  if (!create) in.version = f.integer("version");
  // Called last, after every field has had its chance to add an issue.
  f.done();
  return in;
}

PaymentInput readPayment(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  PaymentInput in;
  // Unlike readObligation, a payment always reads its amount and currency, and the currency is
  // only trimmed here, not upper-cased.
  const auto cents = decimal::parseMoney(trim(f.text("amount", 40, 0)));
  if (!cents || *cents <= 0) f.issue("amount", texts::kAmountInvalid);
  else in.amountCents = *cents;
  in.currency = trim(f.text("currency", 10));
  in.paidOn = f.text("paidOn", 10);
  // paidOn is checked as a date only when it is non-empty.
  if (!in.paidOn.empty() && !tz::parseDate(in.paidOn)) f.issue("paidOn", texts::kDateInvalid);
  in.method = f.oneOf("method", kMethods);
  // Only `.value` is kept, so absent, null and blank all end up as nullopt.
  in.reference = optionalMember(f, body, "reference", 120).value;
  in.notes = optionalMember(f, body, "notes", 1000).value;
  in.receiptDocumentId = optionalMember(f, body, "receiptDocumentId", 36, true).value;
  f.done();
  return in;
}

Command readCommand(const http::Context& ctx, const std::string& field, size_t maxLength, size_t minLength,
                    const char* tooShort) {
  http::Fields f(ctx.body());
  Command c;
  // With minLength 0 the field may be absent or blank, and `text` stays nullopt. Otherwise, for
  // example, a reason of "  ab " trims to two characters and, with a minimum of 3, gets
  // `tooShort`.
  const auto raw = f.optionalText(field, maxLength);
  const auto trimmed = raw ? trim(*raw) : std::string();
  if (http::textLength(trimmed) < minLength) f.issue(field, tooShort);
  if (!trimmed.empty()) c.text = trimmed;
  c.version = f.integer("version");
  f.done();
  return c;
}

ReceiptInput readReceipt(const http::Context& ctx) {
  http::Fields f(ctx.body());
  ReceiptInput in;
  in.documentId = f.text("receiptDocumentId", 36);
  // A malformed id is reported as an unknown document rather than a format error; an empty id
  // passes this check.
  if (!in.documentId.empty() && !isUuid(in.documentId)) f.issue("receiptDocumentId", texts::kDocumentUnknown);
  in.version = f.integer("version");
  f.done();
  return in;
}

void obligation(http::JsonWriter& w, const store::Obligation& o, const std::string& today, bool seesProject) {
  const bool payable = o.kind == "payable";
  // The pending total is parsed back from its text form, and text that fails to parse counts as 0
  // for paymentStage.
  const auto pending = decimal::parseMoney(o.pendingAmount).value_or(0);
  // supplier is always written as null. projectName is blanked when the reader lacks the project,
  // and requiresApproval and approvalStatus are blanked for receivables.
  w.beginObject()
      .field("id", o.id)
      .field("kind", o.kind)
      .field("folio", o.folio)
      .key("company")
      .beginObject()
      .field("id", o.companyId)
      .field("name", o.companyName)
      .field("uiColor", o.companyColor)
      .endObject()
      .key("contact")
      .beginObject()
      .field("id", o.contactId)
      .field("displayName", o.contactName)
      .endObject()
      .key("supplier")
      .null()
      .field("projectId", o.projectId)
      .field("projectName", seesProject ? o.projectName : std::nullopt)
      .field("quoteId", o.quoteId)
      .field("quoteFolio", o.quoteFolio)
      .field("concept", o.conceptText)
      .field("amount", o.amount)
      .field("currency", o.currency)
      .field("dueOn", o.dueOn)
      .field("invoiceReference", o.invoiceReference)
      .field("notes", o.notes)
      .field("status", o.status)
      .field("overdue", isOverdue(o.status, o.dueOn, today))
      .field("paidAmount", o.paidAmount)
      .field("pendingAmount", o.pendingAmount)
      .field("balance", o.balance)
      .field("hasPayments", o.paymentRows > 0)
      .field("cancelledReason", o.cancelledReason)
      .field("requiresApproval", payable && o.requiresApproval)
      .field("approvalStatus", payable ? o.approvalStatus : std::nullopt)
      .field("paymentStage", paymentStage(o.kind, o.status, o.requiresApproval, o.approvalStatus, pending))
      .field("approvedAt", o.approvedAt ? std::optional(isoUtc(*o.approvedAt)) : std::nullopt)
      .field("approvedByName", o.approvedByName)
      .field("approvalComment", o.approvalComment)
      .field("version", o.version);
  w.endObject();
}

std::string obligationJson(const store::Obligation& o, const std::string& today, bool seesProject,
                           const std::vector<store::Payment>* payments) {
  http::JsonWriter w;
  obligation(w, o, today, seesProject);
  if (!payments) return w.take();
  // The detail: the same object with its payments.
  auto text = w.take();
  // The writer's text ends with the object's closing brace; dropping it lets the payments array be
  // appended as one more member before the brace is put back.
  text.pop_back();
  http::JsonWriter list;
  list.beginArray();
  for (const auto& p : *payments) payment(list, p);
  list.endArray();
  return text + ",\"payments\":" + list.take() + "}";
}

void payment(http::JsonWriter& w, const store::Payment& p) {
  const bool payable = p.kind == "payable";
  // Exactly one of receivableId and payableId is filled, chosen by the payment's kind; the other
  // is null.
  w.beginObject()
      .field("id", p.id)
      .field("companyId", p.companyId)
      .field("receivableId", payable ? std::nullopt : std::optional(p.obligationId))
      .field("payableId", payable ? std::optional(p.obligationId) : std::nullopt)
      .field("obligationFolio", p.folio)
      .field("obligationConcept", p.conceptText)
      .field("amount", p.amount)
      .field("currency", p.currency)
      .field("paidOn", p.paidOn)
      .field("method", p.method)
      .field("reference", p.reference)
      .field("notes", p.notes)
      .key("receipt");
  // receipt is an {id, title} object when a document is attached, with an empty title when none
  // was loaded, and null otherwise.
  if (p.receiptDocumentId)
    w.beginObject().field("id", *p.receiptDocumentId).field("title", p.receiptTitle.value_or("")).endObject();
  else w.null();
  w.field("voided", p.voided)
      .field("voidReason", p.voidReason)
      .field("authorizationStatus", p.authorization)
      .field("authorizationComment", p.authorizationComment)
      .field("createdByName", p.createdByName)
      .field("createdAt", isoUtc(p.createdAt))
      .field("version", p.version)
      .endObject();
}

std::string paymentJson(const store::Payment& p) {
  http::JsonWriter w;
  payment(w, p);
  return w.take();
}

std::string obligationPage(const std::vector<store::Obligation>& rows, const ListFilter& f, int64_t total,
                           const std::map<std::string, std::string>& outstanding, const std::string& today,
                           const std::vector<std::string>& projectCompanies) {
  http::JsonWriter w;
  // The reserve is only a size guess of about 900 bytes per obligation to avoid regrowing the
  // buffer; the output does not depend on it.
  w.reserve(rows.size() * 900 + 128).beginObject().key("items").beginArray();
  for (const auto& o : rows) {
    bool sees = false;
    // Project names are shown only for obligations whose company is listed in projectCompanies,
    // found by a linear scan for each row.
    for (const auto& c : projectCompanies) sees = sees || c == o.companyId;
    obligation(w, o, today, sees);
  }
  // page and pageSize echo the filter as read, and outstandingByCurrency holds one amount per
  // currency rather than a single total.
  w.endArray().field("page", f.page).field("pageSize", f.pageSize).field("total", total).key("outstandingByCurrency");
  writeMoneyMap(w, outstanding);
  return w.endObject().take();
}

std::string paymentPage(const std::vector<store::Payment>& rows, const PaymentFilter& f, int64_t total) {
  http::JsonWriter w;
  w.reserve(rows.size() * 600 + 64).beginObject().key("items").beginArray();
  for (const auto& p : rows) payment(w, p);
  w.endArray().field("page", f.page).field("pageSize", f.pageSize).field("total", total);
  return w.endObject().take();
}

}  // namespace tesela::modules::finance::wire
