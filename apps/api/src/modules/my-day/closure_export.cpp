/*
 * Renders a daily closure as a Markdown document: a header with the status and the send, review
 * and reopen facts, then one section per snapshot block, then the free-text notes. The snapshot
 * first goes through forReader, so a block the reader may not see arrives as a not_permitted
 * marker and prints a notice instead of its content. Missing or non-string JSON values print as
 * empty text.
 */
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "core/timezone.h"
#include "modules/my-day/closure_wire.h"

// The closure as a Markdown file for the direction, filtered for the reader like every read.
namespace tesela::modules::my_day::closures::wire {
namespace {

using nlohmann::json;

// Any non-string value, including null or a missing member, reads as empty text.
std::string text(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// "YYYY-MM-DD HH:MM" in Mexico City.
std::string local(int64_t ms) {
  const auto& zone = tz::Zone::display();
  // Shifts UTC seconds by the display zone's offset at that instant. The double modulo keeps the
  // time of day non-negative before 1970: a local value of -60 seconds gives 86340, that is 23:59.
  const int64_t seconds = ms / 1000 + zone.offsetAt(ms / 1000);
  const int64_t minutes = ((seconds % 86400) + 86400) % 86400 / 60;
  char buf[8];
  // buf holds "HH:MM" plus its terminator.
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return tz::localDate(ms) + " " + buf;
}


// The note shown instead of a block's content, or empty when the block is ok.
std::string note(const json& block, const char* unavailable) {
  // Anything that is not an object counts as an error block, and so does an object without a
  // string status, since text() then gives "".
  const std::string status = block.is_object() ? text(block.value("status", json())) : "error";
  if (status == "ok") return {};
  if (status == "not_permitted") return "No tienes permiso para ver esta sección.";
  if (status == "not_available") return unavailable;
  return "No se pudo calcular esta sección al generar el cierre.";
}

std::string person(const json& name) { return name.is_string() ? " (" + name.get<std::string>() + ")" : ""; }

void section(std::string& out, const std::string& title, const std::optional<std::string>& body, const char* empty) {
  out += "\n## " + title + "\n\n" + (body ? *body : std::string(empty)) + "\n";
}

}  // namespace

std::string markdown(const http::Context& ctx, const store::Closure& c) {
  static const std::map<std::string, std::string> labels = {
      {"draft", "Borrador"}, {"submitted", "Enviado"}, {"reviewed", "Revisado"}};
  const json s = forReader(c.snapshot, readerOf(ctx, c.companyId));
  std::string out = "# Cierre del día " + c.day + " — " + c.companyName + " (" + c.companyCode + ")\n\n";
  // labels.at throws std::out_of_range for any status outside the three listed.
  out += "Estado: " + labels.at(c.status) + "\n";
  if (c.submittedAt) out += "Enviado: " + local(*c.submittedAt) + (c.submittedByName ? " por " + *c.submittedByName : "") + "\n";
  if (c.reviewedAt) out += "Revisado: " + local(*c.reviewedAt) + (c.reviewedByName ? " por " + *c.reviewedByName : "") + "\n";
  // Singular and plural are spelt out: 1 gives "Reabierto 1 vez." and 3 gives "Reabierto 3
  // veces.".
  if (c.reopenedCount > 0)
    out += c.reopenedCount == 1 ? "Reabierto 1 vez.\n" : "Reabierto " + std::to_string(c.reopenedCount) + " veces.\n";
  // forReader returns null both when nothing was computed and when the stored snapshot has another
  // format, and both cases print the same line.
  if (s.is_null()) {
    out += "\nEl cierre aún no tiene datos calculados.\n";
  } else {
    out += "Datos calculados: " + local(*c.snapshotGeneratedAt) + "\n";
    const json& progress = s["progress"];
    out += "\n## Avances\n\n";
    if (auto n = note(progress, "Disponible cuando se active Tareas."); !n.empty()) out += n + "\n";
    else {
      // The completed count is the length of the listed tasks, while the created count comes from
      // createdTasksCount and defaults to 0.
      out += "Tareas terminadas: " + std::to_string(progress["completedTasks"].size()) +
             "; tareas creadas: " + std::to_string(progress.value("createdTasksCount", 0)) + ".\n";
      for (const auto& t : progress["completedTasks"])
        out += "- Terminada: " + text(t["title"]) + person(t["assigneeName"]) + "\n";
      for (const auto& p : progress["prioritiesDone"]) out += "- Prioridad cumplida: " + text(p["title"]) + person(p["ownerName"]) + "\n";
      for (const auto& p : progress["prioritiesOpen"]) out += "- Prioridad abierta: " + text(p["title"]) + person(p["ownerName"]) + "\n";
    }
    const json& payments = s["payments"];
    out += "\n## Cobros registrados\n\n";
    if (auto n = note(payments, "Disponible cuando se active Cobros y pagos."); !n.empty()) out += n + "\n";
    else if (payments["records"].empty()) out += "Sin cobros registrados este día.\n";
    else
    {
      // Each payment line shows one state: reconciled wins over an uploaded receipt, and only when
      // neither holds is the payment marked as lacking a receipt.
      for (const auto& r : payments["records"])
        out += "- " + text(r["concept"]) + " " + text(r["amount"]) + " " + text(r["currency"]) +
               (r.value("reconciliationStatus", "") == "reconciled" ? " — Conciliado"
                : r.value("hasReceipt", false)                     ? " — Comprobante cargado — no conciliado"
                                                                   : " — Sin comprobante") +
               "\n";
      for (const auto& t : payments.value("totals", json::array()))
        out += "Total: " + text(t["amount"]) + " " + text(t["currency"]) + "\n";
    }
    const json& blockers = s["blockers"];
    out += "\n## Bloqueos\n\n";
    if (auto n = note(blockers, "Disponible cuando se active Tareas."); !n.empty()) out += n + "\n";
    else if (blockers["tasks"].empty()) out += "Sin bloqueos.\n";
    else
      for (const auto& t : blockers["tasks"])
        out += "- " + text(t["title"]) + (t["blockedReason"].is_string() ? " “" + text(t["blockedReason"]) + "”" : "") + "\n";
    const json& decisions = s["pendingDecisions"];
    out += "\n## Decisiones pendientes\n\n";
    if (auto n = note(decisions, "Disponible cuando se active Aprobaciones."); !n.empty()) out += n + "\n";
    else {
      const json& approvals = decisions["approvals"];
      // When the reader may not see approvals, forReader has replaced the list with a marker
      // object, so a non-array here means no permission rather than no data.
      if (approvals.is_array())
        for (const auto& a : approvals)
          out += "- " + text(a["summary"]) + (a["amount"].is_string() ? ", " + text(a["amount"]) + " " + text(a["currency"]) : "") + "\n";
      else
        out += "No tienes permiso para ver las aprobaciones.\n";
      for (const auto& p : decisions["proposedPriorities"])
        out += "- Prioridad propuesta: " + text(p["title"]) + " (para " + text(p["ownerName"]) + ", propuso " +
               text(p["proposedByName"]) + ")\n";
      if ((!approvals.is_array() || approvals.empty()) && decisions["proposedPriorities"].empty() && approvals.is_array())
        out += "Sin decisiones pendientes.\n";
    }
    // overdueCount is printed only when it is an integer; forReader sets it to null for readers
    // without tasks, which hides the line.
    if (s["overdueCount"].is_number_integer())
      out += "\nTareas vencidas: " + std::to_string(s["overdueCount"].get<int64_t>()) + "\n";
  }
  section(out, "Notas para Dirección", c.notes, "Sin notas.");
  section(out, "Siguientes pasos", c.nextSteps, "Sin siguientes pasos.");
  // The review comment gets a section only when present, while notes and next steps always appear,
  // with a placeholder when empty.
  if (c.reviewComment) section(out, "Comentario de revisión", c.reviewComment, "");
  return out;
}

}  // namespace tesela::modules::my_day::closures::wire
