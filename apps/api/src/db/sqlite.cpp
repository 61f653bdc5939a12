#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include "db/backend.h"
#include "db/search.h"

namespace tesela::db {
namespace {

[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
  std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "sin conexión");
  // With extended result codes on, rc has extra bits above the low byte; masking keeps the primary
  // code, so every BUSY or LOCKED variant becomes BusyError.
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) throw BusyError(message);
  throw DbError(message);
}

// The folding every search index of this engine stores and every search term goes through.
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (!text) return sqlite3_result_null(ctx);
  // The byte count is read after sqlite3_value_text, so it is the length of the UTF-8 text just
  // fetched.
  const std::string folded = search::fold(std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
  // SQLITE_TRANSIENT makes SQLite copy the result, because folded is destroyed when this function
  // returns.
  sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

class SqliteStatement : public StatementBackend {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql, bool reused) : db_(db) {
    const unsigned flags = reused ? SQLITE_PREPARE_PERSISTENT : 0;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags, &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "no se pudo preparar la consulta");
  }
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  void bindText(int index, std::string_view value) override {
    // SQLITE_TRANSIENT copies the value, so the caller's buffer need not outlive the bind.
    check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
  }
  void bindInteger(int index, int64_t value) override { check(sqlite3_bind_int64(stmt_, index, value)); }
  void bindNull(int index, ValueKind) override { check(sqlite3_bind_null(stmt_, index)); }

  bool step() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, rc, "falló la consulta");
  }
  void reset() override {
    sqlite3_reset(stmt_);
    // Clears the bindings as well, so each reuse must bind every parameter again.
    sqlite3_clear_bindings(stmt_);
  }
  bool isNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  int64_t int64(int column) const override { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) const override {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column reads as an empty string; isNull tells the two apart.
    return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, rc, "no se pudo asignar un valor");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteBackend;

class SqliteConnection : public Connection {
 public:
  SqliteConnection(const std::string& path, SqliteBackend& backend);
  ~SqliteConnection() override;

  Engine engine() const override { return Engine::Sqlite; }
  void exec(std::string_view sql) override {
    // Copied so sqlite3_exec gets NUL-terminated text.
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) throw BusyError(message);
      throw DbError(message);
    }
  }
  int64_t changes() const override { return sqlite3_changes64(db_); }
  void publish(std::string_view eventId) override;

 protected:
  Statement statement(std::string_view sql, bool reused) override {
    return Statement(std::make_unique<SqliteStatement>(db_, sql, reused));
  }
  // One writer at a time: the write lock is taken at the start, so every isolation is serialisable.
  void begin(Isolation) override { exec("BEGIN IMMEDIATE"); }
  void commit() override;
  void rollback() override {
    // Events published in the rolled-back transaction are dropped and never delivered.
    pending_.clear();
    exec("ROLLBACK");
  }

 private:
  sqlite3* db_ = nullptr;
  SqliteBackend& backend_;
  // Event ids published inside the current transaction, delivered only after its COMMIT succeeds.
  std::vector<std::string> pending_;
};

// One process owns the file, so events stay in it.
class SqliteBackend : public Backend {
 public:
  explicit SqliteBackend(std::string path) : path_(std::move(path)) {
    std::filesystem::path file(path_);
    if (file.has_parent_path()) {
      std::error_code ec;
      std::filesystem::create_directories(file.parent_path(), ec);
      if (ec) throw DbError("no se pudo crear la carpeta " + file.parent_path().string() + ": " + ec.message());
    }
    // A short-lived connection sets WAL, which SQLite keeps in the file, so connections from
    // open() use it too.
    SqliteConnection conn(path_, *this);
    try {
      auto mode = conn.prepare("PRAGMA journal_mode = WAL");
      if (!mode.step() || mode.text(0) != "wal") throw DbError("la base de datos no admite el modo WAL");
    } catch (const DbError& e) {
      throw DbError("no se pudo usar la base de datos " + path_ + ": " + e.what());
    }
  }
  Engine engine() const override { return Engine::Sqlite; }
  std::unique_ptr<Connection> open() override { return std::make_unique<SqliteConnection>(path_, *this); }
  void exclusively(Connection&, const std::function<void()>& fn) override { fn(); }
  void listen(EventListener fn) override {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(fn));
  }
  std::string describe() const override { return path_; }

  // Commit and delivery under one lock keep deliveries in commit order.
  template <typename F>
  void commitAndDeliver(F&& commit, std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    // If commit throws, the lock is released, nothing is delivered and ids are kept.
    commit();
    // Every listener gets every id, in publish order, while mutex_ is held; a listener that calls
    // listen or commits through this backend would block on this non-recursive mutex.
    for (const auto& id : ids)
      for (const auto& fn : listeners_) fn(id);
    ids.clear();
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::vector<EventListener> listeners_;
};

SqliteConnection::SqliteConnection(const std::string& path, SqliteBackend& backend) : backend_(backend) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  // A failed open can still leave a handle that carries the error, so its message is read before
  // it is closed.
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string reason = db_ ? sqlite3_errmsg(db_) : "sin memoria";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("no se pudo abrir la base de datos " + path + ": " + reason);
  }
  sqlite3_busy_timeout(db_, 5000);
  sqlite3_extended_result_codes(db_, 1);
  // Deterministic lets SQLite use tesela_fold in index expressions, and innocuous lets schema
  // triggers call it; functions belong to a handle, so each connection registers it.
  sqlite3_create_function_v2(db_, "tesela_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             foldFunction, nullptr, nullptr, nullptr);
  // foreign_keys is a per-connection setting, so each connection turns it on.
  exec("PRAGMA foreign_keys = ON");
  exec("PRAGMA synchronous = NORMAL");
  // Reads come from the mapped file and a warm cache instead of a copy per page; the WAL is cut
  // back after each checkpoint so steady writes do not leave it large.
  exec("PRAGMA mmap_size = 268435456");
  exec("PRAGMA cache_size = -16384");
  exec("PRAGMA journal_size_limit = 16777216");
}

SqliteConnection::~SqliteConnection() { sqlite3_close_v2(db_); }

void SqliteConnection::publish(std::string_view eventId) {
  pending_.emplace_back(eventId);
  // Outside a transaction the event is delivered at once, with nothing to commit.
  if (!inTransaction()) backend_.commitAndDeliver([] {}, pending_);
}

void SqliteConnection::commit() {
  // With no events waiting, COMMIT runs without taking the backend's lock.
  if (pending_.empty()) return exec("COMMIT");
  backend_.commitAndDeliver([&] { exec("COMMIT"); }, pending_);
}

}  // namespace

std::unique_ptr<Backend> sqliteBackend(const std::string& path) { return std::make_unique<SqliteBackend>(path); }

}  // namespace tesela::db
