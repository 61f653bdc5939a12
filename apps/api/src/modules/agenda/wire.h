#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "http/json_writer.h"
#include "modules/agenda/rules.h"
#include "modules/agenda/store.h"

// Request parsing and the contract's JSON of the agenda.
namespace tesela::modules::agenda::wire {

struct AttendeeInput {
  std::optional<std::string> userId, companyContactId, name, email;
  bool notify = true;
};

struct EventInput {
  std::optional<std::string> companyId;
  std::string calendarId, kind, title, status, privacy, responsibleUserId;
  std::optional<std::string> description, location, meetingUrl, travelOrigin, travelDestination, travelMode,
      relatedEventId, projectId;
  bool allDay = false;
  int64_t startsAt = 0, endsAt = 0;
  std::optional<std::string> startDate, endDate;
  std::vector<int64_t> offsets;
  std::vector<AttendeeInput> attendees;
  int64_t version = 0;
};
// The event body; `withVersion` for an edit. Every malformed field is one issue of a 400.
EventInput readEvent(const http::Context& ctx, bool withVersion);

struct Range {
  int64_t from = 0, to = 0;
  std::optional<std::string> projectId;
};
Range readRange(const http::Context& ctx);

struct ConflictQuery {
  std::string responsibleUserId;
  int64_t startsAt = 0, endsAt = 0;
  std::optional<std::string> excludeEventId;
};
ConflictQuery readConflictQuery(const http::Context& ctx);

struct CalendarInput {
  std::string kind, name, color;
  std::optional<std::string> companyId;
  std::optional<bool> isMaster;
  int64_t version = 0;
};
CalendarInput readCalendar(const http::Context& ctx, bool creating);

struct DelegationInput {
  std::string delegateUserId;
  bool canManage = true, canSeePrivate = false;
  int64_t version = 0;
};
DelegationInput readDelegation(const http::Context& ctx, bool creating);

int64_t readVersion(const http::Context& ctx);
std::optional<std::string> readReason(const http::Context& ctx);
std::string readResponse(const http::Context& ctx);
// A path id that must be a UUID (404 otherwise, as for any unknown record).
std::string pathId(const http::Context& ctx, const std::string& name = "id");

nlohmann::json calendar(const Calendar& c, const Access& a);
nlohmann::json delegation(const Delegation& d);
// The event as this person sees it: a private event they may not see loses everything but its time.
nlohmann::json event(const Event& e, bool detailsVisible, const Permissions& p);
void writeEvent(http::JsonWriter& w, const Event& e, bool detailsVisible, const Permissions& p);
nlohmann::json warning(const Event& e, bool detailsVisible);
nlohmann::json reminder(const Reminder& r);
nlohmann::json person(const store::Person& p);

}  // namespace tesela::modules::agenda::wire
