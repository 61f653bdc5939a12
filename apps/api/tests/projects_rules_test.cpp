// Who may do what with a project, and which moves its life cycle allows.
#include <gtest/gtest.h>

#include <algorithm>

#include "modules/work/projects.h"

using namespace tesela::modules::work::projects;

namespace {

// A project in company "c1" owned by "owner", with no membership and no deletion time. Tests
// change only status, confidentiality or the fields they set.
Project project(const std::string& status, const std::string& confidentiality = "normal") {
  Project p;
  p.id = "p1";
  p.companyId = "c1";
  p.status = status;
  p.confidentiality = confidentiality;
  p.ownerId = "owner";
  return p;
}

// Comma join with no trailing separator; an empty list gives "".
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

}  // namespace

TEST(ProjectRules, TransitionsFollowTheTable) {
  struct Case {
    const char *command, *from, *to;
  };
  // Each row lists a command, a starting status and the expected new status. An empty target means
  // transition returns no value, which value_or("") turns into "". For example, close works from
  // planning and from on_hold but not from cancelled.
  const Case cases[] = {
      {"activate", "planning", "active"}, {"activate", "on_hold", ""},   {"hold", "active", "on_hold"},
      {"hold", "planning", ""},           {"resume", "on_hold", "active"}, {"resume", "active", ""},
      {"close", "planning", "closed"},    {"close", "on_hold", "closed"}, {"close", "cancelled", ""},
      {"cancel", "active", "cancelled"},  {"cancel", "closed", ""},       {"reopen", "closed", "active"},
      {"reopen", "cancelled", "active"},  {"reopen", "active", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transition(c.command, c.from).value_or(""), c.to) << c.command << " from " << c.from;
}

TEST(ProjectRules, AllowedActionsDependOnStatusRoleAndTrash) {
  // Viewer flags are positional. direction differs from editor only in the last flag, which the
  // visibility test shows lets it see restricted projects.
  const Viewer owner{"owner", true, true, false}, staff{"other", true, false, false}, editor{"other", true, true, false},
      direction{"boss", true, true, true};
  // The order is pinned. The owner gets change_owner and manage_members, while an editor who is
  // not the owner gets neither.
  EXPECT_EQ(joined(allowedActions(owner, project("planning"), 0)),
            "activate,close,cancel,edit,set_confidentiality,delete,change_owner,manage_members");
  EXPECT_EQ(joined(allowedActions(editor, project("active"), 0)), "hold,close,cancel,edit,delete");
  EXPECT_EQ(joined(allowedActions(owner, project("closed"), 0)), "reopen,set_confidentiality,delete");
  EXPECT_TRUE(allowedActions(staff, project("active"), 0).empty());

  auto trashed = project("active");
  // With deletedAt 0, the third argument acts as the current time: at exactly kRestoreWindowMs
  // restore is still offered, and one unit later nothing is.
  trashed.deletedAt = 0;
  EXPECT_EQ(joined(allowedActions(editor, trashed, kRestoreWindowMs)), "restore");
  EXPECT_TRUE(allowedActions(editor, trashed, kRestoreWindowMs + 1).empty());

  // Being a lead member adds manage_members but not change_owner.
  auto lead = project("active");
  lead.isMember = true;
  lead.memberRole = "lead";
  const auto a = allowedActions(editor, lead, 0);
  EXPECT_NE(std::find(a.begin(), a.end(), "manage_members"), a.end());
  EXPECT_EQ(std::find(a.begin(), a.end(), "change_owner"), a.end());
}

TEST(ProjectRules, RestrictedProjectsShowOnlyToOwnerMembersAndDirection) {
  auto p = project("active", "restricted");
  EXPECT_TRUE(visible({"owner", true, false, false}, p));
  // On a restricted project the third flag alone does not show it, and a project the viewer cannot
  // see offers no actions. With the first flag false, even the owner's id is hidden.
  EXPECT_FALSE(visible({"other", true, true, false}, p));
  EXPECT_TRUE(visible({"boss", true, false, true}, p));
  EXPECT_TRUE(allowedActions({"other", true, true, false}, p, 0).empty());
  p.isMember = true;
  EXPECT_TRUE(visible({"other", true, false, false}, p));
  EXPECT_FALSE(visible({"owner", false, false, false}, p));
}
