// My Day's rules, without a database.
#include <gtest/gtest.h>

#include "http/api.h"
#include "modules/my-day/rules.h"

using namespace tesela::modules::my_day;

namespace {

// Builds a priority owned by "owner" at version 1, so each case varies only the status and who
// proposed it. A null proposedBy models a priority the owner made themselves.
Priority priority(const std::string& status, const std::optional<std::string>& proposedBy = std::nullopt) {
  Priority p;
  p.id = "p1";
  p.owner = "owner";
  p.status = status;
  p.proposedBy = proposedBy;
  p.version = 1;
  return p;
}

// Joins with commas and no trailing separator, keeping list order. For example {"edit","drop"}
// gives "edit,drop" and an empty vector gives "", so a whole action list compares as one string.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Turns checkAllowed into a number: the HTTP status of the ApiError it throws, or 0 when the
// command passes. Any other exception type propagates and fails the test.
int refusalStatus(const Viewer& v, const Priority& p, const std::string& command) {
  try {
    checkAllowed(v, p, command);
  } catch (const tesela::http::ApiError& e) {
    return e.status;
  }
  return 0;
}

TEST(MyDayRules, WhoMayDoWhatWithAPriority) {
  // Viewer fields are positional. reader has the owner's id but its second flag is false, and the
  // table expects it to get no actions even on its own active priority.
  const Viewer owner{"owner", true, false}, proposer{"boss", true, false}, admin{"admin", true, true},
      reader{"owner", false, false};
  struct Case {
    Viewer v;
    Priority p;
    std::string actions;
  };
  // Each row pins the exact order of the actions, not just the set. An admin gets nothing on
  // another person's proposal but gets the owner's actions on an active priority.
  const Case cases[] = {
      {owner, priority("proposed", "boss"), "accept,decline"},
      {proposer, priority("proposed", "boss"), "edit,drop"},
      {admin, priority("proposed", "boss"), ""},
      {owner, priority("active"), "edit,complete,drop"},
      {admin, priority("active"), "edit,complete,drop"},
      {proposer, priority("active", "boss"), ""},
      {owner, priority("done"), "reopen"},
      {owner, priority("declined", "boss"), ""},
      {reader, priority("active"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(allowedActions(c.v, c.p)), c.actions) << c.v.userId << " " << c.p.status;
  EXPECT_TRUE(canSee(proposer, priority("declined", "boss")));
  EXPECT_FALSE(canSee(proposer, priority("active")));
  EXPECT_EQ(statusForNew(proposer, "owner"), "proposed");
  EXPECT_EQ(statusForNew(admin, "owner"), "active");
}

TEST(MyDayRules, ARefusedCommandIsForbiddenFromItsStateAndStaleFromAnother) {
  const Viewer proposer{"boss", true, false};
  // A command that is valid from the current state but not for this viewer gives 403. A command
  // that does not apply to the current state at all gives 409, as a client holding an old copy
  // would see.
  EXPECT_EQ(refusalStatus(proposer, priority("proposed", "boss"), "accept"), 403);
  EXPECT_EQ(refusalStatus(proposer, priority("active", "boss"), "accept"), 409);
  EXPECT_EQ(refusalStatus(proposer, priority("active", "boss"), "complete"), 403);
  EXPECT_EQ(refusalStatus(proposer, priority("done", "boss"), "edit"), 409);
  EXPECT_EQ(refusalStatus(proposer, priority("proposed", "boss"), "drop"), 0);
}

TEST(MyDayRules, AnOrderingMustNameTheStoredListExactly) {
  std::vector<Priority> stored = {priority("active"), priority("done")};
  stored[1].id = "p2";
  stored[1].version = 4;
  // isCurrentList needs every stored id exactly once with its current version, in any order: here
  // the ids come reversed and still pass.
  EXPECT_TRUE(isCurrentList(stored, {{"p2", 4}, {"p1", 1}}));
  EXPECT_FALSE(isCurrentList(stored, {{"p2", 3}, {"p1", 1}}));  // an old version
  EXPECT_FALSE(isCurrentList(stored, {{"p1", 1}}));             // one missing
  EXPECT_FALSE(isCurrentList(stored, {{"p1", 1}, {"p1", 1}}));  // one twice
}

}  // namespace
