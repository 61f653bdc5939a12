/*
 * Fills demo data for the quotes module. Each of three demo companies gets two issuers, three
 * cities, four price rules, two packages with their items, and builder settings. Then up to three
 * drafts for one company are made on its first contacts. All ids come from fixedId. Each prepared
 * statement is reused row after row and reset after every run. Draft amounts go through the same
 * calculate and formatting as composed versions, so a seeded draft is stored like a created one.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "core/timezone.h"
#include "db/database.h"
#include "modules/quotes/module.h"
#include "modules/quotes/rules.h"
#include "modules/quotes/store.h"
#include "seed/people.h"

namespace tesela::modules::quotes {
namespace {

// Fixed ids: issuers 1e6a…, cities c177…, rules 9e1e…, event types 9ac7…, quotes 90a7…, their versions 90a8… and lines 90a9…
std::string fixedId(const char* head, int company, int n) {
  char buf[48];
  // The company number and the item number each fill six digits: fixedId("1e6a0000", 2, 1) gives
  // "1e6a0000-0000-4000-8000-000002000001".
  std::snprintf(buf, sizeof buf, "%s-0000-4000-8000-%06d%06d", head, company, n);
  return buf;
}

// Figures are decimal text for parseFigure; a null cost means the line has no cost, and concept 0
// means no catalogue link.
struct Line {
  int conceptNo;  // number of the catalogue's demo concept
  const char *description, *unit, *quantity, *price, *discount, *cost;
};
struct Draft {
  const char* title;
  std::vector<Line> lines;
};

// The second draft's last line has no cost and no concept, so that draft is stored with
// costsComplete false.
const Draft kDrafts[] = {
    {"Boda en jardín, 180 invitados",
     {{2, "Sonido para concierto", "servicio", "1", "64000", "10", "41500"},
      {21, "Silla Tiffany", "pieza", "180", "45", "0", "22"},
      {10, "Coordinación de boda", "evento", "1", "21000", "0", "9000"}}},
    {"Congreso anual, dos días",
     {{5, "Pantalla LED 3×2 m", "día", "2", "12500", "5", "7800"},
      {14, "Técnico de audio", "hora", "16", "450", "0", "290"},
      {0, "Traducción simultánea", "servicio", "1", "18000.50", "0", nullptr}}},
    {"Lanzamiento de producto", {{30, "Fotografía de evento", "evento", "1", "16500", "12.5", "8800"}}},
};

}  // namespace

void seed(db::Connection& conn, int64_t nowMs) {
  const char* companies[] = {seed::kTslp, seed::kAcme, seed::kCazl};
  const char* names[][2] = {{"Tesela Producciones, S.A. de C.V.", "Tesela Eventos del Bajío, S. de R.L."},
                            {"Acme Eventos, S.A. de C.V.", "Acme Renta de Equipo, S.A.S."},
                            {"Costa Azul Viajes, S.A. de C.V.", "Costa Azul Receptivo, S.C."}};
  auto issuer = conn.prepare(
      "INSERT INTO legal_entities (id, company_id, legal_name, rfc, status, is_default, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  for (int c = 0; c < 3; ++c) {
    // The first issuer of each company is confirmed and the default one.
    issuer.bindAll(fixedId("1e6a0000", c + 1, 1), companies[c], names[c][0], "TPR050101AB1", "confirmed", true, nowMs)
        .run();
    issuer.reset();
    // Its fiscal data are still being confirmed: the PDF says so.
    issuer.bindAll(fixedId("1e6a0000", c + 1, 2), companies[c], names[c][1], nullptr, "pending_confirmation", false,
                   nowMs)
        .run();
    issuer.reset();
  }

  // Pricing lists: three cities (the first is the base), rules of every kind, event
  // types and the conditions.
  struct CityRow {
    const char *name, *state, *travel, *perDiem;
    int days;
  };
  const CityRow cityRows[] = {{"Ciudad de México", "CDMX", "0", "0", 1},
                              {"Guadalajara", "Jalisco", "3800", "1450", 2},
                              {"Cancún", "Quintana Roo", "6200.50", "1900", 3}};
  auto city = conn.prepare(
      "INSERT INTO quote_cities (id, company_id, name, state, travel_cost, per_diem, currency, default_days, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, 'MXN', ?, ?, ?)");
  auto settings = conn.prepare(
      "INSERT INTO quote_builder_settings (company_id, tax_rate_id, advance_pct, payment_terms, base_city_id, crew_size, "
      "updated_at) VALUES (?, NULL, '50.0000', ?, ?, 2, ?)");
  auto rule = conn.prepare(
      "INSERT INTO price_rules (id, company_id, name, kind, applies_to, factor, start_md, end_md, weekdays, "
      "min_attendees, max_attendees, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto packageRow = conn.prepare(
      "INSERT INTO quote_packages (id, company_id, name, description, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)");
  auto packageItem = conn.prepare(
      "INSERT INTO quote_package_items (package_id, position, catalog_item_id, quantity, per_attendees) "
      "VALUES (?, ?, ?, ?, ?)");
  for (int c = 0; c < 3; ++c) {
    int k = 0;
    for (const auto& r : cityRows) {
      // Each figure is parsed and formatted again, so the row holds formatFigure's form rather
      // than the literal; the dereference relies on every literal parsing.
      city.bindAll(fixedId("c1770000", c + 1, ++k), companies[c], r.name, r.state,
                   decimal::formatFigure(*decimal::parseFigure(r.travel)),
                   decimal::formatFigure(*decimal::parseFigure(r.perDiem)), r.days, nowMs, nowMs)
          .run();
      city.reset();
    }
    struct RuleRow {
      const char *name, *kind, *appliesTo, *factor, *startMd, *endMd, *weekdays;
      std::optional<int64_t> minAttendees, maxAttendees;
    };
    // The December season runs across the year end, from 12-01 to 01-06; the attendance rules set
    // only a minimum or only a maximum.
    const RuleRow ruleRows[] = {
        {"Temporada alta de diciembre", "season", "all", "1.2000", "12-01", "01-06", nullptr, {}, {}},
        {"Fin de semana", "weekday", "services", "1.1000", nullptr, nullptr, "5,6", {}, {}},
        {"Eventos masivos", "attendance", "all", "1.1500", nullptr, nullptr, nullptr, 1000, {}},
        {"Evento íntimo", "attendance", "services", "0.9000", nullptr, nullptr, nullptr, {}, 50},
    };
    int ruleNo = 0;
    for (const auto& r : ruleRows) {
      rule.bindAll(fixedId("9e1e0000", c + 1, ++ruleNo), companies[c], r.name, r.kind, r.appliesTo, r.factor,
                   r.startMd ? std::optional<std::string>(r.startMd) : std::nullopt,
                   r.endMd ? std::optional<std::string>(r.endMd) : std::nullopt,
                   r.weekdays ? std::optional<std::string>(r.weekdays) : std::nullopt, r.minAttendees, r.maxAttendees,
                   nowMs, nowMs)
          .run();
      rule.reset();
    }
    // Event types: a wedding by blocks of guests, and a conference.
    packageRow.bindAll(fixedId("9ac70000", c + 1, 1), companies[c], "Boda", "Sonido, mobiliario y coordinación.", nowMs,
                       nowMs)
        .run();
    packageRow.reset();
    packageRow.bindAll(fixedId("9ac70000", c + 1, 2), companies[c], "Congreso", "Pantalla, audio y staff por día.", nowMs,
                       nowMs)
        .run();
    packageRow.reset();
    const struct {
      int package, position, conceptNo;
      const char* quantity;
      std::optional<int64_t> perAttendees;
    } packageItems[] = {{1, 1, 1, "1", {}}, {1, 2, 21, "10", 10}, {1, 3, 22, "1", 10}, {1, 4, 10, "1", {}},
                        {2, 1, 5, "1", {}}, {2, 2, 14, "8", {}}, {2, 3, 13, "2", 50}};
    for (const auto& i : packageItems) {
      // The package number picks one of the two fixed package ids above; the concept number builds
      // a fixed catalogue item id.
      packageItem.bindAll(fixedId("9ac70000", c + 1, i.package), i.position, fixedId("ca7a0000", c + 1, i.conceptNo),
                          decimal::formatFigure(*decimal::parseFigure(i.quantity)), i.perAttendees)
          .run();
      packageItem.reset();
    }
    // The base city is each company's first city, the one fixedId gives item number 1.
    settings.bindAll(companies[c], "50 % de anticipo y el resto cinco días antes del evento.", fixedId("c1770000", c + 1, 1),
                     nowMs)
        .run();
    settings.reset();
  }

  // Drafts of Tesela Producciones on its first clients.
  std::vector<std::string> clients;
  // Up to three active, unmerged contacts of Tesela Producciones, in id order; kDrafts[n] goes to
  // the n-th one.
  auto st = conn.prepare(
      "SELECT id FROM crm_company_contacts WHERE company_id = ? AND deleted_at IS NULL AND merged_into_id IS NULL "
      "ORDER BY id LIMIT 3");
  st.bind(1, seed::kTslp);
  while (st.step()) clients.push_back(st.text(0));
  const std::string iva16 = "7a5e0000-0000-4000-8000-000001000001";
  int n = 0;
  for (const auto& d : kDrafts) {
    // With fewer contacts than drafts, the remaining drafts are skipped.
    if (static_cast<size_t>(n) >= clients.size()) break;
    ++n;
    std::vector<CalcLine> calc;
    for (const auto& l : d.lines) {
      // Every seeded line is taxed at 160000 millionths (16 %). The first line gives gross
      // 6,400,000 cents, discount 640,000, net 5,760,000 and tax 921,600.
      CalcLine x{.quantity = *decimal::parseFigure(l.quantity), .unitPrice = *decimal::parseFigure(l.price),
                 .discountPct = *decimal::parseFigure(l.discount), .rate = 160000};
      if (l.cost) x.unitCost = decimal::parseFigure(l.cost);
      calc.push_back(x);
    }
    // The dereference relies on the seed figures always fitting in 64 bits.
    const auto amounts = *calculate(calc);
    store::Quote q;
    q.id = fixedId("90a70000", 1, n);
    q.companyId = seed::kTslp;
    // The number comes from the same company counter that createQuote uses.
    q.number = quoteNumber(store::nextNumber(conn, q.companyId));
    q.title = d.title;
    q.status = "draft";
    q.createdBy = seed::kAsistente;
    auto& v = q.current;
    v.id = fixedId("90a80000", 1, n);
    v.quoteId = q.id;
    v.companyContactId = clients[n - 1];
    // The second draft names the pending issuer, so its preview shows the fiscal-data warning.
    v.issuerLegalEntityId = fixedId("1e6a0000", 1, n == 2 ? 2 : 1);
    v.currency = "MXN";
    v.validUntil = tz::addDays(tz::localDate(nowMs), 30);
    v.termsText = "Anticipo del 50 % para reservar la fecha; el resto cinco días antes del evento.";
    using decimal::formatMoney;
    v.subtotal = formatMoney(amounts.subtotal), v.discountTotal = formatMoney(amounts.discountTotal);
    v.taxTotal = formatMoney(amounts.taxTotal), v.total = formatMoney(amounts.total);
    v.costTotal = formatMoney(amounts.costTotal), v.estimatedMargin = formatMoney(amounts.estimatedMargin);
    v.costsComplete = amounts.costsComplete;
    if (amounts.estimatedMarginPct) v.estimatedMarginPct = decimal::formatPercent(*amounts.estimatedMarginPct);
    for (size_t i = 0; i < d.lines.size(); ++i) {
      const auto& l = d.lines[i];
      v.items.push_back(
          {.id = fixedId("90a90000", n, static_cast<int>(i) + 1),
           .description = l.description,
           .unit = l.unit,
           .quantity = decimal::formatFigure(calc[i].quantity),
           .unitPrice = decimal::formatFigure(calc[i].unitPrice),
           .discountPct = decimal::formatFigure(calc[i].discountPct),
           .lineTotal = formatMoney(amounts.lines[i].total),
           .lineTax = formatMoney(amounts.lines[i].tax),
           .catalogItemId = l.conceptNo ? std::optional(fixedId("ca7a0000", 1, l.conceptNo)) : std::nullopt,
           .taxRateId = iva16,
           .unitCost = l.cost ? std::optional(decimal::formatFigure(*calc[i].unitCost)) : std::nullopt});
    }
    store::insertQuote(conn, q, nowMs);
  }
}

}  // namespace tesela::modules::quotes
