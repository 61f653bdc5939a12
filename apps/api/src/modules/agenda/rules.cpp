/*
 * Pure rules for the agenda, computed only from a Viewer and a calendar or event, with no database
 * access. accessOf turns the viewer's company lists and delegations into what they may do with a
 * calendar. seesDetails and permissionsOf build on that for a single event, and mayMarkPrivate
 * uses both. The remaining helpers convert reminder offsets to and from their stored text and pick
 * who gets reminders.
 */
#include "modules/agenda/rules.h"

#include <algorithm>

namespace tesela::modules::agenda {

bool Viewer::in(const std::vector<std::string>& list, const std::optional<std::string>& company) const {
  // Without a company, the check means "in any company": true when the list is not empty. Shared
  // calendars rely on this.
  if (!company) return !list.empty();
  return std::find(list.begin(), list.end(), *company) != list.end();
}

const Delegation* Viewer::delegationOf(const std::string& calendarId) const {
  // Returns the first matching delegation that is not revoked, or nullptr.
  for (const auto& d : delegations)
    if (d.calendarId == calendarId && !d.revokedAt) return &d;
  return nullptr;
}

Access accessOf(const Viewer& v, const Calendar& c) {
  Access a;
  // On a personal calendar only the owner and active delegates get anything. Writing also needs
  // calendar:create in some company.
  if (c.kind == "personal") {
    if (c.ownerUserId == v.userId) {
      a.canWrite = !v.creatable.empty();
      a.canManage = a.canDelegate = a.canSeePrivate = true;
    } else if (const auto* d = v.delegationOf(c.id)) {
      a.viaDelegation = true;
      // A delegate writes only with canManage; managing, delegating and seeing private events
      // otherwise stay with the owner, and canSeePrivate follows the delegation.
      a.canWrite = d->canManage && !v.creatable.empty();
      a.canSeePrivate = d->canSeePrivate;
    }
    return a;
  }
  // Shared calendars belong to the office: anyone who creates events somewhere writes on them.
  a.canWrite = v.in(v.creatable, c.companyId);
  // Managing a shared or company calendar needs calendar:admin in its company, or in any company
  // when it has none. Seeing private events is never granted here.
  a.canManage = v.in(v.administered, c.companyId);
  return a;
}

bool seesDetails(const Viewer& v, const Event& e) {
  if (e.privacy != "private") return true;
  const auto& me = v.userId;
  if (e.responsibleUserId == me || e.organizerUserId == me || e.onBehalfOfUserId == me || e.calendarOwner == me)
    return true;
  for (const auto& a : e.attendees)
    if (a.userId == me) return true;
  const auto* d = v.delegationOf(e.calendarId);
  return d && d->canSeePrivate;
}

Permissions permissionsOf(const Viewer& v, const Event& e, const Access& calendar) {
  Permissions p;
  // Nothing is allowed on a trashed event, on a private event the viewer cannot see, on a calendar
  // they cannot write, or outside a company where they hold calendar:create.
  if (e.deletedAt || !seesDetails(v, e) || !calendar.canWrite || !v.in(v.creatable, e.companyId)) return p;
  const auto& me = v.userId;
  const bool own = e.responsibleUserId == me || e.organizerUserId == me || e.calendarOwner == me ||
                   (calendar.viaDelegation && calendar.canWrite);
  // Someone else's event also needs calendar:update in its company.
  if (!own && !v.in(v.updatable, e.companyId)) return p;
  p.canEdit = true;
  // Cancelling is offered only while the event is not already cancelled.
  p.canCancel = e.status != "cancelled";
  p.canDelete = true;
  return p;
}

bool mayMarkPrivate(const Viewer& v, const Calendar& c, const std::string& responsible, const Access& a) {
  // Anyone may make private an event they are responsible for. Otherwise this works only on a
  // personal calendar, by its owner or by a writer who may see its private events.
  if (responsible == v.userId) return true;
  if (c.kind != "personal") return false;
  return c.ownerUserId == v.userId || (a.canWrite && a.canSeePrivate);
}

// Parses "10,30" into {10, 30}. Empty parts are skipped, so "10,,30" also gives {10, 30}. A part
// that is not a number makes std::stoll throw.
std::vector<int64_t> offsetsOf(const std::string& text) {
  std::vector<int64_t> out;
  size_t at = 0;
  while (at < text.size()) {
    const auto comma = text.find(',', at);
    const auto part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!part.empty()) out.push_back(std::stoll(part));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

// The inverse of offsetsOf: {10, 30} gives "10,30" and an empty list gives an empty string.
std::string offsetsText(const std::vector<int64_t>& offsets) {
  std::string out;
  for (auto o : offsets) out += (out.empty() ? "" : ",") + std::to_string(o);
  return out;
}

// The fixed set of offsets offered, in minutes: 10, 30, 60 and 1440.
bool isOffered(int64_t m) { return m == 10 || m == 30 || m == 60 || m == 1440; }

std::vector<std::string> recipientsOf(const Event& e) {
  // The responsible always comes first, even when their attendee entry has notify off.
  std::vector<std::string> out{e.responsibleUserId};
  for (const auto& a : e.attendees)
    if (a.userId && a.notify && std::find(out.begin(), out.end(), *a.userId) == out.end()) out.push_back(*a.userId);
  return out;
}

}  // namespace tesela::modules::agenda
