// The agenda's pure rules: what a delegation gives on a personal calendar, who sees a private event
// in full, what a person may do with an event, who may mark one private, and who gets reminders.
#include <gtest/gtest.h>

#include "modules/agenda/rules.h"

namespace tesela::modules::agenda {
namespace {

// The test company is in every person's readable and creatable lists, so the access differences in
// these tests come only from owning the calendar or from a delegation.
const std::string kOwner = "owner", kDelegate = "delegate", kOther = "other", kCompany = "tslp";

// Builds a viewer who may read and create in the company but may update and administer nothing, so
// a write on the personal calendar can only come from owning it or from a delegation passed in.
Viewer person(const std::string& id, std::vector<Delegation> delegations = {}) {
  return {.userId = id, .readable = {kCompany}, .creatable = {kCompany}, .updatable = {}, .administered = {},
          .delegations = std::move(delegations)};
}
// Every delegation here is on the personal calendar and names kDelegate; revoking sets revokedAt
// to 1, which is enough to mark it revoked.
Delegation delegation(bool manage, bool seePrivate, bool revoked = false) {
  Delegation d{.id = "d", .calendarId = "personal", .delegateUserId = kDelegate, .canManage = manage,
               .canSeePrivate = seePrivate};
  if (revoked) d.revokedAt = 1;
  return d;
}
const Calendar kPersonal{.id = "personal", .kind = "personal", .ownerUserId = kOwner};

// A private meeting on the owner's personal calendar, with the owner as both responsible and
// organizer and no attendees yet, so only the owner or a trusted delegate should see it in full.
Event privateEvent() {
  Event e{.id = "e", .companyId = kCompany, .calendarId = "personal", .kind = "meeting", .status = "confirmed",
          .privacy = "private", .title = "Consulta"};
  e.responsibleUserId = e.organizerUserId = kOwner;
  e.calendarKind = "personal", e.calendarOwner = kOwner;
  return e;
}

TEST(AgendaAccess, DelegationsGiveWhatTheyName) {
  EXPECT_TRUE(accessOf(person(kOwner), kPersonal).canDelegate);
  // A manage-only delegation lets the delegate write, but not see private events and not delegate
  // further.
  const auto manage = accessOf(person(kDelegate, {delegation(true, false)}), kPersonal);
  EXPECT_TRUE(manage.viaDelegation && manage.canWrite && !manage.canSeePrivate && !manage.canDelegate);
  // canSeePrivate on its own grants no writing.
  EXPECT_FALSE(accessOf(person(kDelegate, {delegation(false, true)}), kPersonal).canWrite);
  // A revoked delegation gives nothing, and nobody else reaches a personal calendar.
  EXPECT_FALSE(accessOf(person(kDelegate, {delegation(true, true, true)}), kPersonal).viaDelegation);
  EXPECT_FALSE(accessOf(person(kOther), kPersonal).canWrite);
}

TEST(AgendaPrivacy, OnlyThePeopleOfAnEventSeeItInFull) {
  auto e = privateEvent();
  EXPECT_TRUE(seesDetails(person(kOwner), e));
  EXPECT_FALSE(seesDetails(person(kOther), e));
  // canManage without canSeePrivate still hides a private event, even though the same delegate may
  // write on the calendar.
  EXPECT_FALSE(seesDetails(person(kDelegate, {delegation(true, false)}), e));
  EXPECT_TRUE(seesDetails(person(kDelegate, {delegation(true, true)}), e));
  // Listing kOther as an attendee is enough to show them the event in full, with no calendar
  // access.
  e.attendees.push_back({.id = "a", .userId = kOther, .displayName = "Otra"});
  EXPECT_TRUE(seesDetails(person(kOther), e));
  // Hidden means no actions either.
  const auto v = person(kDelegate, {delegation(true, false)});
  // Uses a fresh event, because e now lists kOther as an attendee.
  EXPECT_FALSE(permissionsOf(v, privateEvent(), accessOf(v, kPersonal)).canEdit);
}

// Privacy is set to normal so the owner's actions are not limited by privacy. A cancelled event
// can still be edited and deleted but not cancelled again, and setting deletedAt removes all three
// actions.
TEST(AgendaPermissions, TrashedAndCancelledEventsOfferOnlyWhatApplies) {
  auto e = privateEvent();
  e.privacy = "normal";
  const auto owner = person(kOwner);
  auto p = permissionsOf(owner, e, accessOf(owner, kPersonal));
  EXPECT_TRUE(p.canEdit && p.canCancel && p.canDelete);
  e.status = "cancelled";
  p = permissionsOf(owner, e, accessOf(owner, kPersonal));
  EXPECT_TRUE(p.canEdit && !p.canCancel && p.canDelete);
  e.deletedAt = 5;
  p = permissionsOf(owner, e, accessOf(owner, kPersonal));
  EXPECT_FALSE(p.canEdit || p.canCancel || p.canDelete);
}

// The third argument is the user checked against the calendar. On a shared calendar with no owner,
// a person may mark an event private only when that user is themselves. The personal calendar's
// owner may do it for any user. A delegate may do it only with canSeePrivate.
TEST(AgendaPrivacy, WhoMayMarkAnEventPrivate) {
  const Calendar office{.id = "office", .kind = "shared"};
  const auto delegate = person(kDelegate, {delegation(true, false)});
  const auto trusted = person(kDelegate, {delegation(true, true)});
  EXPECT_TRUE(mayMarkPrivate(person(kOther), office, kOther, accessOf(person(kOther), office)));
  EXPECT_FALSE(mayMarkPrivate(person(kOther), office, kOwner, accessOf(person(kOther), office)));
  EXPECT_TRUE(mayMarkPrivate(person(kOwner), kPersonal, kOther, accessOf(person(kOwner), kPersonal)));
  EXPECT_FALSE(mayMarkPrivate(delegate, kPersonal, kOwner, accessOf(delegate, kPersonal)));
  EXPECT_TRUE(mayMarkPrivate(trusted, kPersonal, kOwner, accessOf(trusted, kPersonal)));
}

TEST(AgendaReminders, ResponsibleAndNotifiedInternalAttendeesEachOnce) {
  Event e = privateEvent();
  e.attendees = {{.id = "1", .userId = kOwner, .displayName = "Dueña"},
                 {.id = "2", .userId = kOther, .displayName = "Otra"},
                 {.id = "3", .userId = kDelegate, .displayName = "Sin aviso", .notify = false},
                 {.id = "4", .externalEmail = "x@example.com", .displayName = "Externa"}};
  // The owner is the responsible person and also an attendee but appears once. kDelegate is left
  // out because notify is false, and the external attendee is left out because it has no userId.
  EXPECT_EQ(recipientsOf(e), (std::vector<std::string>{kOwner, kOther}));
  // offsetsText and offsetsOf round-trip a list of minute offsets, and empty text gives no
  // offsets.
  EXPECT_EQ(offsetsOf(offsetsText({10, 1440})), (std::vector<int64_t>{10, 1440}));
  EXPECT_TRUE(offsetsOf("").empty());
  for (int64_t m : {10, 30, 60, 1440}) EXPECT_TRUE(isOffered(m));
  for (int64_t m : {0, 5, 120}) EXPECT_FALSE(isOffered(m));
}

}  // namespace
}  // namespace tesela::modules::agenda
