#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The agenda's records and its pure rules: who may do what with a calendar or an event, what a
// person sees of a private event, and which reminders an event needs.
namespace tesela::modules::agenda {

inline constexpr const char* kRead = "calendar:read";
inline constexpr const char* kCreate = "calendar:create";
inline constexpr const char* kUpdate = "calendar:update";
inline constexpr const char* kAdmin = "calendar:admin";
inline constexpr const char* kZone = "America/Mexico_City";
inline constexpr int64_t kDayMs = 86'400'000;
inline constexpr int64_t kRestoreWindowMs = 30 * kDayMs;

struct Calendar {
  std::string id, kind, name, color;
  std::optional<std::string> companyId, ownerUserId, ownerName;
  bool isMaster = false;
  int64_t createdAt = 0, updatedAt = 0, version = 1;
};

struct Delegation {
  std::string id, calendarId, delegateUserId, delegateName;
  bool canManage = false, canSeePrivate = false;
  int64_t createdAt = 0, updatedAt = 0, version = 1;
  std::optional<int64_t> revokedAt;
  std::optional<std::string> ownerUserId;  // the calendar's owner
};

struct Attendee {
  std::string id;
  std::optional<std::string> userId, companyContactId, externalEmail;
  std::string displayName, response = "needs_action";
  bool notify = true;
};

struct Event {
  std::string id, companyId, calendarId, kind, status, privacy, title, timezone = kZone;
  std::optional<std::string> description, location, meetingUrl, travelOrigin, travelDestination, travelMode;
  int64_t startsAt = 0, endsAt = 0;
  bool allDay = false;
  std::optional<std::string> startDate, endDate;
  std::string responsibleUserId, organizerUserId;
  std::optional<std::string> responsibleName, organizerName, onBehalfOfUserId, onBehalfOfName, projectId,
      relatedEventId, cancelReason;
  std::string reminderOffsets;  // "10,30"
  std::optional<int64_t> cancelledAt, deletedAt;
  std::string icalUid;
  int64_t createdAt = 0, updatedAt = 0, version = 1;
  // Read with the event: its calendar's kind and owner.
  std::string calendarKind;
  std::optional<std::string> calendarOwner;
  std::vector<Attendee> attendees;
};

struct Reminder {
  std::string id, eventId, recipientUserId, recipientName, status;
  int64_t offsetMinutes = 0, fireAt = 0;
};

// What a person may do with a calendar.
struct Access {
  bool canWrite = false, canManage = false, canDelegate = false, canSeePrivate = false, viaDelegation = false;
};

// The person asking, with what they hold where.
struct Viewer {
  std::string userId;
  std::vector<std::string> readable;  // companies with calendar:read
  std::vector<std::string> creatable;  // calendar:create
  std::vector<std::string> updatable;  // calendar:update
  std::vector<std::string> administered;  // calendar:admin
  std::vector<Delegation> delegations;  // active delegations to this person
  bool in(const std::vector<std::string>& list, const std::optional<std::string>& company) const;
  const Delegation* delegationOf(const std::string& calendarId) const;
};

Access accessOf(const Viewer& v, const Calendar& c);

// Whether the person sees a private event's details: its responsible, organiser or the one it
// was made for, an internal attendee, the calendar's owner, or a delegate allowed to see private
// events of that calendar.
bool seesDetails(const Viewer& v, const Event& e);

struct Permissions {
  bool canEdit = false, canCancel = false, canDelete = false;
};
Permissions permissionsOf(const Viewer& v, const Event& e, const Access& calendar);

// Whether the person may mark an event private on this calendar with this responsible.
bool mayMarkPrivate(const Viewer& v, const Calendar& c, const std::string& responsible, const Access& a);

// Offsets from their stored text, and back.
std::vector<int64_t> offsetsOf(const std::string& text);
std::string offsetsText(const std::vector<int64_t>& offsets);
bool isOffered(int64_t minutes);

// Who gets reminders: the responsible and the internal attendees with `notify`, each once.
std::vector<std::string> recipientsOf(const Event& e);

}  // namespace tesela::modules::agenda
