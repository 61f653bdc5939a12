#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesela::db {
class Connection;
}

// Every statement of notifications. Each one names the person: nobody reaches another's notices.
namespace tesela::modules::notifications::store {

struct Row {
  std::string id, userId, kind, title;
  std::optional<std::string> companyId, body, linkPath;
  int64_t createdAt = 0;
  std::optional<int64_t> readAt, archivedAt;
};

struct Preferences {
  bool windowsEnabled = false;
  std::string mutedKinds;  // sorted keys joined by commas
  int64_t version = 1;     // 1 while the person never saved any
};

void insert(db::Connection& conn, const Row& r);
// Whether the person is active and holds `permission` in the company.
bool holds(db::Connection& conn, const std::string& userId, const std::string& companyId, const std::string& permission);
bool userActive(db::Connection& conn, const std::string& userId);

struct Filter {
  std::string userId, status;  // unread | all | archived
  std::optional<std::string> companyId;
  std::optional<std::pair<int64_t, std::string>> before;  // (created_at, id) of the last row shown
  int limit = 30;
};
// Newest first; one row more than the limit tells that more follow.
std::vector<Row> page(db::Connection& conn, const Filter& f);
std::optional<Row> find(db::Connection& conn, const std::string& userId, const std::string& id);
// Unread, not archived, of no company or of one of `companies`.
int64_t unreadCount(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies);

// The bulk changes answer how many rows changed.
int64_t markRead(db::Connection& conn, const std::string& userId, const std::vector<std::string>& ids, int64_t now);
int64_t markAllReadBefore(db::Connection& conn, const std::string& userId, int64_t before, int64_t now);
int64_t markUnread(db::Connection& conn, const std::string& userId, const std::vector<std::string>& ids);
int64_t setArchived(db::Connection& conn, const std::string& userId, const std::vector<std::string>& ids,
                    std::optional<int64_t> at);
bool remove(db::Connection& conn, const std::string& userId, const std::string& id);

Preferences preferences(db::Connection& conn, const std::string& userId);
void savePreferences(db::Connection& conn, const std::string& userId, const Preferences& p);

// Unread notices never handed out before, oldest first, marked as handed out now.
std::vector<Row> claim(db::Connection& conn, const std::string& userId, int limit, int64_t now);

}  // namespace tesela::modules::notifications::store
