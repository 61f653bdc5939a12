#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/api.h"
#include "modules/agenda/module.h"
#include "modules/approvals/module.h"
#include "modules/channel/module.h"
#include "modules/finance/module.h"
#include "modules/my-day/closure_wire.h"
#include "modules/my-day/store.h"

// My Day's requests read with Fields, and its records written as the contract's JSON.
namespace tesela::modules::my_day::wire {

Viewer viewerOf(const http::Context& ctx, const std::string& companyId);

struct DayQuery {
  std::string date;  // YYYY-MM-DD, Mexico City; today unless sent
  int64_t day = 0;   // its day number
  bool isToday = false, mine = false;
};
DayQuery readDayQuery(const http::Context& ctx);

struct NewInput {
  std::string date, title, owner;
  std::optional<std::string> note;
};
NewInput readNew(const http::Context& ctx);
struct EditInput {
  int64_t version = 0;
  std::string title;
  std::optional<std::string> note;
};
EditInput readEdit(const http::Context& ctx);
struct CommandInput {
  int64_t version = 0;
  std::string reason;  // decline
};
CommandInput readCommand(const http::Context& ctx, const std::string& command);
struct OrderInput {
  std::string date;
  std::vector<std::pair<std::string, int64_t>> items;  // id, version
};
OrderInput readOrder(const http::Context& ctx);
struct CarryInput {
  std::string fromDate, toDate;
};
CarryInput readCarry(const http::Context& ctx);

// What the day answer is made of, as loaded.
struct Day {
  DayQuery query;
  std::vector<store::Company> companies;
  std::optional<store::TaskSection> overdue, dueToday, myTasks;  // absent: no task permission
  std::optional<std::vector<Priority>> priorities;                // absent: no My Day permission
  bool canManage = false;
  std::optional<std::vector<channel::DayItem>> channelItems;    // absent: no direct channel permission
  std::optional<approvals::DaySection> approvalsInbox;          // absent: may decide in none of the companies
  std::optional<approvals::DaySection> myApprovalRequests;      // absent: no approvals:read
  std::optional<std::vector<agenda::DayEvent>> agenda;          // absent: no calendar:read
  std::optional<std::vector<finance::DayObligation>> finance;   // absent: no finance:read
  std::vector<finance::DayTotal> financeTotals;
  std::optional<std::vector<closures::wire::DayEntry>> closureEntries;  // absent: no My Day permission
};
nlohmann::json day(const http::Context& ctx, const std::vector<std::string>& scope, const Day& d);
nlohmann::json priority(const http::Context& ctx, const Priority& p);
nlohmann::json priorities(const http::Context& ctx, const std::vector<Priority>& list);
nlohmann::json people(const std::vector<std::pair<std::string, std::vector<store::Person>>>& byCompany);
nlohmann::json carried(int64_t created, bool limitReached);

}  // namespace tesela::modules::my_day::wire
