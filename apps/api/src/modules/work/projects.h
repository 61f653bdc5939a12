#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/attachments/module.h"
#include "modules/comments/module.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Projects: a company's pieces of work that group tasks, with their life cycle, members and
// confidentiality. The rules are pure; the store holds every statement.
namespace tesela::modules::work::projects {

inline const std::string kRead = "projects:read";
inline const std::string kCreate = "projects:create";
inline const std::string kUpdate = "projects:update";
inline const std::string kAdmin = "projects:admin";
inline constexpr int64_t kRestoreWindowMs = 30LL * 86'400'000;

inline const std::vector<std::string> kKinds = {"general", "song", "music_video", "album", "tour", "campaign", "other"};
inline const std::vector<std::string> kStatuses = {"planning", "active", "on_hold", "closed", "cancelled"};
inline const std::vector<std::string> kCurrencies = {"MXN", "USD", "EUR"};
inline const std::vector<std::string> kRoles = {"lead", "member", "viewer"};
inline const std::vector<std::string> kCommands = {"activate", "hold", "resume", "close", "cancel", "reopen"};

struct Member {
  std::string userId, displayName, role;
};

struct Project {
  std::string id, companyId, code, name, kind, status, confidentiality;
  std::optional<std::string> description, ownerId, ownerName, companyContactId, clientName, talentId, startsOn, endsOn,
      currency, closingSummary, cancelledReason;
  std::optional<int64_t> budgetCents, deletedAt;
  int64_t seq = 0, taskCount = 0, openTaskCount = 0, createdAt = 0, updatedAt = 0, version = 1;
  bool isMember = false;  // the reading person is one of its members
  std::optional<std::string> memberRole;
};

// What the reading person holds in the project's company.
struct Viewer {
  std::string userId;
  bool read = false, update = false, admin = false;
};

// What the person of the request holds in that company.
Viewer viewerOf(const http::Context& ctx, const std::string& companyId);
// A restricted project shows only to its owner, its members and the direction.
bool visible(const Viewer& v, const Project& p);
bool isOpen(const std::string& status);
// The status a command leads to from the current one; nothing when it is not a legal move.
std::optional<std::string> transition(const std::string& command, const std::string& status);
std::vector<std::string> allowedActions(const Viewer& v, const Project& p, int64_t now);
bool allows(const Viewer& v, const Project& p, int64_t now, const std::string& action);

// Fields of a create or an edit; absent members keep their value on an edit.
struct Input {
  std::optional<std::string> name, kind, status, confidentiality;
  std::optional<std::optional<std::string>> description, ownerUserId, companyContactId, talentId, startsOn, endsOn,
      currency;
  std::optional<std::optional<int64_t>> budgetCents;
  int64_t version = 0;
};
// Reads and checks a body (400 VALIDATION_ERROR with every issue): `creating` asks for a name and
// takes status and confidentiality; an edit asks for the version.
Input readInput(const http::Context& ctx, bool creating, const Project* current);

namespace store {

struct Filter {
  std::vector<std::string> companies, adminCompanies;
  std::string userId;
  std::optional<std::vector<std::string>> statuses;  // absent: those still running (planning, active, on hold)
  std::optional<std::string> text, ownerId, talentId;
  bool trash = false;
  std::optional<std::pair<int64_t, std::string>> after;  // (created_at, id) of the last row of the page
  int limit = 100;
};
std::vector<Project> list(db::Connection& conn, const Filter& f);
std::optional<Project> find(db::Connection& conn, const std::string& id, const std::string& userId);
std::vector<Member> members(db::Connection& conn, const std::string& projectId);
// Task totals per status and the overdue ones, outside the trash.
std::vector<std::pair<std::string, int64_t>> taskCounts(db::Connection& conn, const std::string& projectId);
int64_t overdueCount(db::Connection& conn, const std::string& projectId, int64_t now);
// The open tasks' ids, for a cascade.
std::vector<std::string> openTasks(db::Connection& conn, const std::string& projectId);
// A person of the company who reads its projects, and their name.
std::optional<std::string> person(db::Connection& conn, const std::string& companyId, const std::string& userId);
std::vector<std::pair<std::string, std::string>> people(db::Connection& conn, const std::string& companyId);
// A client of the company's directory, outside the trash and not merged away.
bool isClient(db::Connection& conn, const std::string& companyId, const std::string& companyContactId);
// Of these restricted projects, those the person owns or belongs to.
// Whether `userId` may see the project: not restricted, or its owner, a member or the direction.
bool seenBy(db::Connection& conn, const std::string& projectId, const std::string& userId);
std::vector<std::string> seenAmong(db::Connection& conn, const std::string& userId, const std::vector<std::string>& ids);
std::string companyCode(db::Connection& conn, const std::string& companyId);
int64_t nextSeq(db::Connection& conn, const std::string& companyId);
void insert(db::Connection& conn, const Project& p, const std::string& createdBy);
void update(db::Connection& conn, const Project& p, int64_t now);
void addMember(db::Connection& conn, const std::string& projectId, const std::string& userId, const std::string& role,
               int64_t now);
void removeMember(db::Connection& conn, const std::string& projectId, const std::string& userId);
void cancelTask(db::Connection& conn, const std::string& taskId, const std::string& reason, int64_t now);

}  // namespace store

// The contract's JSON of projects, for the person of the request.
namespace wire {
// A page of the list, written straight into the reply: no document tree per row.
std::string page(const http::Context& ctx, const std::vector<Project>& rows, bool more);
nlohmann::json detail(const http::Context& ctx, const Project& p, const std::vector<Member>& members,
                      const std::vector<std::pair<std::string, int64_t>>& taskCounts, int64_t overdueCount);
}  // namespace wire

std::vector<http::Operation> operations(App& app);
// "TSLP-P007": the company's code and its running number.
std::string codeOf(const std::string& companyCode, int64_t seq);
comments::Host commentHost();
attachments::Host attachmentHost();
// The project a task may point at: of the company, outside the trash, visible to the person; 422 otherwise.
Project requireForTask(App& app, const http::Context& ctx, const std::string& companyId, const std::string& projectId);
// The project behind a task list's filter, when the person may see it; 404 otherwise.
void requireVisible(App& app, const http::Context& ctx, const std::string& projectId);
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::work::projects
