/*
 * The catalogue of notification kinds and the text checks around it: lookup by key, which link
 * paths pass, and the comma-separated form muted kinds are stored in.
 */
#include "modules/notifications/rules.h"

#include <algorithm>

namespace tesela::modules::notifications {

const std::vector<Kind>& kinds() {
  // Each entry holds the key, two display texts, the permission a recipient needs, and whether the
  // kind can be muted; the approval kinds cannot be muted.
  static const std::vector<Kind> all = {
      {"task_assigned", "Tareas asignadas a mí", "Nueva tarea asignada", "tasks:read", true},
      {"task_mention", "Menciones en tareas", "Te mencionaron en una tarea", "tasks:read", true},
      {"project_mention", "Menciones en proyectos", "Te mencionaron en un proyecto", "projects:read", true},
      {"project_member", "Me agregan a un proyecto", "Te agregaron a un proyecto", "projects:read", true},
      {"approval_requested", "Aprobaciones por decidir", "Nueva solicitud de aprobación", "approvals:read", false},
      {"approval_decided", "Decisiones de mis solicitudes", "Se decidió una solicitud", "approvals:read", false},
  };
  return all;
}

const Kind* kindOf(std::string_view key) {
  // A linear search. The pointer refers into the static catalogue, so it stays valid for the whole
  // program.
  for (const auto& k : kinds())
    if (k.key == key) return &k;
  return nullptr;
}

bool safeLinkPath(std::string_view path) {
  // Accepts only rooted paths such as "/tareas/x"; "//host", "..", colons, backslashes and control
  // characters are refused.
  if (path.size() < 2 || path[0] != '/' || path[1] == '/') return false;
  if (path.find("//") != std::string_view::npos || path.find("..") != std::string_view::npos) return false;
  if (path.find(':') != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

std::vector<std::string> splitKinds(std::string_view stored) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < stored.size()) {
    const auto comma = stored.find(',', start);
    const auto end = comma == std::string_view::npos ? stored.size() : comma;
    // Empty pieces are skipped, so "a,,b," gives a and b.
    if (end > start) out.emplace_back(stored.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joinKinds(std::vector<std::string> keys) {
  // Sorting and deduplicating turn b,a,b into "a,b", so the same set always gives the same stored
  // text.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ",") + k;
  return out;
}

}  // namespace tesela::modules::notifications
