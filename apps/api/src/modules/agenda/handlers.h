#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "http/api.h"
#include "modules/agenda/rules.h"

namespace tesela {
struct App;
}

// One function per operation of the route table, and the steps they share.
namespace tesela::modules::agenda::handlers {

// The person with what they hold in each of their companies and the delegations they received.
Viewer viewerOf(App& app, const http::Context& ctx);
// A calendar's own record as an event knows it.
Calendar calendarOfEvent(const Event& e);
// The event when the person may read its company (404 otherwise, trashed ones included).
Event loadEvent(App& app, const http::Context& ctx, const std::string& id);
// The event as the person sees it, with what they may do and the overlaps found when saving.
nlohmann::json eventJson(App& app, const http::Context& ctx, const Viewer& v, const Event& e,
                         const nlohmann::json* warnings = nullptr);
Permissions permissionsFor(const Viewer& v, const Event& e);

void listEvents(App& app, http::Context& ctx);
void getEvent(App& app, http::Context& ctx);
void eventReminders(App& app, http::Context& ctx);
void createEvent(App& app, http::Context& ctx);
void updateEvent(App& app, http::Context& ctx);
void conflicts(App& app, http::Context& ctx);
void attendance(App& app, http::Context& ctx);
void cancelEvent(App& app, http::Context& ctx);
void reactivateEvent(App& app, http::Context& ctx);
void deleteEvent(App& app, http::Context& ctx);
void restoreEvent(App& app, http::Context& ctx);

void listCalendars(App& app, http::Context& ctx);
void createCalendar(App& app, http::Context& ctx);
void updateCalendar(App& app, http::Context& ctx);
void listDelegations(App& app, http::Context& ctx);
void createDelegation(App& app, http::Context& ctx);
void updateDelegation(App& app, http::Context& ctx);
void revokeDelegation(App& app, http::Context& ctx);
void people(App& app, http::Context& ctx);

}  // namespace tesela::modules::agenda::handlers
