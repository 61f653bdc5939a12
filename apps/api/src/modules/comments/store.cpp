/*
 * SQLite-style storage for comments and their mentions. One column map drives both the SELECT list
 * and the row reads, and every comment query joins `users` to get the author's display name.
 * Mentions live in a separate table and are attached by a second query per comment. Edits and
 * deletes change the row in place and bump `version`, which the handlers compare for optimistic
 * concurrency.
 */
#include "modules/comments/store.h"

#include <set>

#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::comments::store {
namespace {

const db::Columns<Comment>& commentColumns() {
  // The map is built once; its order of `add` calls fixes both the column list and the read order,
  // so the two always agree.
  static const auto columns = db::Columns<Comment>()
                                  .add("c.id", &Comment::id)
                                  .add("c.company_id", &Comment::companyId)
                                  .add("c.entity_type", &Comment::entityType)
                                  .add("c.entity_id", &Comment::entityId)
                                  .add("c.author_id", &Comment::authorId)
                                  .add("u.display_name", &Comment::authorName)
                                  .add("c.body", &Comment::body)
                                  .add("c.created_at", &Comment::createdAt)
                                  .add("c.edited_at", &Comment::editedAt)
                                  .add("c.deleted_at", &Comment::deletedAt)
                                  .add("c.version", &Comment::version);
  return columns;
}

std::string selectComments() {
  // The inner JOIN on `users` means a comment whose author row is missing is returned by neither
  // `find` nor `latest`.
  return "SELECT " + commentColumns().list() + " FROM comments c JOIN users u ON u.id = c.author_id ";
}

// Runs one extra query per comment, with mentions sorted by display name.
Comment withMentions(db::Connection& conn, Comment c) {
  auto m = conn.prepare(
      "SELECT u.id, u.display_name FROM comment_mentions cm JOIN users u ON u.id = cm.user_id "
      "WHERE cm.comment_id = ? ORDER BY u.display_name");
  m.bind(1, c.id);
  while (m.step()) c.mentions.push_back({m.text(0), m.text(1)});
  return c;
}

}  // namespace

std::optional<Comment> find(db::Connection& conn, const std::string& id) {
  // Deleted comments are returned too; callers such as `handlers::load` check `deletedAt`
  // themselves.
  auto st = conn.prepare(selectComments() + "WHERE c.id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return withMentions(conn, commentColumns().read(st));
}

std::vector<Comment> latest(db::Connection& conn, const std::string& entityType, const std::string& entityId, int limit) {
  // The subquery picks the newest `limit` live rows, using `id` to break ties on equal
  // `created_at`, and the outer query puts them back in ascending order. Example: with 150 live
  // comments and `limit` 100, the 50 oldest are left out and the rest come oldest first.
  auto st = conn.prepare(selectComments() +
                         "WHERE c.id IN (SELECT id FROM comments WHERE entity_type = ? AND entity_id = ? "
                         "AND deleted_at IS NULL ORDER BY created_at DESC, id DESC LIMIT ?) "
                         "ORDER BY c.created_at, c.id");
  st.bindAll(entityType, entityId, limit);
  std::vector<Comment> out;
  while (st.step()) out.push_back(commentColumns().read(st));
  // All rows are read before the mention queries start, so only one statement is stepping at a
  // time.
  for (auto& c : out) c = withMentions(conn, std::move(c));
  return out;
}

void insert(db::Connection& conn, const Comment& c) {
  // `version`, `edited_at` and `deleted_at` are not listed, so they take the table's defaults.
  conn.prepare(
          "INSERT INTO comments (id, company_id, entity_type, entity_id, author_id, body, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(c.id, c.companyId, c.entityType, c.entityId, c.authorId, c.body, c.createdAt)
      .run();
}

void edit(db::Connection& conn, const std::string& id, const std::string& body, int64_t now) {
  // Bumping `version` makes any client still holding the old version fail `checkVersion` on its
  // next change.
  conn.prepare("UPDATE comments SET body = ?, edited_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(body, now, id)
      .run();
}

void remove(db::Connection& conn, const std::string& id, int64_t now) {
  conn.prepare("UPDATE comments SET deleted_at = ?, version = version + 1 WHERE id = ?").bindAll(now, id).run();
}

void setMentions(db::Connection& conn, const std::string& commentId, const std::string& companyId,
                 const std::string& permission, const std::vector<std::string>& userIds) {
  // Every mention is cleared first, so an empty `userIds` removes them all.
  conn.prepare("DELETE FROM comment_mentions WHERE comment_id = ?").bind(1, commentId).run();
  auto member = conn.prepare(
      "SELECT 1 FROM membership_permissions mp JOIN users u ON u.id = mp.user_id "
      "WHERE mp.user_id = ? AND mp.company_id = ? AND mp.permission = ? AND u.disabled_at IS NULL");
  std::set<std::string> seen;
  for (const auto& uid : userIds) {
    // Duplicate ids are skipped. Example: ["a", "a", "b"], where "b" lacks the permission, stores
    // only one row for "a".
    if (!seen.insert(uid).second) continue;
    member.bindAll(uid, companyId, permission);
    const bool allowed = member.step();
    // The reset lets the same prepared statement be bound again for the next id.
    member.reset();
    // Ids that are not enabled holders of `permission` in the company are silently dropped, and no
    // error is raised.
    if (allowed) conn.prepare("INSERT INTO comment_mentions (comment_id, user_id) VALUES (?, ?)").bindAll(commentId, uid).run();
  }
}

}  // namespace tesela::modules::comments::store
