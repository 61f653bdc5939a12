/*
 * Picks a PostgreSQL or SQLite backend from the location and brings the schema up to date at
 * construction. Each thread gets its own connection from a thread-local map keyed by the
 * database's unique id. Connection's statement cache and the location redaction used in logs are
 * also defined here.
 */
#include "db/database.h"

#include <atomic>
#include <ctime>

#include "db/backend.h"

namespace tesela::db {
namespace {

// Ids start at 1 and only grow, so each Database has its own key in every thread's map.
std::atomic<uint64_t> nextDatabaseId{1};

// Connections are per thread because a connection must not be shared between concurrent
// requests; keyed by database id so a new Database never reuses a stale one.
thread_local std::unordered_map<uint64_t, std::unique_ptr<Connection>> threadConnections;

std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// The first lease for a SQL text prepares it with reused set. Later leases hand back the same
// Statement, which the lease resets when it ends.
StatementLease Connection::cached(const std::string& sql) {
  auto& slot = cache_[sql];
  if (!slot) slot = std::make_unique<Statement>(statement(sql, true));
  return StatementLease(*slot);
}

bool isPostgresLocation(std::string_view location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string redactLocation(const std::string& location) {
  if (!isPostgresLocation(location)) return location;
  const size_t start = location.find("://") + 3;
  const size_t at = location.find('@', start);
  const size_t colon = location.find(':', start);
  std::string out = location;
  if (at != std::string::npos && colon != std::string::npos && colon < at)
    out = location.substr(0, colon + 1) + "***" + location.substr(at);
  // A password may also come as a query parameter.
  const size_t param = out.find("password=");
  // Only the first password= is masked, up to the next '&' or the end.
  if (param != std::string::npos) {
    const size_t end = out.find('&', param);
    out = out.substr(0, param) + "password=***" + (end == std::string::npos ? "" : out.substr(end));
  }
  return out;
}

Database::Database(std::string location, const std::vector<Migration>& migrations) : id_(nextDatabaseId++) {
  backend_ = isPostgresLocation(location) ? postgresBackend(location) : sqliteBackend(location);
  try {
    migrate(migrations);
  } catch (...) {
    // When migration fails, this thread's connection is dropped before the exception leaves the
    // constructor.
    threadConnections.erase(id_);
    throw;
  }
}

Database::~Database() {
  threadConnections.erase(id_);
  backend_.reset();
}

// The connection is opened on a thread's first call for this database and kept for that thread.
Connection& Database::connection() {
  auto& slot = threadConnections[id_];
  if (!slot) slot = backend_->open();
  return *slot;
}

Engine Database::engine() const { return backend_->engine(); }

std::string Database::describe() const { return backend_->describe(); }

void Database::listen(EventListener fn) { backend_->listen(std::move(fn)); }

void Database::checkpoint() {
  if (engine() == Engine::Sqlite) connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

int Database::schemaVersion() {
  auto stmt = connection().prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  stmt.step();
  return static_cast<int>(stmt.int64(0));
}

void Database::migrate(const std::vector<Migration>& migrations) {
  auto& conn = connection();
  // Instances started together take turns, so each migration runs once.
  backend_->exclusively(conn, [&] {
    conn.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "applied_at TEXT NOT NULL)");
    const int current = schemaVersion();
    for (const auto& m : migrations) {
      if (m.version <= current) continue;
      const char* sql = engine() == Engine::Postgres && m.postgres ? m.postgres : m.sql;
      try {
        conn.transaction([&] {
          conn.exec(sql);
          conn.prepare("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)")
              .bindAll(static_cast<int64_t>(m.version), m.name, utcNow())
              .run();
        });
      } catch (const DbError& e) {
        throw DbError("falló la migración " + std::to_string(m.version) + " (" + m.name + "): " + e.what());
      }
    }
  });
}

}  // namespace tesela::db
