/*
 * Seeds demo approvals data: two approver roles, their members per company, three policies for one
 * company, and ten requests with evidence across every status. Each demo request is expanded by
 * insert into a full Request with its fingerprint, decision fields and counters, then written
 * through store together with its evidence rows. All times are derived from now, in milliseconds,
 * minus whole hours. Company and user ids come from seed/people.h.
 */
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/database.h"
#include "modules/approvals/module.h"
#include "modules/approvals/store.h"
#include "seed/people.h"

namespace tesela::modules::approvals {
namespace {

using namespace tesela::seed;
using nlohmann::json;

// One hour in milliseconds; hoursAgo and the settle delay are multiplied by it.
constexpr int64_t kHour = 3600000;
// Ids use separate ranges: 1–2 for roles, 11–13 for policies, 101–110 for requests, and 1000 + n ×
// 10 + i for evidence. A request therefore has room for at most ten evidence rows before its ids
// would overlap the next request's.
std::string approvalId(int n) { return demoId("0", n); }

// These two role ids also decide, in insert, which role name and assignee a request gets.
const std::string kGeneral = approvalId(1), kFinance = approvalId(2);

// kind is "note" or "link". label may be null, and insert then stores no label.
struct DemoEvidence {
  const char* kind;
  const char* label;
  const char* text;  // the note, or the link's address
};

// The entries in seed are aggregate-initialised by position, so reordering these fields changes
// their meaning. Trailing fields default to a pending request with no decision.
struct DemoRequest {
  int n;
  const char* company;
  const char* type;
  const char* title;
  const char* summary;
  // For discounts, amount is left absent here; insert replaces it with the proposal's discount
  // amount.
  std::optional<std::string> amount, currency, discountPct;
  json proposal;
  const char* requester;
  int hoursAgo;
  const char* status = "pending";
  const char* decider = nullptr;
  const char* comment = nullptr;  // decision comment, withdrawal or invalidation reason
  std::vector<DemoEvidence> evidence = {};
};

// Dereferences computeDiscount's result unchecked, so base must parse and pct must lie in (0,
// 100]. Example: "85000.00" at "30" gives discountAmount "25500.00" and finalAmount "59500.00".
json discount(const char* base, const char* pct, const char* client, const char* reason) {
  const auto d = *computeDiscount(base, pct);
  return {{"baseAmount", base}, {"discountAmount", d.discountAmount}, {"finalAmount", d.finalAmount},
          {"counterparty", client}, {"reason", reason}};
}

json payment(const char* payee, const char* what, const char* dueOn, const char* method) {
  return {{"payee", payee}, {"concept", what}, {"dueOn", dueOn}, {"method", method}};
}

// endsOn is always null. startsOn is null when not given.
json contract(const char* counterparty, std::optional<std::string> startsOn, std::vector<std::string> terms) {
  return {{"counterparty", counterparty}, {"startsOn", startsOn ? json(*startsOn) : json(nullptr)},
          {"endsOn", nullptr}, {"keyTerms", terms}};
}

void insert(db::Connection& conn, const DemoRequest& d, const Policy* policy, int64_t now) {
  // A request goes to the finance role only when its policy names that role. With no policy, or
  // any other role, it goes to Director General and is assigned to kDireccion.
  const bool finance = policy && policy->approverRoleId == kFinance;
  Request r{.id = approvalId(100 + d.n), .companyId = d.company, .subjectType = d.type, .title = d.title,
            .summary = d.summary, .proposalJson = d.proposal.dump(), .hashAlgorithm = kOwnHash, .status = d.status,
            .requestedBy = d.requester, .approverRoleId = finance ? kFinance : kGeneral,
            .approverRoleName = finance ? "Director de Finanzas" : "Director General", .amount = d.amount,
            .currency = d.currency, .discountPct = d.discountPct,
            .policyId = policy ? std::optional(policy->id) : std::nullopt,
            .policyName = policy ? std::optional(policy->name) : std::nullopt,
            .assignedTo = finance ? kNuevo : kDireccion, .requestedAt = now - d.hoursAgo * kHour,
            .evidenceCount = static_cast<int64_t>(d.evidence.size()),
            .allowSelfApproval = policy && policy->allowSelfApproval};
  // A discount's amount is the discount itself, the figure its policies are matched on.
  if (std::string(d.type) == "discount") r.amount = d.proposal["discountAmount"].get<std::string>();
  // This must come after the discount amount is set, because the fingerprint covers amount.
  // Hashing earlier would store a hash that staleReason's recomputation reports as
  // "hash_mismatch".
  r.subjectHash = fingerprint(r.subject());
  const std::string status = d.status;
  // Settled requests are treated as decided three hours after they were made.
  const int64_t settled = r.requestedAt + 3 * kHour;
  if (status == "approved" || status == "rejected") {
    r.decidedBy = d.decider;
    r.decidedAt = settled;
    if (d.comment) r.decisionComment = d.comment;
    // Only request 8 is decided by its own requester, which its discount policy permits through
    // allowSelfApproval.
    r.selfApproved = r.decidedBy == r.requestedBy;
  }
  if (status == "withdrawn" && d.comment) r.withdrawnReason = d.comment;
  // Request 7's reason is "content_changed", one of the codes staleReason produces.
  if (status == "invalidated") r.invalidatedReason = d.comment;
  // Settled rows get version 2, as if one update had followed the insert.
  r.version = status == "pending" ? 1 : 2;
  // The last argument becomes updated_at. store's kOwnRecent falls back to it when decided_at is
  // absent, as it is for withdrawn and invalidated rows.
  store::insertRequest(conn, r, status == "pending" ? r.requestedAt : settled);
  int i = 0;
  for (const auto& e : d.evidence) {
    const bool link = std::string(e.kind) == "link";
    // raise is false because evidenceCount was already set from d.evidence.size(); raising would
    // count each row twice.
    store::insertEvidence(conn,
                          {.id = approvalId(1000 + d.n * 10 + i++), .requestId = r.id, .kind = e.kind,
                           .createdBy = d.requester, .label = e.label ? std::optional<std::string>(e.label) : std::nullopt,
                           .note = link ? std::nullopt : std::optional<std::string>(e.text),
                           .url = link ? std::optional<std::string>(e.text) : std::nullopt, .createdAt = r.requestedAt},
                          r.requestedAt, false);
  }
}

}  // namespace

// Writes roles, memberships, policies and requests in that order, so the later rows can refer to
// the ids written before them.
void seed(db::Connection& conn, int64_t now) {
  auto role = conn.prepare("INSERT INTO approval_roles (id, role_key, name, created_at) VALUES (?, ?, ?, ?)");
  role.bindAll(kGeneral, kDefaultRoleKey, "Director General", now).run();
  // The prepared statement is reset before binding the second row. The membership loop below does
  // the same.
  role.reset();
  role.bindAll(kFinance, "director_finanzas", "Director de Finanzas", now).run();
  auto member = conn.prepare("INSERT INTO approval_role_members (role_id, company_id, user_id) VALUES (?, ?, ?)");
  // kDireccion holds Director General in all three companies. Only kTslp has a finance member,
  // kNuevo.
  for (const char* company : {kTslp, kAcme, kCazl}) {
    member.bindAll(kGeneral, company, kDireccion).run();
    member.reset();
  }
  member.bindAll(kFinance, kTslp, kNuevo).run();

  // Payments of 50000.00 MXN or more, with no upper bound. Request 1 (68500.00 MXN) falls under
  // it. Requests 4 and 6 are below the minimum and are paired with nullptr.
  const Policy payments{.id = approvalId(11), .companyId = kTslp, .name = "Pagos grandes", .subjectType = "payment",
                        .description = "Pagos desde 50,000 MXN los decide Finanzas.", .minAmount = "50000.00",
                        .currency = "MXN", .approverRoleId = kFinance, .priority = 10, .createdAt = now - 900 * kHour};
  const Policy discounts{.id = approvalId(12), .companyId = kTslp, .name = "Descuentos a clientes",
                         .subjectType = "discount", .minDiscountPct = "5.0000", .approverRoleId = kGeneral,
                         .allowSelfApproval = true, .priority = 20, .createdAt = now - 800 * kHour};
  // Inactive, so covers() rejects it. The contract requests are paired with nullptr.
  const Policy sponsorships{.id = approvalId(13), .companyId = kTslp, .name = "Contratos de patrocinio",
                            .subjectType = "contract", .description = "Sustituida por la regla por omisión.",
                            .approverRoleId = kGeneral, .isActive = false, .priority = 30,
                            .createdAt = now - 700 * kHour};
  // Each policy carries its own createdAt, so insertPolicy keeps that time rather than
  // substituting now.
  for (const auto* p : {&payments, &discounts, &sponsorships}) store::insertPolicy(conn, *p, now);

  // Policies are paired by hand rather than chosen with applicable(). Each pairing agrees with
  // what covers() gives for these data, such as request 9's USD payment in another company having
  // none.
  const std::vector<std::pair<DemoRequest, const Policy*>> requests = {
      {{1, kTslp, "payment", "Pago a Audio y Escenarios Profesionales",
        "Anticipo del 50 % del sonido para el congreso de Innova Farma.", "68500.00", "MXN", std::nullopt,
        payment("AEP Audio", "Anticipo de sonido y microfonía", "2026-12-22", "transfer"), kAsistente, 5, "pending",
        nullptr, nullptr,
        {{"note", "Cotización", "Se compararon tres proveedores; AEP fue el más bajo."},
         {"link", "Cotización de AEP", "https://aepaudio.com.mx/cotizaciones/2291"}}},
       &payments},
      {{2, kTslp, "discount", "Descuento para la boda Martínez", "El cliente contrata también la cena de ensayo.",
        std::nullopt, "MXN", "12.5000",
        discount("120000.00", "12.5", "Familia Martínez Ruiz", "Contrata dos eventos en la misma fecha."), kAsistente,
        26, "pending", nullptr, nullptr, {{"link", "Propuesta enviada", "https://docs.tesela.mx/propuestas/boda-martinez"}}},
       &discounts},
      {{3, kTslp, "contract", "Contrato de renta del Foro Reforma", "Renta anual del foro para ensayos.", std::nullopt,
        std::nullopt, std::nullopt,
        contract("Foro Reforma, S.A. de C.V.", "2027-01-15",
                 {"Renta mensual fija", "Cancelación con 60 días de aviso", "Incluye seguridad nocturna"}),
        kAsistente, 50, "pending", nullptr, nullptr, {{"note", nullptr, "El jurídico ya revisó el borrador."}}},
       nullptr},
      {{4, kTslp, "payment", "Pago de viáticos del equipo de montaje", "Viáticos de cinco personas, tres días.",
        "18000.00", "MXN", std::nullopt, payment("Equipo de montaje", "Viáticos Guadalajara", "2026-12-10", "cash"),
        kAsistente, 100, "approved", kDireccion, "Adelante.", {{"note", "Tabulador", "Según el tabulador de 2026."}}},
       nullptr},
      {{5, kTslp, "discount", "Descuento del 30 % a Hoteles Pacífico", "Lo pidieron para renovar el convenio.",
        std::nullopt, "MXN", "30.0000",
        discount("85000.00", "30", "Hoteles Pacífico", "Renovación del convenio anual."), kAsistente, 130, "rejected",
        kDireccion, "El margen no lo permite; ofrece 15 %.", {{"note", nullptr, "Llamaron dos veces esta semana."}}},
       &discounts},
      {{6, kTslp, "payment", "Pago de iluminación extra", "Iluminación adicional para el escenario B.", "9500.00",
        "MXN", std::nullopt, payment("Luz y Sombra", "Iluminación adicional", "2026-12-05", "transfer"), kAsistente,
        150, "withdrawn", nullptr, "El cliente canceló el escenario B.",
        {{"link", "Cotización", "https://luzysombra.mx/cot/881"}}},
       nullptr},
      {{7, kTslp, "contract", "Contrato con la banda Marea", "Tres presentaciones en diciembre.", "240000.00", "MXN",
        std::nullopt, contract("Marea Producciones", "2026-12-01", {"Tres fechas", "Anticipo del 40 %"}), kAsistente,
        170, "invalidated", nullptr, "content_changed", {{"note", nullptr, "La banda cambió las fechas."}}},
       nullptr},
      {{8, kTslp, "discount", "Descuento de lanzamiento para UVC", "Primer evento con la universidad.", std::nullopt,
        "MXN", "10.0000", discount("64000.00", "10", "Universidad del Valle Central", "Cliente nuevo estratégico."),
        kDireccion, 60, "approved", kDireccion, "Autorizado por ser el primer evento.",
        {{"note", "Contexto", "La universidad organiza cuatro eventos al año."}}},
       &discounts},
      {{9, kAcme, "payment", "Pago de renta de mobiliario", "Sillas y mesas para la expo de marzo.", "9800.00", "USD",
        std::nullopt, payment("Rentas del Norte", "Mobiliario para expo", "2027-01-20", "card"), kAsistente, 8,
        "pending", nullptr, nullptr, {{"link", "Catálogo", "https://rentasdelnorte.com/catalogo"}}},
       nullptr},
      {{10, kAcme, "contract", "Contrato de seguridad para la expo", "Seguridad privada durante tres días.",
        "45000.00", "MXN", std::nullopt, contract("Protección Integral", "2027-03-02", {"Doce elementos", "Tres turnos"}),
        kAsistente, 120, "approved", kDireccion, "De acuerdo.", {{"note", nullptr, "Mismo proveedor que en 2025."}}},
       nullptr},
  };
  for (const auto& [r, policy] : requests) insert(conn, r, policy, now);
}

}  // namespace tesela::modules::approvals
