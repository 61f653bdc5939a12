#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesela::db {
class Connection;
}

namespace tesela::modules::comments::store {

struct Mention {
  std::string id, displayName;
};
struct Comment {
  std::string id, companyId, entityType, entityId, authorId, authorName, body;
  int64_t createdAt = 0, version = 0;
  std::optional<int64_t> editedAt, deletedAt;
  std::vector<Mention> mentions;
};

std::optional<Comment> find(db::Connection& conn, const std::string& id);
// The latest `limit` comments outside the trash, oldest first.
std::vector<Comment> latest(db::Connection& conn, const std::string& entityType, const std::string& entityId, int limit);
void insert(db::Connection& conn, const Comment& c);
void edit(db::Connection& conn, const std::string& id, const std::string& body, int64_t now);
void remove(db::Connection& conn, const std::string& id, int64_t now);
// Replaces the mentions with those of `userIds` who hold `permission` in the company.
void setMentions(db::Connection& conn, const std::string& commentId, const std::string& companyId,
                 const std::string& permission, const std::vector<std::string>& userIds);

}  // namespace tesela::modules::comments::store
