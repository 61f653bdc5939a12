/*
 * Fills the projects tables with eleven demo projects spread over two companies, placing dates,
 * deletion times and creation times relative to nowMs. Each DemoProject row becomes one projects
 * insert. Its members are then added, and its listed demo tasks are linked to it together with
 * their subtasks. Codes and per-company sequence numbers are built here directly, without the
 * project_counters table.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/timezone.h"
#include "db/database.h"
#include "modules/work/projects.h"
#include "seed/people.h"

namespace tesela::modules::work::projects {
namespace {

using namespace tesela::seed;

// One demo project: n fixes the id and the creation time, and null text pointers stand for absent
// values.
struct DemoProject {
  int n;
  const char *company, *name, *kind, *status, *owner;
  std::optional<int> startIn, endIn;  // days from today
  std::optional<int64_t> budgetCents;
  const char* currency;
  bool restricted;
  const char *closing, *cancelled;
  bool trashed;
  std::vector<std::pair<const char*, const char*>> members;  // person, role
  std::vector<int> tasks;                                     // demo task numbers
};

// today is a local day number, so adding offset days and converting gives the civil date text
// stored in starts_on and ends_on.
std::string day(int64_t today, int offset) {
  return tz::civilFromDays(today + offset);
}

}  // namespace

void seed(db::Connection& conn, int64_t nowMs) {
  const int64_t today = tz::localDay(nowMs);
  const std::vector<DemoProject> projects = {
      {1, kTslp, "Gira Primavera 2027", "tour", "active", kDireccion, -20, 120, 18000000, "MXN", false, nullptr, nullptr,
       false, {{kAsistente, "lead"}, {kNuevo, "member"}}, {1, 2, 3, 7}},
      {2, kTslp, "Concierto de junio", "general", "planning", kNuevo, 10, 180, 45000050, "MXN", false, nullptr, nullptr,
       false, {{kAsistente, "member"}}, {4, 5, 6, 10}},
      {3, kTslp, "Catálogo de servicios 2026", "campaign", "closed", kAsistente, -60, -5, std::nullopt, nullptr, false,
       "Catálogo publicado en la web y enviado a los clientes principales.", nullptr, false, {}, {8}},
      {4, kTslp, "Patrocinio de temporada", "campaign", "cancelled", kDireccion, -40, 30, 250000000, "USD", false, nullptr,
       "El patrocinador pospuso la campaña al próximo año.", false, {}, {9}},
      {5, kTslp, "Sencillo «Luz de agosto»", "song", "on_hold", kAsistente, std::nullopt, 45, 9000000, "MXN", false,
       nullptr, nullptr, false, {{kNuevo, "viewer"}}, {11}},
      {6, kTslp, "Video promocional 2024", "music_video", "planning", kDireccion, std::nullopt, std::nullopt,
       std::nullopt, nullptr, false, nullptr, nullptr, true, {}, {}},
      {7, kAcme, "Boda Salinas-Ortiz", "general", "active", kEquipo, -30, 2, 32000000, "MXN", false, nullptr, nullptr,
       false, {{kAsistente, "member"}}, {21, 22, 23}},
      {8, kAcme, "Evento corporativo Robles", "general", "active", kAsistente, -15, 20, std::nullopt, nullptr, false,
       nullptr, nullptr, false, {{kEquipo, "member"}}, {24, 30}},
      {9, kAcme, "Renovación de seguros y mobiliario", "other", "active", kDireccion, -10, 40, 120000000, "MXN", true,
       nullptr, nullptr, false, {{kAsistente, "lead"}}, {25, 27}},
      {10, kAcme, "Feria de invierno", "campaign", "planning", kAsistente, 20, 60, 7500000, "EUR", false, nullptr,
       nullptr, false, {}, {26, 28}},
      {11, kAcme, "Aniversario Acme 2026", "general", "closed", kDireccion, -90, -20, 15000000, "MXN", false,
       "Evento entregado; queda pendiente la encuesta a invitados.", nullptr, false, {}, {29}},
  };
  auto code = conn.prepare("SELECT code FROM companies WHERE id = ?");
  auto insert = conn.prepare(
      "INSERT INTO projects (id, company_id, seq, code, name, description, kind, status, owner_id, starts_on, ends_on, "
      "budget_cents, currency, confidentiality, closing_summary, cancelled_reason, created_by, created_at, updated_at, "
      "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto member = conn.prepare(
      "INSERT INTO project_members (project_id, user_id, project_role, created_at) VALUES (?, ?, ?, ?)");
  auto link = conn.prepare("UPDATE tasks SET project_id = ? WHERE id = ?");
  std::map<std::string, int64_t> seqs;
  for (const auto& p : projects) {
    // Ids come from demoId over 7000 + n, so each project gets the same id on every run.
    const std::string id = demoId("0", 7000 + p.n);
    code.bindAll(p.company);
    code.step();
    const std::string companyCode = code.text(0);
    // The lookup statement is reset so it can be bound again for the next project.
    code.reset();
    // Numbers count per company from 1: the six kTslp projects get 1 to 6 and the five kAcme
    // projects get 1 to 5. nextSeq later continues after the highest of these.
    const int64_t seq = ++seqs[p.company];
    // Creation goes back 60 - n days, so project 1 is 59 days old and project 11 is 49 days old.
    // In created_at descending order, higher numbers therefore come first.
    const int64_t created = nowMs - (60 - p.n) * 86'400'000LL;
    std::optional<std::string> starts, ends;
    if (p.startIn) starts = day(today, *p.startIn);
    if (p.endIn) ends = day(today, *p.endIn);
    std::optional<std::string> closing, cancelled, currency;
    if (p.closing) closing = p.closing;
    if (p.cancelled) cancelled = p.cancelled;
    if (p.currency) currency = p.currency;
    std::optional<int64_t> deleted;
    // Trashed projects are marked deleted three days before nowMs.
    if (p.trashed) deleted = nowMs - 3 * 86'400'000LL;
    // The owner is also recorded as creator, and updated_at starts equal to created_at.
    insert.bindAll(id, p.company, seq, codeOf(companyCode, seq), p.name, std::string("Proyecto de demostración."), p.kind,
                   p.status, p.owner, starts, ends, p.budgetCents, currency,
                   std::string(p.restricted ? "restricted" : "normal"), closing, cancelled, p.owner, created, created,
                   deleted);
    insert.run();
    insert.reset();
    for (const auto& [user, role] : p.members) {
      // Members take the project's creation time.
      member.bindAll(id, user, role, created).run();
      member.reset();
    }
    // Tasks are linked through their demo ids, built from the numbers listed for each project.
    for (int t : p.tasks) {
      link.bindAll(id, demoId("7", t)).run();
      link.reset();
      // Subtasks follow their parent's project.
      conn.prepare("UPDATE tasks SET project_id = ? WHERE parent_task_id = ?").bindAll(id, demoId("7", t)).run();
    }
  }
}

}  // namespace tesela::modules::work::projects
