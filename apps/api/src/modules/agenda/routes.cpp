/*
 * Builds the agenda's route table. Each entry pairs an id, method and path with a handler from the
 * handlers namespace and the permission that gates it. Every handler is wrapped so that it
 * receives the same App. Paths are assembled from one base, so calendar, delegation and event
 * routes stay under /api/v1/calendar.
 */
#include "modules/agenda/handlers.h"
#include "modules/agenda/module.h"

namespace tesela::modules::agenda {

// The returned handlers capture app by reference, so app must outlive the operations.
std::vector<http::Operation> operations(App& app) {
  using namespace handlers;
  // Adapts a plain handler function to the one-argument form a route expects by binding app and
  // the function pointer into a lambda.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  // calendar and event add an {id} segment to the collection paths; the nested routes
  // (delegations, reminders, attendance, cancel, reactivate, restore, revoke) extend those.
  const std::string base = "/api/v1/calendar", calendars = base + "/calendars", calendar = calendars + "/{id}",
                    events = base + "/events", event = events + "/{id}", delegation = base + "/delegations/{id}";
  // Writes on an event name its company (another one's event is 404); delegations belong to a
  // person, not to a company.
  return {
      {.id = "calendar.calendars.list", .method = "GET", .path = calendars, .handler = h(listCalendars),
       .permission = kRead},
      {.id = "calendar.calendars.create", .method = "POST", .path = calendars, .handler = h(createCalendar),
       .permission = kAdmin},
      {.id = "calendar.calendars.update", .method = "PATCH", .path = calendar, .handler = h(updateCalendar),
       .permission = kRead},
      {.id = "calendar.delegations.list", .method = "GET", .path = calendar + "/delegations",
       .handler = h(listDelegations), .permission = kRead},
      {.id = "calendar.delegations.create", .method = "POST", .path = calendar + "/delegations",
       .handler = h(createDelegation), .permission = kRead},
      {.id = "calendar.delegations.update", .method = "PATCH", .path = delegation, .handler = h(updateDelegation),
       .permission = kRead},
      {.id = "calendar.delegations.revoke", .method = "POST", .path = delegation + "/revoke",
       .handler = h(revokeDelegation), .permission = kRead},
      {.id = "calendar.events.list", .method = "GET", .path = events, .handler = h(listEvents), .permission = kRead},
      {.id = "calendar.events.get", .method = "GET", .path = event, .handler = h(getEvent), .permission = kRead},
      {.id = "calendar.events.reminders", .method = "GET", .path = event + "/reminders", .handler = h(eventReminders),
       .permission = kRead},
      {.id = "calendar.events.create", .method = "POST", .path = events, .handler = h(createEvent),
       .permission = kCreate, .idempotency = http::Idempotency::Header},
      {.id = "calendar.events.update", .method = "PATCH", .path = event, .handler = h(updateEvent),
       .permission = kCreate},
      {.id = "calendar.events.conflicts", .method = "POST", .path = events + "/conflicts", .handler = h(conflicts),
       .permission = kRead},
      {.id = "calendar.events.attendance", .method = "PUT", .path = event + "/attendance", .handler = h(attendance),
       .permission = kRead},
      {.id = "calendar.events.cancel", .method = "POST", .path = event + "/cancel", .handler = h(cancelEvent),
       .permission = kCreate},
      {.id = "calendar.events.reactivate", .method = "POST", .path = event + "/reactivate",
       .handler = h(reactivateEvent), .permission = kCreate},
      {.id = "calendar.events.delete", .method = "DELETE", .path = event, .handler = h(deleteEvent),
       .permission = kCreate},
      {.id = "calendar.events.restore", .method = "POST", .path = event + "/restore", .handler = h(restoreEvent),
       .permission = kCreate},
      {.id = "calendar.people.list", .method = "GET", .path = base + "/people", .handler = h(people),
       .permission = kRead},
  };
}

}  // namespace tesela::modules::agenda
