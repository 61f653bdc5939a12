/*
 * Writes and reads the activity lines of a record. insert numbers each line within its record with
 * seq, one above the highest so far, and stores the summary prefixed with the actor's display
 * name. page returns lines newest first, pages by the pair (at, seq), and reads one extra row.
 */
#include "modules/activity/store.h"

#include "core/crypto.h"
#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::activity::store {
namespace {

const db::Columns<Entry>& entryColumns() {
  static const auto columns = db::Columns<Entry>()
                                  .add("a.id", &Entry::id)
                                  .add("a.at", &Entry::at)
                                  .add("a.seq", &Entry::seq)
                                  .add("a.actor_id", &Entry::actorId)
                                  .add("u.display_name", &Entry::actorName)
                                  .add("a.action", &Entry::action)
                                  .add("a.summary", &Entry::summary);
  return columns;
}

}  // namespace

void insert(db::Connection& conn, const Subject& subject, int64_t at, const std::string& actorId,
            const std::string& action, const std::string& summary) {
  auto name = conn.prepare("SELECT display_name FROM users WHERE id = ?");
  name.bind(1, actorId);
  // An actor with no users row is written into the stored text as "Alguien".
  const std::string actor = name.step() ? name.text(0) : std::string("Alguien");
  // seq orders lines that share the same at; a record's first line gets 1 because COALESCE turns
  // the empty MAX into 0.
  auto seq = conn.prepare("SELECT COALESCE(MAX(seq), 0) + 1 FROM activity WHERE entity_type = ? AND entity_id = ?");
  seq.bindAll(subject.entityType, subject.entityId);
  seq.step();
  conn.prepare(
          "INSERT INTO activity (id, company_id, entity_type, entity_id, at, seq, actor_id, action, summary) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(crypto::uuid(), subject.companyId, subject.entityType, subject.entityId, at, seq.int64(0), actorId,
               action, actor + " " + summary)
      .run();
}

std::vector<Entry> page(db::Connection& conn, const std::string& entityType, const std::string& entityId,
                        const std::optional<Position>& after, int limit) {
  std::string sql = "SELECT " + entryColumns().list() +
                    " FROM activity a LEFT JOIN users u ON u.id = a.actor_id WHERE a.entity_type = ? AND a.entity_id = ?";
  // Keyset condition: for a cursor at=500, seq=3 it keeps rows with at below 500, plus rows at 500
  // whose seq is 1 or 2.
  if (after) sql += " AND (a.at < ? OR (a.at = ? AND a.seq < ?))";
  sql += " ORDER BY a.at DESC, a.seq DESC LIMIT ?";
  auto st = conn.prepare(sql);
  int i = 0;
  st.bind(++i, entityType).bind(++i, entityId);
  if (after) st.bind(++i, after->at).bind(++i, after->at).bind(++i, after->seq);
  // One row beyond limit is read so the caller can tell whether another page exists.
  st.bind(++i, limit + 1);
  std::vector<Entry> out;
  while (st.step()) out.push_back(entryColumns().read(st));
  return out;
}

}  // namespace tesela::modules::activity::store
