/*
 * Fills the tasks module with demo data for several companies. It writes tasks with subtasks, due
 * dates relative to today, statuses with their reasons, activity lines, comments with mentions and
 * one evidence attachment. Rows go through prepared statements that are reset after each run and
 * reused. Ids come from demoId with a number, so a subtask's parent and a comment's task are named
 * by the same number as the task row.
 */
#include <optional>
#include <string>
#include <vector>

#include "core/timezone.h"
#include "db/database.h"
#include "modules/work/module.h"
#include "modules/work/rules.h"
#include "seed/people.h"

namespace tesela::modules::work {
namespace {

using namespace tesela::seed;

// One demo task row. Its number fixes its id, and the parent field refers to another row by that
// number.
struct DemoTask {
  int n;
  const char* company;
  const char* title;
  const char* description;
  const char* status;
  const char* priority;
  const char* assignee;   // nullptr: nobody
  // Absent means no due date, and negative values lie in the past.
  std::optional<int> dueIn;  // days from today
  int dueMinutes;         // -1: all day
  const char* type;
  int parent;             // 0: none
  const char* reason;     // blocked or cancelled reason
  // Days since the status changed; creation is placed two days before that.
  int changedDaysAgo;
};

// Maps a seed user to the display name used in activity summaries. Any user not matched gets the
// final name.
std::string nameOf(const std::string& user) {
  if (user == kDireccion) return "Mariana Ortega Ruiz";
  if (user == kAsistente) return "Julián Pérez Soto";
  if (user == kEquipo) return "Sofía Ramírez Luna";
  if (user == kNuevo) return "Andrés Castillo Vega";
  return "Lucía Herrera Campos";
}

}  // namespace

void seed(db::Connection& conn, int64_t nowMs) {
  // Due days count from the local calendar day of nowMs, so the data stays relative to when it is
  // seeded.
  const int64_t today = tz::localDay(nowMs);
  // Each subtask names its parent's number and appears after its parent in this list.
  const std::vector<DemoTask> tasks = {
      // Tesela Producciones
      {1, kTslp, "Confirmar escenario del festival de primavera", "Llamar al proveedor y confirmar medidas, horario de montaje y acceso del camión de Producción.",
       "in_progress", "urgent", kAsistente, 0, 18 * 60, "general", 0, nullptr, 1},
      {2, kTslp, "Enviar cotización de iluminación a Grupo Lumen", "Versión con dos opciones de consola.", "pending", "high",
       kDireccion, -2, -1, "entrega", 0, nullptr, 3},
      {3, kTslp, "Revisar contrato de renta de bodega", "", "blocked", "high", kDireccion, 1, 12 * 60, "revision", 0,
       "Falta la firma del arrendador.", 2},
      {4, kTslp, "Plan de producción del concierto de junio", "Calendario, personal y equipo.", "pending", "medium",
       kNuevo, 3, -1, "general", 0, nullptr, 4},
      {5, kTslp, "Reservar hotel para el equipo técnico", "", "pending", "medium", kAsistente, 3, -1, "general", 4, nullptr, 4},
      {6, kTslp, "Lista de equipo de audio", "", "done", "medium", kNuevo, -1, -1, "general", 4, nullptr, 1},
      {7, kTslp, "Pagar anticipo del sonido", "", "pending", "urgent", kAsistente, -1, 10 * 60, "tramite", 0, nullptr, 2},
      {8, kTslp, "Actualizar catálogo de servicios", "", "done", "low", kAsistente, -3, -1, "general", 0, nullptr, 2},
      {9, kTslp, "Seguimiento a propuesta de patrocinio", "", "cancelled", "low", kDireccion, -5, -1, "seguimiento", 0,
       "El patrocinador pospuso la campaña.", 5},
      {10, kTslp, "Preparar junta semanal de producción", "Agenda y pendientes de cada área.", "pending", "high", kDireccion,
       0, -1, "general", 0, nullptr, 1},
      {11, kTslp, "Ideas para la campaña de redes", "", "pending", "low", nullptr, std::nullopt, -1, "general", 0, nullptr, 6},
      // Lucía left Tesela Producciones: the task still names her, without access.
      {12, kTslp, "Devolver llaves de la bodega anterior", "", "pending", "medium", kTemporal, 2, -1, "tramite", 0, nullptr,
       6},
      // Acme Eventos
      {21, kAcme, "Montaje de la boda Salinas-Ortiz", "Salón Jardín, 250 invitados. El camión del mobiliario llega a las 9:00.", "in_progress", "urgent", kEquipo, 0,
       16 * 60, "entrega", 0, nullptr, 1},
      {22, kAcme, "Confirmar menú con el banquete", "", "done", "high", kEquipo, -1, -1, "general", 21, nullptr, 1},
      {23, kAcme, "Probar iluminación del salón", "", "pending", "high", kEquipo, 0, 13 * 60, "general", 21, nullptr, 1},
      {24, kAcme, "Entregar fotos del evento corporativo", "Galería final para el cliente.", "pending", "high", kEquipo, -3,
       -1, "entrega", 0, nullptr, 4},
      {25, kAcme, "Renovar seguro del mobiliario", "", "blocked", "medium", kAsistente, 2, -1, "tramite", 0,
       "La aseguradora pidió inventario actualizado.", 2},
      {26, kAcme, "Cotizar carpas para feria", "", "pending", "medium", kAsistente, 5, -1, "general", 0, nullptr, 3},
      {27, kAcme, "Revisar inventario de mantelería", "", "in_progress", "low", kEquipo, 1, -1, "revision", 0, nullptr, 2},
      {28, kAcme, "Llamar a clientes de diciembre", "", "pending", "medium", kDireccion, 0, -1, "seguimiento", 0, nullptr, 2},
      {29, kAcme, "Cerrar cuentas del evento de aniversario", "", "done", "medium", kAsistente, -2, -1, "general", 0, nullptr,
       2},
      {30, kAcme, "Diseñar invitaciones del cliente Robles", "", "cancelled", "low", kEquipo, 4, -1, "general", 0,
       "El cliente las hará por su cuenta.", 3},
      // Costa Azul Viajes
      {41, kCazl, "Confirmar vuelos del grupo Mérida", "32 pasajeros, salida del sábado.", "pending", "urgent", kTemporal, 1,
       9 * 60, "tramite", 0, nullptr, 2},
      {42, kCazl, "Itinerario de la ruta Puuc", "", "in_progress", "high", kDireccion, 2, -1, "general", 0, nullptr, 1},
      {43, kCazl, "Cobrar saldo del viaje a Oaxaca", "", "pending", "high", kTemporal, -4, -1, "seguimiento", 0, nullptr, 5},
      {44, kCazl, "Actualizar tarifas de hoteles", "", "done", "medium", kTemporal, -1, -1, "general", 0, nullptr, 1},
      {45, kCazl, "Seguro de viajero para el grupo Mérida", "", "pending", "medium", nullptr, 0, -1, "tramite", 0, nullptr, 2},
  };

  // requires_evidence is read from task_types by key, which is why the task type is bound twice.
  auto insert = conn.prepare(
      "INSERT INTO tasks (id, company_id, parent_task_id, title, description, status, priority, priority_rank, "
      "assignee_id, due_at, due_all_day, due_day, task_type, requires_evidence, evidence_note, blocked_reason, "
      "cancelled_reason, board_rank, status_changed_at, created_by, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, (SELECT requires_evidence FROM task_types WHERE key = ?), ?, ?, ?, "
      "?, ?, ?, ?, ?)");
  auto act = conn.prepare(
      "INSERT INTO activity (id, company_id, entity_type, entity_id, at, seq, actor_id, action, summary) "
      "VALUES (?, ?, 'task', ?, ?, ?, ?, ?, ?)");
  // rankSeq gives board ranks 1024, 2048 and so on in list order across all companies. actSeq
  // numbers activity ids over all tasks.
  int rankSeq = 0, actSeq = 0;
  for (const auto& t : tasks) {
    const std::string tid = demoId("7", t.n);
    std::optional<int64_t> dueAt, dueDay;
    if (t.dueIn) {
      // For example, dueIn -2 with dueMinutes -1 gives the day two days before today, its instant
      // at minute 0, and due_all_day true. A task without dueIn gets no due values and due_all_day
      // false.
      dueDay = today + *t.dueIn;
      dueAt = tz::instantOf(*dueDay, t.dueMinutes < 0 ? 0 : t.dueMinutes);
    }
    // With changedDaysAgo 3, the task is created five days before nowMs and last changed three
    // days before it.
    const int64_t created = nowMs - (t.changedDaysAgo + 2) * kDayMs;
    const int64_t changed = nowMs - t.changedDaysAgo * kDayMs;
    const std::string status = t.status;
    std::optional<std::string> blocked, cancelled, evidence;
    if (status == "blocked") blocked = t.reason;
    if (status == "cancelled") cancelled = t.reason;
    // Done tasks of any type other than general get an evidence note.
    if (status == "done" && std::string(t.type) != "general") evidence = "Entregado y confirmado por el cliente.";
    insert
        .bindAll(tid, t.company, t.parent ? std::optional<std::string>(demoId("7", t.parent)) : std::nullopt, t.title,
                 t.description, status, t.priority, priorityRank(t.priority),
                 t.assignee ? std::optional<std::string>(t.assignee) : std::nullopt, dueAt, t.dueIn && t.dueMinutes < 0,
                 dueDay, t.type, t.type, evidence, blocked, cancelled, int64_t(++rankSeq) * 1024, changed, kDireccion,
                 created, changed)
        .run();
    // Resetting lets the same statement be bound again for the next task.
    insert.reset();
    // Every task gets a creation line at seq 1, at its creation time, with the kDireccion user as
    // actor.
    act.bindAll(demoId("a", ++actSeq), t.company, tid, created, 1, kDireccion, "created",
                std::string("Mariana Ortega Ruiz creó la tarea."))
        .run();
    act.reset();
    // A task that is not pending also gets a status line at seq 2, at the change time. The actor
    // is its assignee, or the kDireccion user when there is none. The action is the status itself,
    // and any status not matched earlier takes the cancel wording with its reason.
    if (status != "pending") {
      const char* actor = t.assignee ? t.assignee : kDireccion;
      act.bindAll(demoId("a", ++actSeq), t.company, tid, changed, 2, actor, status,
                  nameOf(actor) + (status == "in_progress" ? " inició la tarea."
                                   : status == "blocked"   ? " bloqueó la tarea: " + std::string(t.reason)
                                   : status == "done"      ? " terminó la tarea."
                                                           : " canceló la tarea: " + std::string(t.reason)))
          .run();
      act.reset();
    }
  }

  // A demo comment: the task number it hangs on, its author, how many hours before now it was
  // written, and an optional mentioned user.
  struct DemoComment {
    int n, task;
    const char* company;
    const char* author;
    const char* body;
    int hoursAgo;
    const char* mention;
  };
  const std::vector<DemoComment> comments = {
      {1, 1, kTslp, kDireccion, "Julián, confirma también el acceso para la grúa.", 20, kAsistente},
      {2, 1, kTslp, kAsistente, "Listo, el proveedor pide llegar a las 7:00.", 6, nullptr},
      {3, 2, kTslp, kDireccion, "Incluye la opción con renta de consola.", 30, nullptr},
      {4, 21, kAcme, kEquipo, "Ya está el plano del salón en la carpeta del evento.", 10, kDireccion},
      {5, 21, kAcme, kDireccion, "Gracias, Sofía. Revisa la entrada de proveedores.", 4, kEquipo},
      {6, 24, kAcme, kAsistente, "El cliente preguntó por la fecha de entrega.", 26, kEquipo},
      {7, 43, kCazl, kDireccion, "Segundo recordatorio enviado por correo.", 48, nullptr},
  };
  auto comment = conn.prepare(
      "INSERT INTO comments (id, company_id, entity_type, entity_id, author_id, body, created_at) "
      "VALUES (?, ?, 'task', ?, ?, ?, ?)");
  auto mention = conn.prepare("INSERT INTO comment_mentions (comment_id, user_id) VALUES (?, ?)");
  for (const auto& c : comments) {
    const std::string cid = demoId("e", c.n);
    // The creation time is hoursAgo hours before nowMs, computed in 64-bit milliseconds.
    comment.bindAll(cid, c.company, demoId("7", c.task), c.author, c.body, nowMs - int64_t(c.hoursAgo) * 3600 * 1000).run();
    comment.reset();
    // Only comments with a mention get a comment_mentions row.
    if (c.mention) {
      mention.bindAll(cid, c.mention).run();
      mention.reset();
    }
  }

  // A single evidence attachment links a document to task 22, which is done, dated one day before
  // now. The store's evidenceDocs count picks it up.
  conn.prepare(
          "INSERT INTO attachments (id, company_id, entity_type, entity_id, document_id, title, purpose, created_by, "
          "created_at) VALUES (?, ?, 'task', ?, ?, ?, ?, ?, ?)")
      .bindAll(demoId("f", 1), kAcme, demoId("7", 22), demoId("d", 1), "Menú firmado por los novios.pdf", "evidence", kEquipo,
               nowMs - kDayMs)
      .run();
}

}  // namespace tesela::modules::work
