#include "db/database.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <unordered_map>

namespace tesela::db {
namespace {

std::atomic<uint64_t> nextDatabaseId{1};

// Connections are per thread because a SQLite connection must not be shared between
// concurrent requests; keyed by database id so a new Database never reuses a stale one.
thread_local std::unordered_map<uint64_t, std::unique_ptr<Connection>> threadConnections;

std::string utcNow() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

bool isBusy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "sin conexión");
  if (db && isBusy(sqlite3_extended_errcode(db))) throw BusyError(message);
  throw DbError(message);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
      SQLITE_OK)
    fail(db_, "no se pudo preparar la consulta");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "no se pudo asignar un valor");
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "no se pudo asignar un valor");
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "no se pudo asignar un valor");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "falló la consulta");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

Connection::Connection(const std::string& path) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string reason = db_ ? sqlite3_errmsg(db_) : "sin memoria";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("no se pudo abrir la base de datos " + path + ": " + reason);
  }
  sqlite3_busy_timeout(db_, 5000);
  sqlite3_extended_result_codes(db_, 1);
  exec("PRAGMA foreign_keys = ON");
  exec("PRAGMA synchronous = NORMAL");
}

Connection::~Connection() {
  cache_.clear();
  sqlite3_close_v2(db_);
}

StatementLease Connection::cached(const std::string& sql) {
  auto& slot = cache_[sql];
  if (!slot) slot = std::make_unique<Statement>(db_, sql);
  return StatementLease(*slot);
}

void Connection::exec(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  if (const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    if (isBusy(rc)) throw BusyError(message);
    throw DbError(message);
  }
}

int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Database::Database(std::string path, const std::vector<Migration>& migrations)
    : path_(std::move(path)), id_(nextDatabaseId++) {
  std::filesystem::path file(path_);
  if (file.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) throw DbError("no se pudo crear la carpeta " + file.parent_path().string() + ": " + ec.message());
  }
  auto& conn = connection();
  try {
    auto mode = conn.prepare("PRAGMA journal_mode = WAL");
    if (!mode.step() || mode.text(0) != "wal") throw DbError("la base de datos no admite el modo WAL");
  } catch (const DbError& e) {
    threadConnections.erase(id_);
    throw DbError("no se pudo usar la base de datos " + path_ + ": " + e.what());
  }
  migrate(migrations);
}

Database::~Database() { threadConnections.erase(id_); }

Connection& Database::connection() {
  auto& slot = threadConnections[id_];
  if (!slot) slot = std::make_unique<Connection>(path_);
  return *slot;
}

int Database::schemaVersion() {
  auto stmt = connection().prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  stmt.step();
  return static_cast<int>(stmt.int64(0));
}

void Database::migrate(const std::vector<Migration>& migrations) {
  auto& conn = connection();
  conn.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
      "applied_at TEXT NOT NULL)");
  int current = schemaVersion();
  for (const auto& m : migrations) {
    if (m.version <= current) continue;
    try {
      conn.transaction([&] {
        conn.exec(m.sql);
        conn.prepare("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)")
            .bindAll(static_cast<int64_t>(m.version), m.name, utcNow())
            .run();
      });
    } catch (const DbError& e) {
      throw DbError("falló la migración " + std::to_string(m.version) + " (" + m.name + "): " + e.what());
    }
  }
}

}  // namespace tesela::db
