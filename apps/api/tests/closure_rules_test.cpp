// The daily closure's rules, without a database.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/api.h"
#include "modules/my-day/closure_rules.h"

using namespace tesela::modules::my_day::closures;
using nlohmann::json;

namespace {

// Turns a transition into one string that can be compared: the target status when `transition`
// allows the move, or the `ApiError` code when it throws. This lets the state table below list
// refusals next to moves.
std::string outcome(const std::string& status, Action a) {
  try {
    return transition(status, a);
  } catch (const tesela::http::ApiError& e) {
    return e.code;
  }
}

// A version 1 snapshot with every section present, in which payments is already not_available.
// Each list holds one item, so a section the filter replaced can be told apart from one it kept.
const std::string kStored = json{{"snapshotVersion", 1},
                                 {"progress", {{"status", "ok"}, {"completedTasks", json::array()}}},
                                 {"payments", {{"status", "not_available"}}},
                                 {"blockers", {{"status", "ok"}, {"tasks", json::array({{{"id", "t"}}})}}},
                                 {"pendingDecisions",
                                  {{"status", "ok"},
                                   {"approvals", json::array({{{"id", "a"}}})},
                                   {"proposedPriorities", json::array({{{"id", "p"}}})}}},
                                 {"overdueCount", 3}}
                                .dump();

}  // namespace

TEST(ClosureRules, StateTableAllowsOnlyItsMoves) {
  struct Case {
    const char* status;
    Action action;
    const char* to;
  };
  // A draft stays a draft on Refresh and SaveTexts and leaves only by Submit. A submitted closure
  // goes on by Review or back to draft by Reopen. A reviewed one refuses every action listed for
  // it.
  const Case cases[] = {
      {"draft", Action::Refresh, "draft"},        {"draft", Action::SaveTexts, "draft"},
      {"draft", Action::Submit, "submitted"},     {"draft", Action::Review, "INVALID_TRANSITION"},
      {"draft", Action::Reopen, "INVALID_TRANSITION"},
      {"submitted", Action::Refresh, "INVALID_TRANSITION"}, {"submitted", Action::SaveTexts, "INVALID_TRANSITION"},
      {"submitted", Action::Submit, "INVALID_TRANSITION"},  {"submitted", Action::Review, "reviewed"},
      {"submitted", Action::Reopen, "draft"},
      {"reviewed", Action::SaveTexts, "INVALID_TRANSITION"}, {"reviewed", Action::Reopen, "INVALID_TRANSITION"},
      {"reviewed", Action::Review, "INVALID_TRANSITION"},
  };
  // The action is streamed as its integer value, so a failing case names its action.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.status, c.action), c.to) << c.status << " " << static_cast<int>(c.action);
}

// `mayReopen` passes on its first flag alone, or on the second flag when the third argument equals
// the fourth. An absent third argument does not match, even with the second flag set.
TEST(ClosureRules, ReopenNeedsApprovalOrBeingTheSenderWithUpdate) {
  EXPECT_TRUE(mayReopen(true, false, "someone", "me"));
  EXPECT_TRUE(mayReopen(false, true, "me", "me"));
  EXPECT_FALSE(mayReopen(false, true, "someone", "me"));  // holding update alone is not enough
  EXPECT_FALSE(mayReopen(false, false, "me", "me"));
  EXPECT_FALSE(mayReopen(false, true, std::nullopt, "me"));
}

TEST(ClosureRules, ReaderFilterMarksWhatTheReaderMayNotSeeBeforeAvailability) {
  // With all three flags set, the stored sections come back unchanged: payments keeps its own
  // not_available mark and overdueCount stays 3.
  const json all = forReader(kStored, {true, true, true});
  EXPECT_EQ(all["payments"], json({{"status", "not_available"}}));
  EXPECT_EQ(all["overdueCount"], 3);

  // With only the first flag, payments and approvals become a bare not_permitted object. Meanwhile
  // proposedPriorities keeps its one item and pendingDecisions keeps status ok, so a section can
  // be filtered in part.
  const json staff = forReader(kStored, {true, false, false});
  EXPECT_EQ(staff["payments"], json({{"status", "not_permitted"}}));  // not permitted wins over not available
  EXPECT_EQ(staff["pendingDecisions"]["approvals"], json({{"status", "not_permitted"}}));
  EXPECT_EQ(staff["pendingDecisions"]["proposedPriorities"].size(), 1u);
  EXPECT_EQ(staff["pendingDecisions"]["status"], "ok");

  // Clearing only the first flag hides progress and blockers, and overdueCount becomes null
  // instead of a number.
  const json noTasks = forReader(kStored, {false, true, true});
  EXPECT_EQ(noTasks["progress"], json({{"status", "not_permitted"}}));
  EXPECT_EQ(noTasks["blockers"], json({{"status", "not_permitted"}}));
  EXPECT_TRUE(noTasks["overdueCount"].is_null());

  // An absent snapshot, a snapshotVersion other than 1, and text that is not JSON each yield null
  // instead of throwing.
  EXPECT_TRUE(forReader(std::nullopt, {true, true, true}).is_null());
  EXPECT_TRUE(forReader(R"({"snapshotVersion": 2, "progress": {}})", {true, true, true}).is_null());
  EXPECT_TRUE(forReader("not json", {true, true, true}).is_null());
}

TEST(ClosureRules, CountsFollowTheFilter) {
  const Counts stored{4, 2, 3, 5, 1};
  // With every flag false, the first four stored counts fall to zero while proposals keeps its 1,
  // as proposedPriorities stays visible in the reader filter. With every flag true, approvals
  // keeps its stored 5.
  const Counts c = countsFor(stored, {false, false, false});
  EXPECT_EQ(c.completed + c.payments + c.blockers + c.approvals, 0);
  EXPECT_EQ(c.proposals, 1);
  EXPECT_EQ(countsFor(stored, {true, true, true}).approvals, 5);
}

TEST(ClosureRules, ExportNameKeepsOnlySafeCharacters) {
  // The code is wrapped as cierre-<code>-<date>.md. Quotes, slashes, backslashes, dots and line
  // breaks are dropped from it, and a code left empty falls back to empresa.
  EXPECT_EQ(exportName("TSLP", "2026-12-15"), "cierre-TSLP-2026-12-15.md");
  EXPECT_EQ(exportName("A\"B/..\\C\r\nD", "2026-12-15"), "cierre-ABCD-2026-12-15.md");
  EXPECT_EQ(exportName("\"", "2026-12-15"), "cierre-empresa-2026-12-15.md");
}
