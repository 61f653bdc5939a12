/*
 * Tests the channel's pure rules: safe CSV export cells, cursor parsing, task titles and excerpts
 * taken from message text, waiting for a reply, read marks, item status transitions and the
 * reasons they need, reordering, and Mexico City days and weeks. It also covers reading input
 * times, when an item is overdue, escaping search text for LIKE, period keys, and grouping items
 * by focus week or by who they wait on. itemIn builds an item that sets nothing but its status.
 */
#include <gtest/gtest.h>

#include "modules/channel/items.h"
#include "modules/channel/rules.h"

using namespace tesela::modules::channel;

TEST(ChannelRules, ExportCellsNeverStartAFormula) {
  // Every cell is quoted and has its inner quotes doubled. A cell starting with =, +, - or @ also
  // gets a leading apostrophe, so a spreadsheet reads it as text.
  const std::pair<std::string, std::string> cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+52 55 1234", "\"'+52 55 1234\""},
      {"-5", "\"'-5\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"Hola, \"equipo\"", "\"Hola, \"\"equipo\"\"\""},
      {"", "\"\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(csvCell(in), out) << in;
}

TEST(ChannelRules, CursorsAreNonNegativeWholeNumbers) {
  EXPECT_EQ(parseCursor("0"), 0);
  EXPECT_EQ(parseCursor("42"), 42);
  // A cursor is refused when it is empty, signed, followed by letters, starts with a space, has
  // decimals, or is too large to hold.
  for (const char* bad : {"", "-1", "4a", " 4", "1.5", "9999999999999999999999"}) EXPECT_FALSE(parseCursor(bad)) << bad;
}

TEST(ChannelRules, TaskTitleIsTheFirstLineWithText) {
  EXPECT_EQ(taskTitleFrom("\n  \n  Pagar anticipo  \nsegunda línea"), "Pagar anticipo");
  const std::string longLine(250, 'a');
  const auto title = taskTitleFrom(longLine);
  // The first line with text is trimmed. A 250-character line becomes 199 characters plus an
  // ellipsis, 200 in all.
  EXPECT_EQ(title, std::string(199, 'a') + "…");
  // Cut by characters, never inside one.
  EXPECT_EQ(excerpt("ñññ", 2), "ñ…");
  // Newlines in an excerpt become spaces.
  EXPECT_EQ(excerpt("uno\ndos", 20), "uno dos");
}

TEST(ChannelRules, AwaitingReplyCountsWholeHoursFromTheLastMessage) {
  Channel c;
  c.noReplyHours = 24;
  Message last;
  last.authorId = "a";
  last.createdAt = 0;
  // With noReplyHours at 24, 23 h 59 min is not yet waiting. 30 h plus 10 ms reports 30 whole
  // hours from the last author. No last message means nothing is awaited.
  EXPECT_FALSE(awaitingReply(c, last, 23 * kHourMs + 59 * 60 * 1000));
  const auto waiting = awaitingReply(c, last, 30 * kHourMs + 10);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->fromUserId, "a");
  EXPECT_EQ(waiting->hours, 30);
  EXPECT_FALSE(awaitingReply(c, std::nullopt, 100 * kHourMs));
}

TEST(ChannelRules, ReadByOthersLooksAtTheOtherMembersMark) {
  Channel c;
  c.members = {{.userId = "a", .lastReadSeq = 10}, {.userId = "b", .lastReadSeq = 4}};
  Message mine;
  mine.authorId = "a";
  mine.seq = 5;
  // The author's own mark of 10 does not count. Only b's mark matters, and it must reach the
  // message's seq of 5.
  EXPECT_FALSE(readByOthers(c, mine));
  c.members[1].lastReadSeq = 5;
  EXPECT_TRUE(readByOthers(c, mine));
}

namespace {

Item itemIn(const std::string& status) {
  Item i;
  i.status = status;
  return i;
}

}  // namespace

TEST(ChannelItemRules, TransitionsFollowTheTable) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> table[] = {
      {"new", {"in_progress", "waiting_reply", "blocked", "done", "discarded"}},
      {"in_progress", {"new", "waiting_reply", "blocked", "done", "discarded"}},
      {"waiting_reply", {"new", "in_progress", "blocked", "done", "discarded"}},
      {"blocked", {"new", "in_progress", "waiting_reply", "done", "discarded"}},
      {"done", {"new", "in_progress"}},
      {"discarded", {"new"}},
  };
  // The second argument is whether the channel is archived. The targets come in a fixed order.
  // Done may only reopen to new or in progress, and discarded only to new.
  for (const auto& [from, to] : table) EXPECT_EQ(allowedTransitions(itemIn(from), false), to) << from;
  // Nothing moves in the trash or in an archived channel.
  auto trashed = itemIn("new");
  trashed.deletedAt = 1;
  EXPECT_TRUE(allowedTransitions(trashed, false).empty());
  EXPECT_TRUE(allowedTransitions(itemIn("in_progress"), true).empty());
}

TEST(ChannelItemRules, ReasonsAreAskedToBlockDiscardAndReopen) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"new", "blocked", true},        {"in_progress", "discarded", true}, {"done", "in_progress", true},
      {"discarded", "new", true},      {"new", "done", false},             {"blocked", "in_progress", false},
      {"waiting_reply", "new", false},
  };
  // A reason is needed to block, to discard, and to reopen from done or from discarded.
  for (const auto& [from, to, needed] : cases) EXPECT_EQ(reasonRequired(from, to), needed) << from << "→" << to;
}

TEST(ChannelItemRules, LeavingAStatusDropsItsFields) {
  auto i = itemIn("new");
  // Entering waiting_reply records who is awaited and since when.
  applyTransition(i, "waiting_reply", std::nullopt, "u2", 5000);
  EXPECT_EQ(i.waitingOnUserId, "u2");
  EXPECT_EQ(i.waitingSince, 5000);
  i.waitingAnswered = true;
  // Moving to blocked clears all the waiting fields, answered included, and leaving blocked clears
  // its reason.
  applyTransition(i, "blocked", "Falta la firma", std::nullopt, 9000);
  EXPECT_EQ(i.blockedReason, "Falta la firma");
  EXPECT_FALSE(i.waitingOnUserId);
  EXPECT_FALSE(i.waitingSince);
  EXPECT_FALSE(i.waitingAnswered);
  applyTransition(i, "in_progress", std::nullopt, std::nullopt, 9500);
  EXPECT_FALSE(i.blockedReason);
}

TEST(ChannelItemRules, ReorderPlacesTheItemAroundItsAnchor) {
  const std::vector<std::string> ids = {"a", "b", "c", "d"};
  using V = std::vector<std::string>;
  // The second argument is a placement and an anchor id; top and bottom ignore the anchor.
  EXPECT_EQ(reorder(ids, "c", {"top", ""}), (V{"c", "a", "b", "d"}));
  EXPECT_EQ(reorder(ids, "a", {"bottom", ""}), (V{"b", "c", "d", "a"}));
  // The third item to the top is placed before the former first; below the first, after it.
  EXPECT_EQ(reorder(ids, "c", {"before", "a"}), (V{"c", "a", "b", "d"}));
  EXPECT_EQ(reorder(ids, "c", {"after", "a"}), (V{"a", "c", "b", "d"}));
  EXPECT_EQ(reorder(ids, "a", {"after", "d"}), (V{"b", "c", "d", "a"}));
  // Anchoring an item on itself, on an unknown id, or moving an unknown item gives no order.
  EXPECT_FALSE(reorder(ids, "a", {"after", "a"}));
  EXPECT_FALSE(reorder(ids, "a", {"before", "zz"}));
  EXPECT_FALSE(reorder(ids, "zz", {"top", ""}));
}

TEST(ChannelItemRules, WeeksAndDaysAreThoseOfMexicoCity) {
  using tesela::modules::channel::isoWeek;
  // Monday 2026-12-28 00:30 in Mexico City is still Sunday the 27th in week 52 at 05:59 UTC.
  EXPECT_EQ(isoWeek(*parseInputTime("2026-12-28T05:59:00Z")), "2026-W52");
  EXPECT_EQ(isoWeek(*parseInputTime("2026-12-28T06:00:00Z")), "2026-W53");
  EXPECT_EQ(isoWeek(*parseInputTime("2027-01-04T06:00:00Z")), "2027-W01");
  // An instant early in a calendar year can still belong to the last ISO week of the year before.
  EXPECT_EQ(isoWeek(*parseInputTime("2021-01-03T12:00:00Z")), "2020-W53");
  EXPECT_TRUE(isWeekKey("2026-W53"));
  // A week-53 key is valid only for a year that has 53 ISO weeks, and the format needs a
  // four-digit year, "-W" in capitals and two digits from 01.
  EXPECT_FALSE(isWeekKey("2027-W53"));
  for (const char* bad : {"2026-W00", "2026W51", "2026-w51", "26-W51"}) EXPECT_FALSE(isWeekKey(bad)) << bad;
}

TEST(ChannelItemRules, InputTimesWithoutOffsetAreReadAtUtcMinusSix) {
  // A time with no offset is read at UTC-6, so 12:00 equals 18:00Z. An explicit offset is
  // honoured. An impossible day, a date with no time, hour 24 and an offset without a colon are
  // refused.
  EXPECT_EQ(parseInputTime("2026-12-15T12:00"), parseInputTime("2026-12-15T18:00:00Z"));
  EXPECT_EQ(parseInputTime("2026-12-15T12:00:00-06:00"), parseInputTime("2026-12-15T18:00:00.000Z"));
  EXPECT_EQ(parseInputTime("2026-12-15T18:00:00+01:00"), parseInputTime("2026-12-15T17:00:00Z"));
  for (const char* bad : {"2026-02-30T12:00", "2026-12-15", "2026-12-15T24:00", "2026-12-15T12:00+0600", "x"})
    EXPECT_FALSE(parseInputTime(bad)) << bad;
}

TEST(ChannelItemRules, AllDayItemsFallDueWhenTheirMexicoCityDayEnds) {
  Item i = itemIn("in_progress");
  i.dueAt = *parseInputTime("2026-12-15T12:00");
  i.dueAllDay = true;
  // An all-day item stays due until its local day ends. A timed item is overdue one minute past
  // its time. A done item is never overdue.
  EXPECT_FALSE(overdue(i, *parseInputTime("2026-12-15T23:59")));
  EXPECT_TRUE(overdue(i, *parseInputTime("2026-12-16T00:00")));
  i.dueAllDay = false;
  EXPECT_TRUE(overdue(i, *parseInputTime("2026-12-15T12:01")));
  i.status = "done";
  EXPECT_FALSE(overdue(i, *parseInputTime("2026-12-20T12:00")));
}

TEST(ChannelItemRules, SearchTextIsTakenLiterally) {
  // %, _ and backslash are escaped with a backslash, the text is lowercased (B becomes b), and the
  // result is wrapped in % for a contains match.
  EXPECT_EQ(likePattern("50%_a\\B"), "%50\\%\\_a\\\\b%");
}

TEST(ChannelItemRules, ReviewPeriodsAreMexicoCityDaysAndWeeks) {
  // 23:30 of Sunday the 27th in Mexico City is already Monday in UTC.
  const int64_t sundayNight = *parseInputTime("2026-12-27T23:30");
  // day_start and day_end both key on the local day, and weekly keys on the local ISO week.
  EXPECT_EQ(periodKey("day_start", sundayNight), "2026-12-27");
  EXPECT_EQ(periodKey("day_end", sundayNight), "2026-12-27");
  EXPECT_EQ(periodKey("weekly", sundayNight), "2026-W52");
}

TEST(ChannelItemRules, WeeklyReviewSplitsFocusFromCandidates) {
  const int64_t now = *parseInputTime("2026-12-16T10:00");
  std::vector<Item> items(4);
  items[0].id = "focus";
  items[0].status = "in_progress";
  items[0].focusWeek = "2026-W51";
  items[1].id = "earlier";
  items[1].status = "new";
  items[1].focusWeek = "2026-W50";
  items[2].id = "closed";
  items[2].status = "done";
  items[2].focusWeek = "2026-W51";
  items[3].id = "waiting";
  items[3].status = "waiting_reply";
  items[3].waitingOnUserId = "me";
  auto ids = [](const ReviewGroup& g) {
    std::vector<std::string> out;
    for (const Item* i : g.items) out.push_back(i->id);
    return out;
  };
  // now falls in week 51. The first weekly group holds the open item focused this week. The second
  // holds the open item left from an earlier focus week and the one waiting on "me". The done item
  // appears in neither.
  const auto weekly = reviewGroups("weekly", items, "me", now);
  EXPECT_EQ(ids(weekly[0]), std::vector<std::string>{"focus"});
  EXPECT_EQ(ids(weekly[1]), (std::vector<std::string>{"earlier", "waiting"}));
  const auto start = reviewGroups("day_start", items, "me", now);
  // The first day_start group holds items waiting on the given user, so it is empty for anyone
  // else.
  EXPECT_EQ(start[0].key, "waiting_on_me");
  EXPECT_EQ(ids(start[0]), std::vector<std::string>{"waiting"});
  EXPECT_TRUE(reviewGroups("day_start", items, "other", now)[0].items.empty());
}
