#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "db/migrations.h"

namespace tesela::db {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another transaction got in the way (a serialisation failure, a deadlock, a locked file): this one
// was rolled back whole, so running it again from the start is safe.
class BusyError : public DbError {
 public:
  using DbError::DbError;
};

enum class Engine { Sqlite, Postgres };

// What a bound value is, so that a NULL still tells its type to an engine that needs one.
enum class ValueKind { Unknown, Text, Integer };

// One engine's prepared statement; Statement is the face the stores use.
class StatementBackend {
 public:
  virtual ~StatementBackend() = default;
  virtual void bindText(int index, std::string_view value) = 0;
  virtual void bindInteger(int index, int64_t value) = 0;
  virtual void bindNull(int index, ValueKind kind) = 0;
  virtual bool step() = 0;
  virtual void reset() = 0;
  virtual bool isNull(int column) const = 0;
  virtual int64_t int64(int column) const = 0;
  virtual std::string text(int column) const = 0;
};

// A prepared statement with `?` or `?N` placeholders. Values are only ever bound, never spliced
// into SQL text.
class Statement {
 public:
  explicit Statement(std::unique_ptr<StatementBackend> backend) : b_(std::move(backend)) {}

  Statement& bind(int index, std::string_view value) { return b_->bindText(index, value), *this; }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, int64_t value) { return b_->bindInteger(index, value), *this; }
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, std::nullptr_t) { return b_->bindNull(index, ValueKind::Unknown), *this; }
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    if (value) return bind(index, *value);
    b_->bindNull(index, std::is_convertible_v<T, std::string_view> ? ValueKind::Text : ValueKind::Integer);
    return *this;
  }
  template <typename... Args>
  Statement& bindAll(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances; true while a row is available.
  bool step() { return b_->step(); }
  // Runs a statement that returns no rows.
  void run() {
    while (step()) {
    }
  }
  void reset() { b_->reset(); }

  bool isNull(int column) const { return b_->isNull(column); }
  int64_t int64(int column) const { return b_->int64(column); }
  std::string text(int column) const { return b_->text(column); }
  std::optional<std::string> optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
  }

 private:
  std::unique_ptr<StatementBackend> b_;
};

// A cached statement lent for one use; it is reset when the lease ends, so an unfinished read
// never keeps an old snapshot open on the connection.
class StatementLease {
 public:
  explicit StatementLease(Statement& st) : st_(&st) {}
  ~StatementLease() { st_->reset(); }
  StatementLease(const StatementLease&) = delete;
  StatementLease& operator=(const StatementLease&) = delete;
  Statement* operator->() { return st_; }
  Statement& operator*() { return *st_; }

 private:
  Statement* st_;
};

// How a transaction meets concurrent ones. SQLite has one writer at a time, so both are the same
// there; on PostgreSQL, Serializable turns a clash into a BusyError, while ReadCommitted suits a
// transaction that first locks the row it depends on and must then wait rather than fail.
enum class Isolation { Serializable, ReadCommitted };

class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Engine engine() const = 0;
  virtual void exec(std::string_view sql) = 0;
  Statement prepare(std::string_view sql) { return statement(sql, false); }
  // The same statement prepared once per connection, for the queries every request runs.
  StatementLease cached(const std::string& sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  virtual int64_t changes() const = 0;
  // Hands an event id to the listeners of every instance on this database when the current
  // transaction commits (at once outside one), in commit order; a rollback drops it.
  virtual void publish(std::string_view eventId) = 0;

  // Runs fn inside one transaction; rolls back when fn throws. A transaction opened inside
  // another one joins it, so a handler's writes commit with the pipeline's own.
  template <typename F>
  auto transaction(F&& fn, Isolation isolation = Isolation::Serializable) {
    if (depth_ > 0) {
      ++depth_;
      struct Leave {
        int& d;
        ~Leave() { --d; }
      } leave{depth_};
      return fn();
    }
    begin(isolation);
    depth_ = 1;
    struct Reset {
      int& d;
      ~Reset() { d = 0; }
    } reset{depth_};
    try {
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        commit();
      } else {
        auto result = fn();
        commit();
        return result;
      }
    } catch (...) {
      try {
        rollback();
      } catch (...) {
      }
      throw;
    }
  }

  // A transaction with no effect outside the database, run again when another one got in its way.
  template <typename F>
  auto retrying(F&& fn, Isolation isolation = Isolation::Serializable) {
    for (int attempt = 1;; ++attempt) {
      try {
        return transaction(fn, isolation);
      } catch (const BusyError&) {
        if (depth_ > 0 || attempt >= kAttempts) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
      }
    }
  }
  static constexpr int kAttempts = 8;

 protected:
  Connection() = default;
  virtual Statement statement(std::string_view sql, bool reused) = 0;
  virtual void begin(Isolation isolation) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  bool inTransaction() const { return depth_ > 0; }

 private:
  int depth_ = 0;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

class Backend;

// Event ids published on a database arrive here, on a thread of the database's own, in commit order.
using EventListener = std::function<void(const std::string& eventId)>;

// The server's database: a SQLite file (a path) or a PostgreSQL database (a postgresql:// address),
// one connection per thread.
class Database {
 public:
  // Opens (creating a SQLite file when missing) and migrates. Throws DbError with a one-line reason.
  explicit Database(std::string location, const std::vector<Migration>& migrations = db::migrations());
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Connection& connection();
  Engine engine() const;
  int schemaVersion();
  // The location without its password, for messages and logs.
  std::string describe() const;
  // Starts delivering published event ids to fn until the database closes.
  void listen(EventListener fn);
  // Whether other server processes may use this database at the same time (PostgreSQL).
  bool shared() const { return engine() == Engine::Postgres; }
  // Leaves the stored data complete in its files for a copy (SQLite's write-ahead log folded in).
  void checkpoint();

 private:
  void migrate(const std::vector<Migration>& migrations);
  std::unique_ptr<Backend> backend_;
  uint64_t id_;
};

// A location that names a PostgreSQL database rather than a SQLite file.
bool isPostgresLocation(std::string_view location);
// The location with any password replaced, fit for a log line.
std::string redactLocation(const std::string& location);

}  // namespace tesela::db
