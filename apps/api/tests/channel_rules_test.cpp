#include <gtest/gtest.h>

#include "modules/channel/rules.h"

using namespace tesela::modules::channel;

TEST(ChannelRules, ExportCellsNeverStartAFormula) {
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
  for (const char* bad : {"", "-1", "4a", " 4", "1.5", "9999999999999999999999"}) EXPECT_FALSE(parseCursor(bad)) << bad;
}

TEST(ChannelRules, TaskTitleIsTheFirstLineWithText) {
  EXPECT_EQ(taskTitleFrom("\n  \n  Pagar anticipo  \nsegunda línea"), "Pagar anticipo");
  const std::string longLine(250, 'a');
  const auto title = taskTitleFrom(longLine);
  EXPECT_EQ(title, std::string(199, 'a') + "…");
  // Cut by characters, never inside one.
  EXPECT_EQ(excerpt("ñññ", 2), "ñ…");
  EXPECT_EQ(excerpt("uno\ndos", 20), "uno dos");
}

TEST(ChannelRules, AwaitingReplyCountsWholeHoursFromTheLastMessage) {
  Channel c;
  c.noReplyHours = 24;
  Message last;
  last.authorId = "a";
  last.createdAt = 0;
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
  EXPECT_FALSE(readByOthers(c, mine));
  c.members[1].lastReadSeq = 5;
  EXPECT_TRUE(readByOthers(c, mine));
}
