/*
 * Implements the PostgreSQL backend on libpqxx. SQL written with SQLite-style ? and ?N
 * placeholders is parsed once per statement. At its first step it is rewritten into $k parameters
 * cast by the kinds of the bound values and run on a connection that reopens itself between
 * transactions. Transactions are plain BEGIN and COMMIT sent over a nontransaction. Statements
 * kept by Connection::cached are prepared on the server under names tied to the connection
 * generation. Events travel through pg_notify to listener threads, each holding its own
 * connection.
 */
#include <pqxx/pqxx>

#include <atomic>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "db/backend.h"

namespace tesela::db {
namespace {

constexpr const char* kEventChannel = "tesela_events";
constexpr int64_t kMigrationLock = 0x7e5e1a;  // the advisory lock instances take turns on at start-up

// Runs a libpqxx call and turns its failures into ours: clashes with other transactions into
// BusyError, so they are tried again or answered 503, never 500.
template <typename F>
auto guarded(F&& fn, const std::function<void()>& onBroken = {}) {
  // onBroken runs before the error is rethrown, so the caller forgets the lost connection and its
  // next call opens a new one.
  try {
    return fn();
  } catch (const pqxx::broken_connection& e) {
    if (onBroken) onBroken();
    throw DbError(std::string("se perdió la conexión con PostgreSQL: ") + e.what());
  } catch (const pqxx::transaction_rollback& e) {
    throw BusyError(e.what());
  } catch (const pqxx::sql_error& e) {
    const std::string state = e.sqlstate();
    // These SQLSTATE codes are also treated as clashes with other transactions.
    if (state == "40001" || state == "40P01" || state == "55P03") throw BusyError(e.what());
    throw DbError(e.what());
  } catch (const pqxx::failure& e) {
    throw DbError(e.what());
  }
}

// A statement's text cut at its placeholders: `?` takes the next number and `?N` names one, as
// in SQLite; text inside quotes and comments is left alone.
struct Parsed {
  std::vector<std::string> text;  // text[i] comes before params[i]; one more piece than params
  std::vector<int> params;
};

// For example, "a = ? AND b = ?1 AND c = '?'" gives the pieces "a = ", " AND b = " and " AND c =
// '?'" with params 1 and 1; the quoted '?' stays text.
Parsed parse(std::string_view sql) {
  Parsed out;
  std::string piece;
  int highest = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      const size_t end = sql.find(c, i + 1);
      // An unclosed quote, or a comment with no newline after it, runs to the end of the text.
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      piece.append(sql.substr(i, stop - i));
      i = stop - 1;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      const size_t stop = end == std::string_view::npos ? sql.size() : end;
      piece.append(sql.substr(i, stop - i));
      i = stop - 1;
    } else if (c == '?') {
      int number = 0;
      size_t j = i + 1;
      while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) number = number * 10 + (sql[j++] - '0');
      // A bare ? takes one more than the highest number seen so far, so "?3, ?" gives 3 and then
      // 4.
      if (j == i + 1) number = highest + 1;
      highest = std::max(highest, number);
      out.text.push_back(std::move(piece));
      piece.clear();
      out.params.push_back(number);
      i = j - 1;
    } else {
      piece.push_back(c);
    }
  }
  out.text.push_back(std::move(piece));
  return out;
}

struct Bound {
  // The defaults describe an unbound placeholder, which is sent as NULL with no type cast.
  ValueKind kind = ValueKind::Unknown;
  bool null = true;
  std::string value;
};

class PgConnection;

class PgStatement : public StatementBackend {
 public:
  PgStatement(PgConnection& conn, std::string_view sql, bool reused) : conn_(conn), parsed_(parse(sql)), reused_(reused) {}

  void bindText(int index, std::string_view value) override { bound_[index] = {ValueKind::Text, false, std::string(value)}; }
  void bindInteger(int index, int64_t value) override {
    bound_[index] = {ValueKind::Integer, false, std::to_string(value)};
  }
  void bindNull(int index, ValueKind kind) override { bound_[index] = {kind, true, {}}; }

  bool step() override;
  void reset() override {
    bound_.clear();
    result_ = pqxx::result();
    executed_ = false;
  }
  bool isNull(int column) const override { return field(column).is_null(); }
  int64_t int64(int column) const override {
    const auto f = field(column);
    // A NULL reads as 0, and a boolean column reads as 1 for 't' and 0 otherwise.
    if (f.is_null()) return 0;
    if (f.type() == 16) return f.c_str()[0] == 't';  // boolean
    return f.as<int64_t>();
  }
  std::string text(int column) const override {
    const auto f = field(column);
    return f.is_null() ? std::string() : std::string(f.c_str(), f.size());
  }

 private:
  pqxx::field field(int column) const {
    // A column can be read only after step has returned true for the current row.
    if (!executed_ || row_ < 0 || row_ >= static_cast<long>(result_.size())) throw DbError("no hay fila que leer");
    return result_[static_cast<pqxx::result::size_type>(row_)][static_cast<pqxx::row::size_type>(column)];
  }

  PgConnection& conn_;
  Parsed parsed_;
  bool reused_;
  std::map<int, Bound> bound_;
  pqxx::result result_;
  bool executed_ = false;
  long row_ = -1;
  // Prepared names by the types of their values, for the connection generation they belong to.
  std::map<std::string, std::string> names_;
  // The connection generation that names_ was filled for; a mismatch means those prepared names
  // died with an older connection.
  uint64_t generation_ = 0;
};

class PgConnection : public Connection {
 public:
  explicit PgConnection(std::string url) : url_(std::move(url)) { ensure(); }

  Engine engine() const override { return Engine::Postgres; }
  void exec(std::string_view sql) override {
    const std::string text(sql);
    ensure();
    // A lost connection is dropped, so ensure reopens it before the next transaction.
    guarded([&] { tx_->exec(text); }, [this] { drop(); });
  }
  int64_t changes() const override { return changes_; }
  void publish(std::string_view eventId) override {
    const std::string id(eventId);
    ensure();
    // Delivered by the server when the transaction commits, to every listener, in commit order.
    guarded([&] { tx_->exec_params("SELECT pg_notify($1, $2)", kEventChannel, id); }, [this] { drop(); });
  }

  // Runs a statement's text with its values; prepared once per name when `name` is given.
  pqxx::result run(const std::string& sql, const std::vector<const char*>& values, const std::string* name) {
    // ensure runs first, so a dropped connection is reopened, or the call fails if it comes inside
    // a transaction.
    ensure();
    return guarded(
        [&] {
          auto params = pqxx::prepare::make_dynamic_params(values);
          pqxx::result r;
          if (name) {
            // A name is prepared on the server the first time this connection sees it. prepared_
            // is emptied on every reconnect, so names are prepared again there.
            if (prepared_.insert(*name).second) conn_->prepare(*name, sql);
            r = tx_->exec_prepared(*name, params);
          } else {
            r = tx_->exec_params(sql, params);
          }
          changes_ = r.affected_rows();
          return r;
        },
        [this] { drop(); });
  }
  uint64_t generation() const { return generation_; }
  // Numbers keep growing across reconnects, so one PgConnection never gives out a name twice.
  std::string nextName() { return "s" + std::to_string(++names_); }

 protected:
  Statement statement(std::string_view sql, bool reused) override {
    return Statement(std::make_unique<PgStatement>(*this, sql, reused));
  }
  void begin(Isolation isolation) override {
    // ReadCommitted sends a plain BEGIN, which leaves the session's default level.
    exec(isolation == Isolation::Serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE" : "BEGIN");
  }
  void commit() override { exec("COMMIT"); }
  void rollback() override {
    // After the connection was dropped there is nothing to roll back, and exec would throw from
    // ensure inside a transaction.
    if (tx_) exec("ROLLBACK");
  }

 private:
  // A connection lost between transactions is opened again; one lost inside fails that transaction.
  void ensure() {
    // A new connection sets its session time zone to UTC, forgets its prepared names and starts a
    // new generation.
    if (tx_) return;
    if (inTransaction()) throw DbError("se perdió la conexión con PostgreSQL a mitad de una transacción");
    guarded([&] {
      conn_ = std::make_unique<pqxx::connection>(url_);
      tx_ = std::make_unique<pqxx::nontransaction>(*conn_);
      tx_->exec("SET TIME ZONE 'UTC'");
    });
    prepared_.clear();
    ++generation_;
  }
  void drop() {
    tx_.reset();
    conn_.reset();
  }

  std::string url_;
  std::unique_ptr<pqxx::connection> conn_;
  // Statements run on the connection as they are; transactions are BEGIN and COMMIT of our own.
  std::unique_ptr<pqxx::nontransaction> tx_;
  std::set<std::string> prepared_;
  uint64_t generation_ = 0;
  uint64_t names_ = 0;
  int64_t changes_ = 0;
};

bool PgStatement::step() {
  if (!executed_) {
    // Each distinct placeholder becomes $k with the type of its value, so that a NULL or a value
    // compared with another placeholder still has one.
    std::map<int, int> numbers;
    std::vector<const char*> values;
    std::string sql, signature;
    // For example, "a = ?2 OR b = ?2" with ?2 bound as text "x" gives "a = $1::text OR b =
    // $1::text", one value "x" and signature "t". Numbers follow the order of first appearance,
    // not the ?N numbers.
    for (size_t i = 0; i < parsed_.params.size(); ++i) {
      sql += parsed_.text[i];
      const int p = parsed_.params[i];
      auto [it, added] = numbers.emplace(p, static_cast<int>(numbers.size()) + 1);
      static const Bound unbound;
      const auto b = bound_.find(p);
      const Bound& v = b == bound_.end() ? unbound : b->second;
      if (added) {
        values.push_back(v.null ? nullptr : v.value.c_str());
        // The signature records each distinct value's kind, because the casts differ with kind and
        // so does the SQL text sent under one statement.
        signature += v.kind == ValueKind::Text ? 't' : v.kind == ValueKind::Integer ? 'i' : 'u';
      }
      sql += "$" + std::to_string(it->second);
      if (v.kind == ValueKind::Text) sql += "::text";
      else if (v.kind == ValueKind::Integer) sql += "::bigint";
    }
    sql += parsed_.text.back();
    if (reused_) {
      if (generation_ != conn_.generation()) names_.clear(), generation_ = conn_.generation();
      auto& name = names_[signature];
      if (name.empty()) name = conn_.nextName();
      result_ = conn_.run(sql, values, &name);
    } else {
      result_ = conn_.run(sql, values, nullptr);
    }
    executed_ = true;
    row_ = -1;
  }
  // row_ is -1 after execution, so the first step lands on row 0 and false comes once the rows run
  // out.
  return ++row_ < static_cast<long>(result_.size());
}

class PgBackend : public Backend {
 public:
  explicit PgBackend(std::string url) : url_(std::move(url)) {}
  ~PgBackend() override {
    // Each listener loop checks stopping_ after every wait of up to 200 ms or back-off step of 100
    // ms, so the joins finish.
    stopping_ = true;
    for (auto& t : listeners_) t.join();
  }
  Engine engine() const override { return Engine::Postgres; }
  std::unique_ptr<Connection> open() override {
    try {
      return std::make_unique<PgConnection>(url_);
    } catch (const DbError& e) {
      throw DbError("no se pudo usar la base de datos " + describe() + ": " + e.what());
    }
  }
  void exclusively(Connection& conn, const std::function<void()>& fn) override {
    // The advisory lock belongs to this session until it is unlocked, so other instances block
    // here while fn runs. Unlock releases it even when fn throws and ignores errors on the way.
    conn.prepare("SELECT pg_advisory_lock(?)").bind(1, kMigrationLock).run();
    struct Unlock {
      Connection& c;
      ~Unlock() {
        try {
          c.prepare("SELECT pg_advisory_unlock(?)").bind(1, kMigrationLock).run();
        } catch (...) {
        }
      }
    } unlock{conn};
    fn();
  }
  void listen(EventListener fn) override {
    // The mutex keeps concurrent calls from growing listeners_ at the same time. The call returns
    // only after the new thread has connected or failed its first attempt.
    std::lock_guard lock(mutex_);
    auto ready = std::make_shared<std::promise<void>>();
    auto started = ready->get_future();
    listeners_.emplace_back([this, fn = std::move(fn), ready] { listenLoop(fn, ready); });
    started.wait();
  }
  std::string describe() const override { return redactLocation(url_); }

 private:
  class Receiver : public pqxx::notification_receiver {
   public:
    Receiver(pqxx::connection_base& c, const EventListener& fn) : notification_receiver(c, kEventChannel), fn_(fn) {}
    void operator()(const std::string& payload, int) override { fn_(payload); }

   private:
    // Refers to the fn held by the thread's lambda, which outlives every Receiver built in
    // listenLoop.
    const EventListener& fn_;
  };

  // One connection per listener, kept open until the database closes; a lost one is opened again.
  void listenLoop(const EventListener& fn, std::shared_ptr<std::promise<void>> ready) {
    int failures = 0;
    while (!stopping_) {
      try {
        pqxx::connection conn(url_);
        Receiver receiver(conn, fn);
        // ready is fulfilled once, on the first success or failure, and then released, so listen
        // stops waiting.
        if (ready) ready->set_value(), ready.reset();
        failures = 0;
        while (!stopping_) conn.await_notification(0, 200'000);
      } catch (const std::exception& e) {
        if (ready) ready->set_value(), ready.reset();
        // Only the first failure in a run is logged, and failures resets on each successful
        // connect.
        if (++failures == 1) std::cerr << "tesela-api: escucha de eventos interrumpida: " << e.what() << std::endl;
        // Waits about a second before reconnecting, in 100 ms steps, so a closing database is not
        // held up.
        for (int i = 0; i < 10 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }

  std::string url_;
  std::mutex mutex_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> listeners_;
};

}  // namespace

std::unique_ptr<Backend> postgresBackend(const std::string& url) { return std::make_unique<PgBackend>(url); }

}  // namespace tesela::db
