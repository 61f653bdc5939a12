/*
 * Inserts a fixed set of demo notices for three demo people, each placed in time relative to the
 * moment the seed runs so the inbox looks recent whenever it is loaded. Each entry of the local
 * table becomes one store::Row: its age turns into a created time, its task number into a link,
 * and its state into read and archive stamps, before store::insert writes it.
 */
#include <optional>
#include <string>

#include "core/crypto.h"
#include "db/database.h"
#include "modules/notifications/module.h"
#include "modules/notifications/store.h"
#include "seed/people.h"

namespace tesela::modules::notifications {

namespace {

using namespace tesela::seed;

// Milliseconds in a minute; every time here is in epoch milliseconds, like nowMs.
constexpr int64_t kMinute = 60000;

// One demo notice as written in the table below; user and company take the seed's people and
// company constants.
struct DemoNotice {
  const char* user;
  const char* company;
  const char* kind;
  const char* title;
  const char* body;
  int task;              // the demo task it opens, 0 for none
  // Age at seed time in minutes; 60 * 24 * 3 is three days.
  int minutesAgo;
  const char* state;     // unread | read | archived
};

}  // namespace

void seed(db::Connection& conn, int64_t nowMs) {
  const DemoNotice notices[] = {
      {kDireccion, kTslp, "task_assigned", "Te asignaron «Revisar contrato de renta de bodega»", nullptr, 3, 25, "unread"},
      {kDireccion, kTslp, "task_mention", "Te mencionaron en «Plan de producción del concierto de junio»",
       "¿Puedes validar el calendario antes del viernes?", 4, 90, "unread"},
      {kDireccion, kAcme, "task_mention", "Te mencionaron en «Llamar a clientes de diciembre»",
       "Ya tengo la lista de contactos.", 28, 60 * 26, "unread"},
      {kDireccion, kTslp, "project_member", "Te agregaron al proyecto «Gira Primavera 2027»", nullptr, 0, 60 * 50, "read"},
      {kDireccion, kCazl, "task_assigned", "Te asignaron «Itinerario de la ruta Puuc»", nullptr, 42, 60 * 24 * 3, "read"},
      {kDireccion, kTslp, "task_assigned", "Te asignaron «Seguimiento a propuesta de patrocinio»", nullptr, 9,
       60 * 24 * 9, "archived"},
      {kAsistente, kTslp, "task_assigned", "Te asignaron «Pagar anticipo del sonido»", nullptr, 7, 40, "unread"},
      {kAsistente, kTslp, "task_mention", "Te mencionaron en «Reservar hotel para el equipo técnico»",
       "Que sea cerca del foro, por favor.", 5, 60 * 5, "unread"},
      {kAsistente, kAcme, "task_assigned", "Te asignaron «Cotizar carpas para feria»", nullptr, 26, 60 * 30, "read"},
      {kAsistente, kAcme, "task_assigned", "Te asignaron «Renovar seguro del mobiliario»", nullptr, 25, 60 * 24 * 4, "read"},
      {kAsistente, kTslp, "task_assigned", "Te asignaron «Actualizar catálogo de servicios»", nullptr, 8, 60 * 24 * 12,
       "archived"},
      {kEquipo, kAcme, "task_assigned", "Te asignaron «Probar iluminación del salón»", nullptr, 23, 15, "unread"},
      {kEquipo, kAcme, "task_mention", "Te mencionaron en «Montaje de la boda Salinas-Ortiz»",
       "Llega el mobiliario a las 9:00.", 21, 60 * 3, "unread"},
      {kEquipo, kAcme, "task_assigned", "Te asignaron «Revisar inventario de mantelería»", nullptr, 27, 60 * 28, "read"},
      {kEquipo, kAcme, "task_assigned", "Te asignaron «Diseñar invitaciones del cliente Robles»", nullptr, 30,
       60 * 24 * 10, "archived"},
      // From her months at Tesela Producciones, a company she no longer belongs to.
      {kEquipo, kTslp, "task_assigned", "Te asignaron «Lista de equipo de audio»", nullptr, 6, 60 * 24 * 20, "unread"},
  };
  for (const auto& n : notices) {
    // Age becomes a creation time: for 90 minutes, 90 * 60000 = 5,400,000 ms before nowMs. The
    // product is computed in 64 bits because kMinute is int64_t.
    const int64_t at = nowMs - n.minutesAgo * kMinute;
    const std::string state = n.state;
    store::Row r{.id = crypto::uuid(), .userId = n.user, .kind = n.kind, .title = n.title, .companyId = n.company,
                 .createdAt = at};
    if (n.body) r.body = n.body;
    // Task 0 leaves linkPath empty, so the notice opens nothing.
    if (n.task) r.linkPath = "/tareas/" + demoId("7", n.task);
    // Read and archived notices both get a read time five minutes after creation; an archived one
    // is archived a minute after that, so it reads as opened, then put away.
    if (state != "unread") r.readAt = at + 5 * kMinute;
    if (state == "archived") r.archivedAt = at + 6 * kMinute;
    store::insert(conn, r);
  }
}

}  // namespace tesela::modules::notifications
