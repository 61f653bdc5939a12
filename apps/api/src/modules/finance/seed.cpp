/*
 * Fills the finance tables with demonstration data for three fixed companies. Each company that
 * has active contacts gets the same list of receivables and payables, along with their payments.
 * Every obligation is inserted as open and unpaid, with its full amount as its balance. Its
 * payments are then inserted and, where the demo row says so, voided, and only after that is
 * handlers::refigure called on it. Due dates and paid dates are counted in days from the local
 * date of nowMs, so the data stays relative to whenever it is seeded.
 */
#include "core/crypto.h"
#include "core/decimal.h"
#include "core/timezone.h"
#include "db/database.h"
#include "modules/finance/handlers.h"
#include "modules/finance/module.h"
#include "modules/finance/store.h"
#include "seed/people.h"

namespace tesela::modules::finance {
namespace {

// One demo payment. Its amount is decimal text like the obligation's, and its currency is always
// taken from the obligation it belongs to.
struct DemoPayment {
  const char* amount;
  int daysAgo;
  const char* authorization;  // not_required, authorized or pending
  const char* voidReason;     // nullptr when effective
};
struct DemoObligation {
  const char* kind;
  const char* conceptText;
  const char* amount;
  const char* currency;
  int dueInDays;  // negative: overdue
  bool requiresApproval;
  // Read only for payables: a payable whose value is nullptr is stored as scheduled, and a
  // receivable gets no approval status at all.
  const char* approvalStatus;
  std::vector<DemoPayment> payments;
};

// Built once on first call and shared by every company; each company gets every row under its own
// ids and folios.
const std::vector<DemoObligation>& demo() {
  static const std::vector<DemoObligation> rows = {
      {"receivable", "Producción de video promocional", "129920.00", "MXN", 12, false, nullptr, {{"50000.00", 10, "not_required", nullptr}}},
      {"receivable", "Anticipo de gira de verano", "85000.00", "MXN", -6, false, nullptr, {}},
      {"receivable", "Cobertura de evento corporativo", "42500.50", "MXN", 1, false, nullptr, {}},
      {"receivable", "Diseño de escenografía", "38000.00", "MXN", 20, false, nullptr, {{"38000.00", 3, "not_required", nullptr}}},
      {"receivable", "Sesión fotográfica de campaña", "18500.00", "MXN", -15, false, nullptr,
       {{"5000.00", 20, "not_required", nullptr}, {"3000.00", 12, "not_required", "Depósito duplicado por el banco"}}},
      {"receivable", "Licencia de uso de canción", "4200.00", "USD", 5, false, nullptr, {{"1200.00", 2, "not_required", nullptr}}},
      {"receivable", "Presentación en festival", "9800.00", "USD", 30, false, nullptr, {}},
      {"receivable", "Renta de equipo de audio", "23200.00", "MXN", 3, false, nullptr, {}},
      {"receivable", "Postproducción de documental", "156000.00", "MXN", 45, false, nullptr, {}},
      {"receivable", "Coordinación de conferencia de prensa", "27600.00", "MXN", -2, false, nullptr, {}},
      {"receivable", "Mezcla y masterización", "1500.00", "USD", 9, false, nullptr, {}},
      {"receivable", "Talleres de capacitación", "31000.00", "MXN", 60, false, nullptr, {}},
      {"payable", "Hospedaje del equipo técnico", "48700.00", "MXN", 1, true, "scheduled", {}},
      {"payable", "Transporte de escenario", "36250.00", "MXN", 4, true, "requested", {}},
      {"payable", "Renta de foro", "92800.00", "MXN", 15, true, "authorized", {{"30000.00", 5, "authorized", nullptr}}},
      {"payable", "Catering para rodaje", "18400.00", "MXN", 2, true, "scheduled", {{"6000.00", 1, "pending", nullptr}}},
      {"payable", "Iluminación robótica", "2750.00", "USD", -4, true, "scheduled", {{"1000.00", 2, "pending", nullptr}}},
      {"payable", "Honorarios de talento externo", "65000.00", "MXN", -9, false, nullptr, {{"20000.00", 15, "not_required", nullptr}}},
      {"payable", "Boletos de avión", "1890.00", "USD", 6, false, nullptr, {{"1890.00", 3, "not_required", nullptr}}},
      {"payable", "Licencias de software de edición", "12400.00", "MXN", 25, false, nullptr, {}},
      {"payable", "Seguridad del evento", "22000.00", "MXN", 10, true, "requested", {}},
      {"payable", "Producción de mercancía", "54000.00", "MXN", 35, true, "scheduled", {}},
      {"payable", "Agencia de viajes: gira", "3600.00", "USD", 18, true, "authorized", {}},
      {"payable", "Servicios contables externos", "9500.00", "MXN", -1, false, nullptr, {}},
  };
  return rows;
}

// Up to 12 active contacts that are neither deleted nor merged, in id order, so the assignment in
// seed is repeatable for the same data.
std::vector<std::string> contactsOf(db::Connection& conn, const std::string& companyId) {
  auto st = conn.prepare(
      "SELECT id FROM crm_company_contacts WHERE company_id = ? AND deleted_at IS NULL AND merged_into_id IS NULL "
      "AND status = 'active' ORDER BY id LIMIT 12");
  st.bind(1, companyId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

}  // namespace

void seed(db::Connection& conn, int64_t nowMs) {
  const std::string today = tz::localDate(nowMs);
  for (const char* company : {seed::kTslp, seed::kAcme, seed::kCazl}) {
    const auto contacts = contactsOf(conn, company);
    // A company with no active contact is skipped entirely, because each obligation needs a
    // contact and the modulo below would otherwise divide by zero.
    if (contacts.empty()) continue;
    // Counts this company's obligations only, so contact assignment restarts for each company.
    // With 5 contacts, demo rows 0 and 5 both get contacts[0].
    size_t n = 0;
    for (const auto& d : demo()) {
      // The folio comes from store::nextFolio, which raises the company's counter for that kind,
      // so numbering continues past folios already issued.
      store::Obligation o{.id = crypto::uuid(), .companyId = company, .kind = d.kind,
                          .folio = store::nextFolio(conn, company, d.kind), .contactId = contacts[n++ % contacts.size()],
                          .conceptText = d.conceptText, .amount = d.amount, .currency = d.currency,
                          .dueOn = tz::addDays(today, d.dueInDays), .status = "open", .paidAmount = "0.00",
                          .pendingAmount = "0.00", .balance = d.amount, .requiresApproval = d.requiresApproval,
                          .approvalStatus = std::string(d.kind) == "payable"
                                                ? std::optional<std::string>(d.approvalStatus ? d.approvalStatus : "scheduled")
                                                : std::nullopt,
                          .createdBy = seed::kAsistente};
      // The INSERT in insertObligation names neither approved_at nor approved_by, so these two
      // values travel only on o as it is passed to handlers::refigure.
      if (o.approvalStatus == "authorized") o.approvedAt = nowMs, o.approvedBy = seed::kDireccion;
      store::insertObligation(conn, o, nowMs);
      // paidOn is today minus daysAgo; for example, the first receivable's payment is dated 10
      // days before today.
      for (const auto& p : d.payments) {
        const std::string id = crypto::uuid();
        store::insertPayment(conn, {.id = id, .companyId = company, .obligationId = o.id, .amount = p.amount,
                                    .currency = d.currency, .paidOn = tz::addDays(today, -p.daysAgo),
                                    .method = "transfer", .authorization = p.authorization,
                                    .createdBy = seed::kAsistente},
                             nowMs);
        // The payment is inserted first and voided afterwards, so a voided demo payment keeps its
        // id, amount and authorization alongside the void reason.
        if (p.voidReason) store::voidPayment(conn, id, p.voidReason, nowMs);
      }
      // Called only after all of this obligation's payments and voids are written.
      handlers::refigure(conn, o, nowMs);
    }
  }
}

}  // namespace tesela::modules::finance
