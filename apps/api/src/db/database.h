#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/migrations.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tesela::db {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The database stayed locked by another writer for longer than the busy wait.
class BusyError : public DbError {
 public:
  using DbError::DbError;
};

// A prepared statement. Values are only ever bound, never spliced into SQL text.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, std::nullptr_t);
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }
  template <typename... Args>
  Statement& bindAll(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances; true while a row is available.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  void reset();

  bool isNull(int column) const;
  int64_t int64(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection;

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

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // The same statement prepared once per connection, for the queries every request runs.
  StatementLease cached(const std::string& sql);
  int64_t changes() const;

  // Runs fn inside BEGIN IMMEDIATE ... COMMIT; rolls back when fn throws. A transaction opened
  // inside another one joins it, so a handler's writes commit with the pipeline's own.
  template <typename F>
  auto transaction(F&& fn) {
    if (depth_ > 0) {
      ++depth_;
      struct Leave {
        int& d;
        ~Leave() { --d; }
      } leave{depth_};
      return fn();
    }
    exec("BEGIN IMMEDIATE");
    depth_ = 1;
    struct Reset {
      int& d;
      ~Reset() { d = 0; }
    } reset{depth_};
    try {
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        exec("COMMIT");
      } else {
        auto result = fn();
        exec("COMMIT");
        return result;
      }
    } catch (...) {
      try {
        exec("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  }

 private:
  sqlite3* db_ = nullptr;
  int depth_ = 0;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// The server's database: one file, WAL, foreign keys on, one connection per thread.
class Database {
 public:
  // Opens (creating when missing) and migrates. Throws DbError with a one-line reason.
  explicit Database(std::string path, const std::vector<Migration>& migrations = db::migrations());
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Connection& connection();
  int schemaVersion();
  const std::string& path() const { return path_; }

 private:
  void migrate(const std::vector<Migration>& migrations);
  std::string path_;
  uint64_t id_;
};

}  // namespace tesela::db
