/*
 * Decides what a viewer may do with a project and turns a request body into a validated Input.
 * visible gates everything else: allowedActions builds on it and on transition, which maps a
 * command and the current status to the next status, and allows searches that list. readInput
 * reads a field only when its key is present, so an update changes just the keys sent. It reports
 * problems through the http::Fields collector before calling f.done().
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/text.h"
#include "core/timezone.h"
#include "modules/work/projects.h"

namespace tesela::modules::work::projects {

namespace {

bool in(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// An unset ownerId never matches, so a project without an owner has no owner for this check.
bool isOwner(const Viewer& v, const Project& p) { return p.ownerId && *p.ownerId == v.userId; }

}  // namespace

// The read flag is needed first. Normal projects are then open to every reader, while any other
// confidentiality needs admin, ownership or membership.
bool visible(const Viewer& v, const Project& p) {
  return v.read && (p.confidentiality == "normal" || v.admin || isOwner(v, p) || p.isMember);
}

// Every other status, such as closed or cancelled, counts as finished.
bool isOpen(const std::string& status) { return status == "planning" || status == "active" || status == "on_hold"; }

// Returns the status a command leads to, or nullopt when the command does not apply. For example,
// hold on an active project gives on_hold, while hold on a planning one gives nothing. Reopen
// accepts any status that is not open.
std::optional<std::string> transition(const std::string& command, const std::string& status) {
  if (command == "activate" && status == "planning") return "active";
  if (command == "hold" && status == "active") return "on_hold";
  if (command == "resume" && status == "on_hold") return "active";
  if (command == "close" && isOpen(status)) return "closed";
  if (command == "cancel" && isOpen(status)) return "cancelled";
  if (command == "reopen" && !isOpen(status)) return "active";
  return std::nullopt;
}

std::vector<std::string> allowedActions(const Viewer& v, const Project& p, int64_t now) {
  std::vector<std::string> out;
  // Without visibility or the update flag the list stays empty.
  if (!visible(v, p) || !v.update) return out;
  // The owner and the direction decide who leads, who takes part and who may see it.
  const bool steers = v.admin || isOwner(v, p) || (p.isMember && p.memberRole == std::optional<std::string>("lead"));
  // A deleted project offers only restore, and only while no more than kRestoreWindowMs has passed
  // since deletion; exactly that much still counts.
  if (p.deletedAt) {
    if (now - *p.deletedAt <= kRestoreWindowMs) out.push_back("restore");
    return out;
  }
  // Each command in kCommands is offered when transition accepts it from the current status. An
  // active project therefore gets hold, close and cancel if kCommands lists them.
  for (const auto& c : kCommands)
    if (transition(c, p.status)) out.push_back(c);
  const bool open = isOpen(p.status);
  if (open) out.push_back("edit");
  if (v.admin || isOwner(v, p)) out.push_back("set_confidentiality");
  out.push_back("delete");
  // An owner change is open to admins and the owner, or to anyone with update rights once the
  // project has no owner.
  if (open && (v.admin || isOwner(v, p) || !p.ownerId)) out.push_back("change_owner");
  // steers widens admins and owners with the members whose role is lead.
  if (open && steers) out.push_back("manage_members");
  return out;
}

// Recomputes the whole action list on each call.
bool allows(const Viewer& v, const Project& p, int64_t now, const std::string& action) {
  const auto a = allowedActions(v, p, now);
  return std::find(a.begin(), a.end(), action) != a.end();
}

Input readInput(const http::Context& ctx, bool creating, const Project* current) {
  const auto& body = ctx.body();
  http::Fields f(body);
  Input in;
  const auto has = [&](const char* k) { return body.contains(k); };
  // Blank texts are absent: the interface sends null, others may send "".
  const auto nullableText = [&](const char* k, size_t max) -> std::optional<std::optional<std::string>> {
    // The outer optional says whether the key was sent at all; an empty inner value means the
    // field is to be cleared.
    if (!has(k)) return std::nullopt;
    auto v = f.optionalText(k, max);
    if (v && trim(*v).empty()) v.reset();
    return v;
  };
  const auto nullableOneOf = [&](const char* k, const std::vector<std::string>& set) -> std::optional<std::optional<std::string>> {
    if (!has(k)) return std::nullopt;
    // An explicit null clears the value; any other value must belong to the set.
    if (body[k].is_null()) return std::optional<std::string>();
    return std::optional<std::string>(f.oneOf(k, set));
  };
  if (creating || has("name")) {
    auto name = f.text("name", 200, 1, "Escribe el nombre del proyecto.");
    // A name made only of spaces is reported, and the stored name is always trimmed.
    if (!name.empty() && trim(name).empty()) f.issue("name", "Escribe el nombre del proyecto.");
    in.name = trim(name);
  }
  in.description = nullableText("description", 10000);
  if (has("kind")) in.kind = f.oneOf("kind", kKinds);
  if (creating) {
    // New projects may start only in planning or active, defaulting to planning; confidentiality
    // defaults to normal.
    in.status = has("status") ? f.oneOf("status", {"planning", "active"}) : "planning";
    in.confidentiality = has("confidentiality") ? f.oneOf("confidentiality", {"normal", "restricted"}) : "normal";
  }
  for (const char* k : {"ownerUserId", "companyContactId", "talentId"}) {
    auto v = nullableText(k, 64);
    if (std::string(k) == "ownerUserId") in.ownerUserId = v;
    else if (std::string(k) == "companyContactId") in.companyContactId = v;
    else in.talentId = v;
  }
  for (const char* k : {"startsOn", "endsOn"}) {
    auto v = nullableText(k, 10);
    // Blank dates were already cleared, so only non-empty text is checked with tz::parseDate.
    if (v && *v && !tz::parseDate(**v)) f.issue(k, "La fecha no es válida (AAAA-MM-DD).");
    (std::string(k) == "startsOn" ? in.startsOn : in.endsOn) = v;
  }
  if (has("budgetAmount")) {
    const auto& b = body["budgetAmount"];
    // Null or an empty string clears the budget.
    if (b.is_null() || (b.is_string() && b.get<std::string>().empty())) {
      in.budgetCents = std::optional<int64_t>();
    } else {
      // Only string amounts are parsed; a JSON number yields nullopt and raises the same issue.
      auto cents = b.is_string() ? decimal::parseMoney(b.get<std::string>()) : std::nullopt;
      if (!cents) f.issue("budgetAmount", "El presupuesto debe ser un monto con hasta dos decimales (sin comas).");
      else in.budgetCents = cents;
    }
  }
  in.currency = nullableOneOf("currency", kCurrencies);
  if (!creating) {
    // Updates must carry the integer version they were based on.
    if (!has("version") || !body["version"].is_number_integer()) f.issue("version", "Este campo es obligatorio.");
    else in.version = body["version"].get<int64_t>();
  }
  // The dates as they will be after the write.
  auto starts = in.startsOn ? *in.startsOn : (current ? current->startsOn : std::nullopt);
  auto ends = in.endsOn ? *in.endsOn : (current ? current->endsOn : std::nullopt);
  // Either date may come from the stored project, so sending only an end that falls before the
  // stored start raises the issue on endsOn. Dates that do not parse skip this check, since they
  // were reported above.
  if (starts && ends && tz::parseDate(*starts) && tz::parseDate(*ends) && *tz::parseDate(*ends) < *tz::parseDate(*starts))
    f.issue("endsOn", "La fecha de fin no puede ser anterior al inicio.");
  // The collected issues are handed to f.done() before the input is returned.
  f.done();
  return in;
}

}  // namespace tesela::modules::work::projects
