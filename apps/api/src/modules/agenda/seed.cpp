/*
 * Fills a fresh database with demo agenda data. It makes sure the demo people have personal
 * calendars, inserts one shared office calendar and a calendar for each of the three demo
 * companies, and delegates the director's calendar to the assistant. It then lays out ten events
 * in the current week from the Spec table. Each event goes through store::insertEvent, then is
 * either cancelled or has reminders planned, as the app's own writes do.
 */
#include "core/timezone.h"
#include "db/database.h"
#include "modules/agenda/module.h"
#include "modules/agenda/store.h"
#include "seed/people.h"

namespace tesela::modules::agenda {

namespace {

using namespace tesela::seed;

// One demo event. Its fields are filled by position in the table below, so their order matters.
struct Spec {
  int n;
  const char* company;
  std::string calendar;
  const char *kind, *title, *responsible;
  // Example: dayFrom 1 with minuteFrom 540 is Tuesday at 09:00.
  int dayFrom, minuteFrom, dayTo, minuteTo;  // from the week's Monday, minutes after midnight
  std::vector<const char*> attendees = {};
  const char* status = "confirmed";
  const char* privacy = "normal";
  bool allDay = false;
  std::optional<std::string> location = std::nullopt, meetingUrl = std::nullopt;
  // When set, the event is recorded as made by this person on the director's behalf.
  const char* organizer = nullptr;
};

}  // namespace

void seed(db::Connection& conn, int64_t nowMs) {
  // Called before the own lambda, which dereferences personalOf and needs each calendar to exist.
  for (const char* who : {kDireccion, kAsistente, kEquipo, kNuevo, kTemporal}) store::ensurePersonal(conn, who, nowMs);
  const auto own = [&](const char* who) { return store::personalOf(conn, who)->id; };
  const std::string office = demoId("5", 1), tslp = demoId("5", 2), acme = demoId("5", 3), cazl = demoId("5", 4);
  store::insertCalendar(conn, {.id = office, .kind = "shared", .name = "Oficina", .color = "#475569"}, nowMs);
  store::insertCalendar(conn, {.id = tslp, .kind = "company", .name = "Producciones", .color = "#2563eb",
                               .companyId = std::string(kTslp)}, nowMs);
  store::insertCalendar(conn, {.id = acme, .kind = "company", .name = "Eventos Acme", .color = "#16a34a",
                               .companyId = std::string(kAcme)}, nowMs);
  store::insertCalendar(conn, {.id = cazl, .kind = "company", .name = "Viajes Costa Azul", .color = "#d97706",
                               .companyId = std::string(kCazl)}, nowMs);
  // Direction's agenda is kept by the assistant, who manages it but does not see its private events.
  store::insertDelegation(conn, {.id = demoId("5", 100), .calendarId = own(kDireccion), .delegateUserId = kAsistente,
                                 .canManage = true, .canSeePrivate = false}, nowMs);

  const int64_t today = tz::localDay(nowMs);
  // today counts days since the epoch, and the epoch day was a Thursday, so (today + 3) % 7 is 0
  // on Mondays. Example: today 4 (a Monday) gives monday 4; today 7 (a Thursday) gives 7 - 3 = 4.
  const int64_t monday = today - ((today + 3) % 7);  // 1970-01-01 was a Thursday
  const std::vector<Spec> specs = {
      {1, kTslp, tslp, "meeting", "Junta de producción semanal", kDireccion, 0, 600, 0, 660,
       {kAsistente, kNuevo}, "confirmed", "normal", false, "Sala Tesela"},
      {2, kTslp, own(kDireccion), "meeting", "Llamada con el representante de talento", kDireccion, 0, 630, 0, 690,
       {}, "confirmed", "normal", false, std::nullopt, "https://meet.example.com/talento", kAsistente},
      {3, kAcme, acme, "meeting", "Revisión de montaje con Acme", kEquipo, 1, 540, 1, 630, {kDireccion}, "confirmed",
       "normal", false, std::nullopt, "https://meet.example.com/acme"},
      {4, kCazl, cazl, "event", "Visita de inspección al hotel en Cancún", kDireccion, 2, 480, 2, 720, {}, "confirmed",
       "normal", false, "Cancún, Quintana Roo"},
      {5, kCazl, cazl, "travel", "Traslado al aeropuerto", kDireccion, 1, 960, 1, 1080},
      {6, kTslp, own(kDireccion), "meeting", "Consulta médica", kDireccion, 2, 780, 2, 840, {}, "confirmed", "private",
       false, "Consultorio"},
      {7, kTslp, tslp, "block", "Cierre de mes", kDireccion, 3, 0, 4, 0, {}, "confirmed", "normal", true},
      {8, kAcme, acme, "meeting", "Propuesta de patrocinio", kEquipo, 3, 720, 3, 780, {kDireccion}, "tentative"},
      {9, kTslp, office, "meeting", "Reunión con proveedor de audio", kAsistente, 4, 660, 4, 720, {kDireccion},
       "cancelled"},
      {10, kTslp, tslp, "event", "Montaje nocturno del escenario", kAsistente, 4, 1320, 5, 120, {kNuevo}},
  };
  for (const auto& s : specs) {
    // Event ids come from the spec number, so the table's numbers must be unique.
    Event e{.id = demoId("6", s.n), .companyId = s.company, .calendarId = s.calendar, .kind = s.kind,
            .status = s.status, .privacy = s.privacy, .title = s.title};
    e.location = s.location, e.meetingUrl = s.meetingUrl;
    // Times are built as local Mexico City instants for the given day and minute. Event 10 runs
    // from Friday 22:00 to Saturday 02:00.
    e.startsAt = tz::instantOf(monday + s.dayFrom, s.minuteFrom);
    e.endsAt = tz::instantOf(monday + s.dayTo, s.minuteTo);
    e.allDay = s.allDay;
    // All-day events also store a civil date; the demo all-day event gets the same date for start
    // and end.
    if (s.allDay) e.startDate = e.endDate = tz::civilFromDays(monday + s.dayFrom);
    e.responsibleUserId = s.responsible;
    e.organizerUserId = s.organizer ? s.organizer : s.responsible;
    // Only the spec with an organizer is made on someone's behalf, and that is always the
    // director.
    if (s.organizer) e.onBehalfOfUserId = kDireccion;
    // Every demo event reminds 30 minutes before it starts.
    e.reminderOffsets = "30";
    e.icalUid = e.id + "@tesela";
    if (std::string(s.kind) == "travel") {
      e.travelOrigin = "Oficina Tesela, Ciudad de México", e.travelDestination = "AICM, Terminal 1", e.travelMode = "car";
      // Travel specs point to event 4, the visit they lead to.
      e.relatedEventId = demoId("6", 4);
    }
    int i = 0;
    for (const char* who : s.attendees)
      e.attendees.push_back({.id = demoId("8", s.n * 10 + ++i), .userId = std::string(who),
                             .displayName = *store::userName(conn, who)});
    if (s.n == 1)
      e.attendees.push_back({.id = demoId("8", 19), .externalEmail = std::string("laura.mendez@example.com"),
                             .displayName = "Laura Méndez", .notify = false});
    store::insertEvent(conn, e, nowMs);
    if (e.status == "cancelled") {
      // A cancelled spec gets no reminders; setCancelled fills the cancellation time and reason
      // the insert leaves empty.
      store::setCancelled(conn, e.id, nowMs, std::string("El proveedor pospuso la visita."), nowMs);
    } else {
      // Reminders are planned from the event as read back from the database. planReminders skips
      // events that have already started.
      auto saved = *store::findEvent(conn, e.id);
      store::planReminders(conn, saved, nowMs);
    }
  }
}

}  // namespace tesela::modules::agenda
