/*
 * Holds every SQL statement of the search_entries index for both engines. On PostgreSQL each row
 * also stores a folded column, which find matches with one LIKE per term. On SQLite, find matches
 * rows through search_fts joined on rowid = seq, and clear also empties that table. find appends
 * placeholders and then binds values in the same order, so those two sequences must change
 * together.
 */
#include "modules/search/store.h"

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/search/rules.h"

namespace tesela::modules::search::store {
namespace {

const db::Columns<Hit>& columns() {
  static const auto c = db::Columns<Hit>()
                            .add("e.entity_type", &Hit::entityType)
                            .add("e.entity_id", &Hit::entityId)
                            .add("e.company_id", &Hit::companyId)
                            .add("e.title", &Hit::title)
                            .add("e.body", &Hit::body)
                            .add("e.link_path", &Hit::linkPath)
                            .add("e.subtitle", &Hit::subtitle);
  return c;
}

// Builds a pattern for a word that starts with the term anywhere in the folded column, escaping %,
// _ and backslash with a backslash. "a_b" becomes "% a\_b%".
std::string likePrefix(const std::string& term) {
  std::string out = "% ";
  for (char c : term) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

}  // namespace

void upsert(db::Connection& conn, const Entry& e, int64_t now) {
  const bool pg = conn.engine() == db::Engine::Postgres;
  // The upsert is keyed on (entity_type, entity_id). Re-indexing a record overwrites every other
  // column, so a change of company, title or trash state replaces the old values.
  const std::string sql =
      std::string("INSERT INTO search_entries (module, entity_type, entity_id, company_id, title, subtitle, body, "
                  "link_path, restricted_project_id, hidden, updated_at") +
      (pg ? ", folded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)" : ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") +
      " ON CONFLICT (entity_type, entity_id) DO UPDATE SET module = excluded.module, company_id = excluded.company_id, "
      "title = excluded.title, subtitle = excluded.subtitle, body = excluded.body, link_path = excluded.link_path, "
      "restricted_project_id = excluded.restricted_project_id, hidden = excluded.hidden, "
      "updated_at = excluded.updated_at" +
      (pg ? ", folded = excluded.folded" : "");
  auto st = conn.cached(sql);
  st->bindAll(e.module, e.entityType, e.entityId, e.companyId, e.title, e.subtitle, e.body, e.linkPath,
              e.restrictedProjectId, e.hidden, now);
  // bindAll fills parameters 1 to 11 in column order; on PostgreSQL, folded is the twelfth, built
  // from the title and body.
  if (pg) st->bind(12, foldedWords(e.title + " " + e.body));
  st->run();
}

int64_t count(db::Connection& conn) {
  auto st = conn.prepare("SELECT COUNT(*) FROM search_entries");
  st.step();
  return st.int64(0);
}

void clear(db::Connection& conn) {
  conn.exec("DELETE FROM search_entries");
  // On SQLite the FTS5 'delete-all' command is also sent to search_fts, so its index is emptied
  // along with the entries.
  if (conn.engine() == db::Engine::Sqlite) conn.exec("INSERT INTO search_fts (search_fts) VALUES ('delete-all')");
}

std::vector<Hit> find(db::Connection& conn, const Query& q) {
  // With no terms, or no company where the module may be read, nothing can match, and an IN ()
  // list would not be valid SQL.
  if (q.terms.empty() || q.companies.empty()) return {};
  const bool pg = conn.engine() == db::Engine::Postgres;
  std::string sql = "SELECT " + columns().list();
  if (pg) {
    sql += " FROM search_entries e WHERE ";
    // One LIKE per term, all joined by AND: every term must begin some word of the row.
    for (size_t i = 0; i < q.terms.size(); ++i) sql += "e.folded LIKE ? AND ";
  } else {
    // SQLite uses a single MATCH, whose expression already requires every term.
    sql += " FROM search_fts JOIN search_entries e ON e.seq = search_fts.rowid WHERE search_fts MATCH ? AND ";
  }
  sql += "e.module = ? AND e.hidden = 0 AND e.company_id IN (" + http::placeholders(q.companies.size()) + ")";
  // A restricted project's records: for the direction of its company, its owner and its members.
  sql += " AND (e.restricted_project_id IS NULL";
  // When the person directs no company, this branch is left out, and so are its bound values.
  if (!q.adminCompanies.empty()) sql += " OR e.company_id IN (" + http::placeholders(q.adminCompanies.size()) + ")";
  sql += " OR EXISTS (SELECT 1 FROM projects p WHERE p.id = e.restricted_project_id AND p.owner_id = ?)"
         " OR EXISTS (SELECT 1 FROM project_members m WHERE m.project_id = e.restricted_project_id AND m.user_id = ?))";
  // Newest entries first on both engines. Ranking by relevance would score every match of a common
  // word before cutting to the limit; walking the index newest first stops at the limit.
  sql += pg ? " ORDER BY e.seq DESC LIMIT ?" : " ORDER BY search_fts.rowid DESC LIMIT ?";
  auto st = conn.prepare(sql);
  // i follows the placeholders in order: the terms (or the one match expression), the module, the
  // companies, the admin companies, the user twice, then the limit. On PostgreSQL, with 2 terms, 3
  // companies and 1 admin company, the limit is parameter 10.
  int i = 0;
  if (pg) {
    for (const auto& t : q.terms) st.bind(++i, likePrefix(t));
  } else {
    st.bind(++i, matchExpression(q.terms));
  }
  st.bind(++i, q.module);
  for (const auto& c : q.companies) st.bind(++i, c);
  for (const auto& c : q.adminCompanies) st.bind(++i, c);
  st.bind(++i, q.userId);
  st.bind(++i, q.userId);
  // The caller sets the limit one above the page size, so a surplus row shows that more results
  // follow.
  st.bind(++i, q.limit);
  std::vector<Hit> out;
  while (st.step()) out.push_back(columns().read(st));
  return out;
}

}  // namespace tesela::modules::search::store
