/*
 * Holds the channel item rules that need no storage: the six statuses and which moves between them
 * are allowed, what a transition sets and clears, due and waiting measures, manual reordering, ISO
 * week keys, input time parsing, review grouping and search patterns. Day-based checks go through
 * tz::localDay, so dates are compared as local day numbers rather than raw instants.
 * applyTransition validates nothing, so a caller has to check allowedTransitions and
 * reasonRequired before calling it.
 */
#include "modules/channel/items.h"

#include <algorithm>
#include <cctype>

#include "core/timezone.h"

namespace tesela::modules::channel {

namespace {

// The order here is the order allowedTransitions returns its choices in. The first four are the
// open statuses that isOpenStatus lists by hand, so adding a status means updating both.
const std::vector<std::string> kStatuses = {"new", "in_progress", "waiting_reply", "blocked", "done", "discarded"};

bool in(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Value of an ASCII digit, or -1 for any other byte. The cast keeps std::isdigit defined for bytes
// above 127.
int digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : -1; }

}  // namespace

bool isItemStatus(const std::string& s) { return in(kStatuses, s); }
bool isOpenStatus(const std::string& s) {
  return s == "new" || s == "in_progress" || s == "waiting_reply" || s == "blocked";
}
bool isItemLevel(const std::string& s) { return s == "urgent" || s == "high" || s == "normal" || s == "low"; }

// Returns an empty list for a trashed item or an archived channel, so no move is offered. From an
// open status every other status is allowed, in kStatuses order: from blocked that is new,
// in_progress, waiting_reply, done, discarded. A status not in kStatuses gets all six.
std::vector<std::string> allowedTransitions(const Item& item, bool channelArchived) {
  if (channelArchived || item.deletedAt) return {};
  // Closed items only reopen; open ones may go anywhere else.
  if (item.status == "done") return {"new", "in_progress"};
  if (item.status == "discarded") return {"new"};
  std::vector<std::string> out;
  for (const auto& s : kStatuses)
    if (s != item.status) out.push_back(s);
  return out;
}

void applyTransition(Item& item, const std::string& to, const std::optional<std::string>& reason,
                     const std::optional<std::string>& waitingOn, int64_t now) {
  // Sets the status and then resets every status-bound field. The blocked reason is kept only when
  // going to blocked, and the waiting person and start time only when going to waiting_reply.
  // waitingAnswered is cleared in every case, even when re-entering waiting_reply.
  item.status = to;
  item.blockedReason = to == "blocked" ? reason : std::nullopt;
  if (to == "waiting_reply") {
    item.waitingOnUserId = waitingOn;
    item.waitingSince = now;
  } else {
    item.waitingOnUserId.reset();
    item.waitingSince.reset();
  }
  item.waitingAnswered = false;
}

std::string statusLabel(const std::string& status) {
  if (status == "new") return "Nuevo";
  if (status == "in_progress") return "En curso";
  if (status == "waiting_reply") return "Esperando respuesta";
  if (status == "blocked") return "Bloqueado";
  if (status == "done") return "Hecho";
  if (status == "discarded") return "Descartado";
  // Unknown statuses come back unchanged rather than as an empty label.
  return status;
}

bool reasonRequired(const std::string& from, const std::string& to) {
  // For example in_progress to done needs no reason, while done to new (a reopening) or new to
  // blocked does.
  return to == "blocked" || to == "discarded" || from == "done" || from == "discarded";
}

bool overdue(const Item& item, int64_t now) {
  if (!item.dueAt || !isOpenStatus(item.status)) return false;
  // All-day items compare local day numbers, so one due today is not overdue until the next local
  // day starts. Timed items are overdue as soon as the instant passes. Closed items and items
  // without a due date never count.
  if (item.dueAllDay) return tz::localDay(*item.dueAt) < tz::localDay(now);
  return *item.dueAt < now;
}

std::optional<int64_t> waitingHours(const Item& item, int64_t now) {
  if (item.status != "waiting_reply" || !item.waitingSince) return std::nullopt;
  // Integer division truncates to whole hours, so 90 minutes gives 1. A waitingSince later than
  // now is clamped to 0 instead of going negative.
  return std::max<int64_t>(0, (now - *item.waitingSince) / (3600LL * 1000));
}

std::optional<std::vector<std::string>> reorder(std::vector<std::string> ids, const std::string& itemId,
                                                const Placement& p) {
  // The item is removed before the anchor is looked up, so the anchor's position is the one in the
  // list without it. Example: [a, b, c] with a placed after c gives [b, c, a].
  const auto at = std::find(ids.begin(), ids.end(), itemId);
  if (at == ids.end()) return std::nullopt;
  ids.erase(at);
  if (p.kind == "top") {
    ids.insert(ids.begin(), itemId);
    return ids;
  }
  if (p.kind == "bottom") {
    ids.push_back(itemId);
    return ids;
  }
  // Any kind other than top and bottom needs an anchor. Anchoring on the item itself, or on an id
  // not in the list, yields nothing.
  if (p.itemId == itemId) return std::nullopt;
  auto anchor = std::find(ids.begin(), ids.end(), p.itemId);
  if (anchor == ids.end()) return std::nullopt;
  // Only "after" inserts past the anchor; any other kind, including "before", goes in front of it.
  ids.insert(p.kind == "after" ? anchor + 1 : anchor, itemId);
  return ids;
}

namespace {

// Weekday of a day count, Monday = 0.
int weekday(int64_t day) { return static_cast<int>(((day % 7) + 7 + 3) % 7); }

// The Monday of ISO week 1 of `year`.
int64_t weekOneMonday(int year) {
  // January 4 is always in ISO week 1, so the Monday of its week starts week 1, even when that
  // Monday falls in the previous December.
  const int64_t jan4 = tz::daysFromCivil(year, 1, 4);
  // weekday counts day 0 (1970-01-01, a Thursday) as 3, and the +7 keeps negative day counts in
  // range: day -1 gives (-1+7+3)%7 = 2, a Wednesday.
  return jan4 - weekday(jan4);
}

}  // namespace

std::string isoWeek(int64_t ms) {
  const int64_t day = tz::localDay(ms);
  // The ISO year is the calendar year of the week's Thursday. A Friday January 1 has its Thursday
  // on December 31, so it is numbered in the last week of the previous year.
  const int64_t thursday = day - weekday(day) + 3;
  const int year = std::stoi(tz::civilFromDays(thursday).substr(0, 4));
  const int64_t week = (thursday - weekOneMonday(year)) / 7 + 1;
  // Weeks below 10 are zero-padded, so keys are always the year, "-W" and two digits, the form
  // isWeekKey accepts.
  return std::to_string(year) + "-W" + (week < 10 ? "0" : "") + std::to_string(week);
}

bool isWeekKey(const std::string& s) {
  // Requires exactly YYYY-Www with digits in all six numeric places, so "2026-W5" or signs are
  // rejected before std::stoi runs.
  if (s.size() != 8 || s[4] != '-' || s[5] != 'W') return false;
  for (int i : {0, 1, 2, 3, 6, 7})
    if (digit(s[i]) < 0) return false;
  const int year = std::stoi(s.substr(0, 4));
  const int week = std::stoi(s.substr(6, 2));
  if (year < 1970 || week < 1) return false;
  // A year has 53 weeks when its last week's Thursday still falls in it.
  const int weeks = static_cast<int>((weekOneMonday(year + 1) - weekOneMonday(year)) / 7);
  // The gap between consecutive week-one Mondays is 364 or 371 days, giving 52 or 53 weeks, so
  // week 53 passes only in long years.
  return week <= weeks;
}

std::optional<int64_t> parseInputTime(const std::string& s) {
  // YYYY-MM-DDTHH:MM[:SS[.fff]] then Z, ±HH:MM or nothing (the group's fixed UTC−6).
  if (s.size() < 16 || s[10] != 'T' || s[13] != ':') return std::nullopt;
  // The first ten characters are the date and characters 11 to 15 the HH:MM, each checked by the
  // tz helpers; failing either returns nothing.
  const auto day = tz::parseDate(s.substr(0, 10));
  const auto minutes = tz::parseTime(s.substr(11, 5));
  if (!day || !minutes) return std::nullopt;
  size_t i = 16;
  int64_t seconds = 0, ms = 0;
  // Seconds are optional and must be two digits up to 59. A fraction after them is optional, but a
  // bare dot is rejected.
  if (i < s.size() && s[i] == ':') {
    if (i + 3 > s.size() || digit(s[i + 1]) < 0 || digit(s[i + 2]) < 0) return std::nullopt;
    seconds = digit(s[i + 1]) * 10 + digit(s[i + 2]);
    if (seconds > 59) return std::nullopt;
    i += 3;
    if (i < s.size() && s[i] == '.') {
      int n = 0;
      // Only the first three fractional digits count and the rest are dropped; fewer are scaled
      // up, so ".5" gives 500 ms and ".1239" gives 123 ms.
      for (++i; i < s.size() && digit(s[i]) >= 0; ++i, ++n)
        if (n < 3) ms = ms * 10 + digit(s[i]);
      if (n == 0) return std::nullopt;
      for (int k = std::min(n, 3); k < 3; ++k) ms *= 10;
    }
  }
  // Without a suffix the time is read at the fixed UTC−6. Z means UTC, and an explicit offset must
  // be ±HH:MM with hours up to 14. Any other trailing text fails.
  int64_t offsetMinutes = -6 * 60;
  if (i == s.size()) {
  } else if (s[i] == 'Z' && i + 1 == s.size()) {
    offsetMinutes = 0;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    const int h1 = digit(s[i + 1]), h2 = digit(s[i + 2]), m1 = digit(s[i + 4]), m2 = digit(s[i + 5]);
    if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0) return std::nullopt;
    const int h = h1 * 10 + h2, m = m1 * 10 + m2;
    if (h > 14 || m > 59) return std::nullopt;
    offsetMinutes = (s[i] == '-' ? -1 : 1) * (h * 60 + m);
  } else {
    return std::nullopt;
  }
  // Subtracting the offset converts local minutes to UTC. "1970-01-01T18:00" with no suffix is
  // 1080 + 360 = 1440 minutes, i.e. 86 400 000 ms, midnight UTC of the next day.
  return ((*day * 1440 + *minutes - offsetMinutes) * 60 + seconds) * 1000 + ms;
}

std::string periodKey(const std::string& kind, int64_t now) {
  // Every kind other than weekly is keyed by the local date.
  return kind == "weekly" ? isoWeek(now) : tz::localDate(now);
}

std::vector<ReviewGroup> reviewGroups(const std::string& kind, const std::vector<Item>& items,
                                      const std::string& readerId, int64_t now) {
  // The week and day are computed once, so every group judges items against the same now.
  const std::string week = isoWeek(now);
  const int64_t today = tz::localDay(now);
  std::vector<ReviewGroup> groups;
  // Each call appends one group, even when it is empty, in the order of the calls. The groups hold
  // pointers into the caller's vector, which must outlive the result.
  auto group = [&](const std::string& key, const std::string& label, const auto& keep) {
    ReviewGroup g{key, label, {}};
    for (const auto& i : items)
      if (keep(i)) g.items.push_back(&i);
    groups.push_back(std::move(g));
  };
  auto open = [](const Item& i) { return isOpenStatus(i.status); };
  // An item with no waitingOnUserId never equals readerId, so it stays out of this group.
  auto waitingOnMe = [&](const Item& i) { return i.status == "waiting_reply" && i.waitingOnUserId == readerId; };
  auto late = [&](const Item& i) { return overdue(i, now); };
  auto blocked = [](const Item& i) { return i.status == "blocked"; };
  if (kind == "weekly") {
    // focus and candidates split the open items by whether they are marked for this week. overdue
    // and blocked may repeat items already listed there.
    auto focused = [&](const Item& i) { return open(i) && i.focusWeek == week; };
    group("focus", "Foco de la semana", focused);
    group("candidates", "Candidatos", [&](const Item& i) { return open(i) && !focused(i); });
    group("overdue", "Vencidos", late);
    group("blocked", "Bloqueados", blocked);
    return groups;
  }
  // Only the day-end review starts with a group of items marked done whose last update falls on
  // today's local day.
  if (kind == "day_end")
    group("done_today", "Hechos hoy", [&](const Item& i) { return i.status == "done" && tz::localDay(i.updatedAt) == today; });
  group("waiting_on_me", "Esperan tu respuesta", waitingOnMe);
  group("overdue", "Vencidos", late);
  // Items already overdue are left out here, so a timed item due earlier today shows only under
  // Vencidos.
  group("due_today", "Para hoy", [&](const Item& i) {
    return open(i) && i.dueAt && !overdue(i, now) && tz::localDay(*i.dueAt) == today;
  });
  group("blocked", "Bloqueados", blocked);
  return groups;
}

std::string likePattern(const std::string& text) {
  // Wraps the text in % so it matches anywhere, escapes the LIKE wildcards and the backslash, and
  // lowercases each byte: "50%_A" becomes "%50\%\_a%".
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out + "%";
}

}  // namespace tesela::modules::channel
