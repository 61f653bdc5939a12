#include "seed/demo.h"

#include "db/database.h"

namespace tesela::seed {

void seedDemo(db::Database& db) {
  auto& conn = db.connection();
  auto existing = conn.prepare("SELECT COUNT(*) FROM companies");
  existing.step();
  if (existing.int64(0) > 0) return;
  struct DemoCompany {
    const char *id, *code, *slug, *name, *color;
  };
  const DemoCompany companies[] = {
      {"c0000000-0000-4000-8000-000000000001", "TSLP", "tesela-producciones", "Tesela Producciones", "#2563eb"},
      {"c0000000-0000-4000-8000-000000000002", "ACME", "acme", "Acme Eventos", "#16a34a"},
      {"c0000000-0000-4000-8000-000000000003", "CAZL", "costa-azul", "Costa Azul Viajes", "#d97706"},
  };
  conn.transaction([&] {
    auto insert = conn.prepare(
        "INSERT INTO companies (id, code, slug, name, color, created_at) VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& c : companies) {
      insert.bindAll(c.id, c.code, c.slug, c.name, c.color, "2026-01-05T15:00:00Z").run();
      insert.reset();
    }
  });
}

}  // namespace tesela::seed
