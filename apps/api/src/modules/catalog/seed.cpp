/*
 * Fills the three demo companies with the same catalogue: two transferred IVA rates each, a
 * withholding rate in the first company, and forty concepts with fixed ids, most of them with a
 * cost. The statements are prepared once and reset after each run so they can be bound again.
 * Prices and costs pass through the decimal parser and formatter, so seeded figures have the same
 * normalised form as figures the API writes.
 */
#include <cstdio>
#include <string>

#include "core/decimal.h"
#include "db/database.h"
#include "modules/catalog/module.h"
#include "modules/crm/module.h"
#include "seed/people.h"

namespace tesela::modules::catalog {
namespace {

// Fixed ids: rates 7a5e…, concepts ca7a…; the company's number and the row's in the last part.
std::string fixedId(const char* head, int company, int n) {
  // When head has eight characters the format gives 8-4-4-4-12 groups. For example,
  // fixedId("ca7a0000", 2, 5) gives ca7a0000-0000-4000-8000-000002000005, and 48 bytes hold that
  // with room to spare.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s-0000-4000-8000-%06d%06d", head, company, n);
  return buf;
}

struct Concept {
  const char *sku, *name, *unit, *price, *cost;  // cost null: none yet
};

// Forty concepts of an events group, in every unit; a few without cost.
const Concept kConcepts[] = {
    {"AUD-01", "Sonido para evento mediano", "servicio", "18500", "11200"},
    {"AUD-02", "Sonido para concierto", "servicio", "64000", "41500"},
    {"ILU-01", "Iluminación escénica básica", "servicio", "15800", "9300"},
    {"ILU-02", "Iluminación arquitectónica", "servicio", "22400", "14100"},
    {"VID-01", "Pantalla LED 3×2 m", "día", "12500", "7800"},
    {"VID-02", "Proyector y pantalla", "día", "4200", "2300"},
    {"TAR-01", "Tarima modular 8×6 m", "día", "9800", "6100"},
    {"PLA-01", "Planta de luz 60 kVA", "día", "7400", "4900"},
    {"COO-01", "Coordinación de evento", "evento", "14000", "6000"},
    {"COO-02", "Coordinación de boda", "evento", "21000", "9000"},
    {"PRO-01", "Producción ejecutiva", "proyecto", "48000", "26000"},
    {"PRO-02", "Dirección de escena", "proyecto", "32000", "18500"},
    {"STA-01", "Staff de montaje", "hora", "180", "115"},
    {"STA-02", "Técnico de audio", "hora", "450", "290"},
    {"STA-03", "Técnico de iluminación", "hora", "420", "270"},
    {"STA-04", "Edecán", "hora", "260", "170"},
    {"SEG-01", "Seguridad por elemento", "hora", "210", "140"},
    {"MUS-01", "Canción especial del grupo", "canción", "3500", "1800"},
    {"MUS-02", "Arreglo musical", "canción", "6800", "3900"},
    {"MUS-03", "Grabación de canción", "canción", "9500", "5200"},
    {"MOB-01", "Silla Tiffany", "pieza", "45", "22"},
    {"MOB-02", "Mesa redonda para 10", "pieza", "180", "95"},
    {"MOB-03", "Mantel de lino", "pieza", "85", "38.5"},
    {"MOB-04", "Sala lounge", "pieza", "2400", "1350"},
    {"FLO-01", "Centro de mesa floral", "pieza", "950", "520"},
    {"FLO-02", "Arco floral", "pieza", "8600", "4700"},
    {"ALI-01", "Banquete tres tiempos", "pieza", "780", "455"},
    {"ALI-02", "Barra de café", "evento", "6500", "3600"},
    {"ALI-03", "Barra libre nacional", "evento", "24000", "15200"},
    {"FOT-01", "Fotografía de evento", "evento", "16500", "8800"},
    {"FOT-02", "Video de evento", "evento", "22000", "12400"},
    {"DRN-01", "Toma aérea con dron", "hora", "2600", nullptr},
    {"TRN-01", "Transporte de equipo", "servicio", "5800", "3900"},
    {"TRN-02", "Camioneta con chofer", "día", "3400", "2200"},
    {"BOD-01", "Bodegaje de equipo", "mes", "8500", "5100"},
    {"RED-01", "Manejo de redes del evento", "mes", "12000", nullptr},
    {"RED-02", "Campaña de difusión", "mes", "18000", nullptr},
    {"LIC-01", "Licencia de música ambiental", "mes", "1450.50", "980.25"},
    {"PER-01", "Gestión de permisos", "proyecto", "9500", nullptr},
    {nullptr, "Asesoría de imagen", "hora", "1200.0050", "640"},
};

}  // namespace

void seed(db::Connection& conn, int64_t nowMs) {
  // Index c selects the company; fixedId receives c + 1, so the first company's ids carry 000001
  // in their last group.
  const char* companies[] = {seed::kTslp, seed::kAcme, seed::kCazl};
  auto rate = conn.prepare(
      "INSERT INTO tax_rates (id, company_id, name, kind, rate, is_active, is_default, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto item = conn.prepare(
      "INSERT INTO catalog_items (id, company_id, sku, name, name_folded, sku_folded, description, unit, unit_price, "
      "currency, default_tax_rate_id, is_active, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, 'MXN', ?, ?, ?, ?)");
  auto cost = conn.prepare(
      "INSERT INTO catalog_item_costs (catalog_item_id, unit_cost, currency, created_at, updated_at) "
      "VALUES (?, ?, 'MXN', ?, ?)");
  for (int c = 0; c < 3; ++c) {
    const std::string iva16 = fixedId("7a5e0000", c + 1, 1), iva8 = fixedId("7a5e0000", c + 1, 2);
    // Each company's 16 % rate is its default; the 8 % rate is active but not the default.
    rate.bindAll(iva16, companies[c], "IVA 16 %", "transferred", "0.160000", true, true, nowMs, nowMs).run();
    rate.reset();
    rate.bindAll(iva8, companies[c], "IVA 8 %", "transferred", "0.080000", true, false, nowMs, nowMs).run();
    rate.reset();
    if (c == 0) {
      // Shown in the list, never applied to a quote.
      rate.bindAll(fixedId("7a5e0000", 1, 3), companies[c], "Retención ISR 10 %", "withholding", "0.100000", true,
                   false, nowMs, nowMs)
          .run();
      rate.reset();
    }
    // n counts concepts from 1 within each company. It also decides the tax choice and which rows
    // are retired below.
    int n = 0;
    for (const auto& k : kConcepts) {
      const std::string id = fixedId("ca7a0000", c + 1, ++n);
      const auto sku = k.sku ? std::optional<std::string>(k.sku) : std::nullopt;
      // The last concept has no sku, so both sku and its folded form are bound as NULL.
      const auto skuFolded = k.sku ? std::optional(crm::foldName(k.sku)) : std::nullopt;
      // Costa Azul sells some concepts at the border rate; two concepts are retired.
      const auto& tax = c == 2 && n % 3 == 0 ? iva8 : iva16;
      item.bindAll(id, companies[c], sku, k.name, crm::foldName(k.name), skuFolded, k.unit,
                   decimal::formatFigure(*decimal::parseFigure(k.price)), tax, n != 19 && n != 35, nowMs, nowMs)
          .run();
      item.reset();
      // Rows with a null cost, such as DRN-01, get no cost row, so their concepts read back with
      // no cost and no cost version.
      if (k.cost) {
        cost.bindAll(id, decimal::formatFigure(*decimal::parseFigure(k.cost)), nowMs, nowMs).run();
        cost.reset();
      }
    }
  }
}

}  // namespace tesela::modules::catalog
