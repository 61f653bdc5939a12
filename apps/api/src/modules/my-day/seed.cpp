/*
 * Inserts a fixed set of demo priorities for two companies, dated yesterday and today relative to
 * the local day of nowMs. The set covers the active, done, proposed and declined states, proposals
 * between people and one carried-over item. Ids are derived from each row's number, so the rows
 * can point to one another.
 */
#include <optional>
#include <string>
#include <vector>

#include "core/timezone.h"
#include "db/database.h"
#include "modules/my-day/module.h"
#include "seed/people.h"

namespace tesela::modules::my_day {

using namespace tesela::seed;

void seed(db::Connection& conn, int64_t nowMs) {
  // today is a day count; adding dayOffset (-1 or 0) and passing it to civilFromDays yields the
  // date stored in the day column.
  const int64_t today = tz::localDay(nowMs);
  // n feeds demoId("9", n) to give each row a fixed id. carriedFrom is 0 for none, or else the n
  // of the source row: row 4 repeats row 1's title from the day before.
  struct DemoPriority {
    int n;
    const char* company;
    const char* owner;
    int dayOffset;
    const char* title;
    const char* note;
    const char* status;
    const char* proposedBy;
    int carriedFrom;
    const char* reason;
    int position;
  };
  // Positions run from 1 within each owner, company and day, the same numbering store insert
  // produces with MAX(position)+1.
  const std::vector<DemoPriority> priorities = {
      {1, kTslp, kDireccion, -1, "Cerrar el escenario del festival", nullptr, "active", nullptr, 0, nullptr, 1},
      {2, kTslp, kDireccion, -1, "Revisar flujo de caja de la semana", nullptr, "done", nullptr, 0, nullptr, 2},
      {3, kTslp, kDireccion, -1, "Hablar con el abogado sobre la bodega", nullptr, "active", nullptr, 0, nullptr, 3},
      {4, kTslp, kDireccion, 0, "Cerrar el escenario del festival", nullptr, "active", nullptr, 1, nullptr, 1},
      {5, kTslp, kDireccion, 0, "Aprobar la cotización de Grupo Lumen", "Antes de las 13:00.", "active", nullptr, 0, nullptr,
       2},
      {6, kTslp, kDireccion, 0, "Llamar a Grupo Lumen", nullptr, "done", nullptr, 0, nullptr, 3},
      {7, kTslp, kDireccion, 0, "Revisar propuesta de patrocinio 2027", "La dejé en tu carpeta.", "proposed", kAsistente, 0,
       nullptr, 4},
      {8, kTslp, kAsistente, 0, "Confirmar proveedores del festival", nullptr, "active", kDireccion, 0, nullptr, 1},
      {9, kTslp, kAsistente, 0, "Ordenar facturas de noviembre", nullptr, "active", nullptr, 0, nullptr, 2},
      {10, kAcme, kEquipo, 0, "Montaje de la boda Salinas-Ortiz", nullptr, "active", nullptr, 0, nullptr, 1},
      {11, kAcme, kEquipo, 0, "Entregar fotos del evento corporativo", nullptr, "active", nullptr, 0, nullptr, 2},
      {12, kAcme, kEquipo, 0, "Inventario de mantelería", nullptr, "proposed", kAsistente, 0, nullptr, 3},
      {13, kAcme, kDireccion, 0, "Llamar a clientes de diciembre", nullptr, "active", nullptr, 0, nullptr, 1},
      {14, kAcme, kDireccion, 0, "Comida con el director de Acme", nullptr, "declined", kAsistente, 0,
       "Esa semana estoy fuera.", 2},
  };
  auto pr = conn.prepare(
      "INSERT INTO my_day_priorities (id, company_id, owner_user_id, day, title, note, status, proposed_by, "
      "carried_from_id, decision_reason, position, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const auto& p : priorities) {
    // Null pointers in the table become nullopt, so those columns are stored as NULL.
    pr.bindAll(demoId("9", p.n), p.company, p.owner, tz::civilFromDays(today + p.dayOffset), p.title,
               p.note ? std::optional<std::string>(p.note) : std::nullopt, p.status,
               p.proposedBy ? std::optional<std::string>(p.proposedBy) : std::nullopt,
               p.carriedFrom ? std::optional<std::string>(demoId("9", p.carriedFrom)) : std::nullopt,
               p.reason ? std::optional<std::string>(p.reason) : std::nullopt, p.position, nowMs, nowMs)
        .run();
    // reset lets the one prepared statement be bound and run again for the next row.
    pr.reset();
  }
}

}  // namespace tesela::modules::my_day
