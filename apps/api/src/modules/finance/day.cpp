/*
 * Reads the figures for the "My Day" and daily closure views with direct SQL over obligations and
 * payments. dueSoon lists open obligations due by a cut-off date, and dueSoonTotals groups that
 * same set by company, kind and currency. Both share the openDue tail, so each binds its
 * parameters in one order: company ids first, then the cut-off. pendingOf lists non-voided
 * payments still awaiting authorisation. collectionsOn lists the receivable payments that count as
 * paid on one day.
 */
#include <map>
#include <tuple>

#include "core/decimal.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/finance/module.h"
#include "modules/finance/rules.h"

namespace tesela::modules::finance {
namespace {

// Correlated subquery that gives each row its counterpart's display name: the organisation's trade
// name, else its legal name, else the contact's first and last name trimmed. It yields an empty
// string when none of these is found.
const char* kCounterpart =
    "COALESCE((SELECT COALESCE(og.trade_name, og.legal_name, TRIM(pc.first_name || ' ' || COALESCE(pc.last_name, ''))) "
    "FROM crm_company_contacts r LEFT JOIN crm_organizations og ON og.id = r.organization_id "
    "LEFT JOIN crm_contacts pc ON pc.id = r.contact_id WHERE r.id = o.company_contact_id), '')";

// Shared FROM/WHERE tail with one placeholder per company followed by one for the due cut-off.
// Because it uses due_on <= ? with no lower bound, already overdue obligations stay in the set.
std::string openDue(size_t companies) {
  return " FROM finance_obligations o WHERE o.company_id IN (" + http::placeholders(companies) +
         ") AND o.status IN ('open', 'partially_paid') AND o.due_on <= ?";
}

}  // namespace

std::vector<DayObligation> dueSoon(db::Connection& conn, const std::vector<std::string>& companies,
                                   const std::string& today, const std::string& until, int limit) {
  // An empty company list returns early, before the query would be built with an empty IN list.
  if (companies.empty()) return {};
  auto st = conn.prepare(std::string("SELECT o.id, o.company_id, o.kind, o.folio, o.concept, ") + kCounterpart +
                         ", o.balance, o.currency, o.due_on, o.status, o.requires_approval, o.approval_status, "
                         "o.pending_amount" + openDue(companies.size()) + " ORDER BY o.due_on, o.folio, o.id LIMIT " +
                         std::to_string(limit));
  // Placeholders are 1-based and bound in the order the SQL names them. With two companies, the
  // ids take positions 1 and 2 and `until` takes 3.
  int i = 0;
  for (const auto& c : companies) st.bind(++i, c);
  st.bind(++i, until);
  std::vector<DayObligation> out;
  while (st.step()) {
    // Columns 0 to 9 fill the first ten fields of DayObligation in their declared order. Columns
    // 10 to 12 are read only to work out the payment stage.
    DayObligation d{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                    st.text(6), st.text(7), st.text(8), st.text(9)};
    // A pending amount that fails to parse counts as zero cents.
    d.paymentStage = paymentStage(d.kind, d.status, st.int64(10) != 0, st.optionalText(11),
                                  decimal::parseMoney(st.text(12)).value_or(0));
    d.overdue = isOverdue(d.status, d.dueOn, today);
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<DayTotal> dueSoonTotals(db::Connection& conn, const std::vector<std::string>& companies,
                                    const std::string& until) {
  if (companies.empty()) return {};
  auto st = conn.prepare("SELECT o.company_id, o.kind, o.currency, o.balance" + openDue(companies.size()));
  int i = 0;
  for (const auto& c : companies) st.bind(++i, c);
  st.bind(++i, until);
  // Keyed by (company, kind, currency), so the output comes out sorted by those three. `first`
  // holds the balance in cents and `second` holds the row count.
  std::map<std::tuple<std::string, std::string, std::string>, std::pair<int64_t, int64_t>> sums;  // cents, count
  while (st.step()) {
    auto& s = sums[{st.text(0), st.text(1), st.text(2)}];
    // If the addition fails, the sum keeps its earlier value and that row's balance is left out,
    // but the row is still counted below.
    s.first = decimal::add(s.first, decimal::parseMoney(st.text(3)).value_or(0)).value_or(s.first);
    ++s.second;
  }
  std::vector<DayTotal> out;
  for (const auto& [key, s] : sums)
    out.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), decimal::formatMoney(s.first), s.second});
  return out;
}

std::vector<PendingPayment> pendingOf(db::Connection& conn, const std::string& companyId, int limit) {
  auto st = conn.prepare(
      "SELECT p.id, o.id, o.kind, o.folio, o.concept, p.amount, p.currency, p.paid_on FROM finance_payments p "
      "JOIN finance_obligations o ON o.id = p.obligation_id WHERE p.company_id = ? AND p.voided = 0 AND "
      "p.authorization_status = 'pending' ORDER BY p.created_at, p.id LIMIT " + std::to_string(limit));
  st.bind(1, companyId);
  std::vector<PendingPayment> out;
  while (st.step())
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), st.text(7)});
  return out;
}

std::vector<Collection> collectionsOn(db::Connection& conn, const std::string& companyId, const std::string& day) {
  // Keeps only receivable payments that are not voided and are authorized or not_required. That is
  // the same set derive counts as paid. Ties on created_at are broken by id, so the order is
  // stable.
  auto st = conn.cached(
      "SELECT p.id, o.concept, p.amount, p.currency, CASE WHEN p.receipt_document_id IS NULL THEN 0 ELSE 1 END FROM finance_payments p "
      "JOIN finance_obligations o ON o.id = p.obligation_id WHERE p.company_id = ? AND p.paid_on = ? AND "
      "o.kind = 'receivable' AND p.voided = 0 AND p.authorization_status IN ('authorized', 'not_required') "
      "ORDER BY p.created_at, p.id");
  st->bindAll(companyId, day);
  std::vector<Collection> out;
  while (st->step()) out.push_back({st->text(0), st->text(1), st->text(2), st->text(3), st->int64(4) != 0});
  return out;
}

}  // namespace tesela::modules::finance
