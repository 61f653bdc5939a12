/*
 * Exercises the database layer. `Database` opens a file or location, applies versioned migrations
 * inside a transaction, and gives each thread a connection whose prepared statements bind values,
 * step through rows and run. Events published on a connection reach listeners after commit: on
 * SQLite only inside the same `Database`, elsewhere also across instances sharing one location.
 * The search helpers fold text the way Postgres unaccent does and build a substring filter that
 * finds the same rows on every engine. `TempDir` supplies scratch files, and `TestDatabases`
 * supplies one location per engine under test.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "db/database.h"
#include "db/search.h"
#include "temp_dir.h"
#include "test_databases.h"

using tesela::db::Database;
using tesela::db::DbError;
using tesela::db::Migration;

TEST(Database, MigratesOnceInWalWithForeignKeys) {
  TempDir dir;
  const std::vector<Migration> migrations = {
      {1, "parents", "CREATE TABLE parents (id INTEGER PRIMARY KEY);"},
      {2, "children", "CREATE TABLE children (id INTEGER PRIMARY KEY, parent INTEGER NOT NULL REFERENCES parents(id));"},
  };
  {
    // Opening the same file twice with the same list checks that applied versions are recorded.
    // Rerunning CREATE TABLE on existing tables would throw instead of reporting version 2.
    Database db(dir.file("a.db"), migrations);
    EXPECT_EQ(db.schemaVersion(), 2);
    auto mode = db.connection().prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
    // Parent 99 does not exist, so this insert fails only because foreign keys are enforced.
    EXPECT_THROW(db.connection().prepare("INSERT INTO children (id, parent) VALUES (1, 99)").run(), DbError);
  }
  Database again(dir.file("a.db"), migrations);  // a second start applies nothing twice
  EXPECT_EQ(again.schemaVersion(), 2);
}

TEST(Database, FailedMigrationLeavesNothingHalfDone) {
  TempDir dir;
  const std::vector<Migration> migrations = {
      {1, "ok", "CREATE TABLE t (id INTEGER PRIMARY KEY);"},
      {2, "broken", "CREATE TABLE u (id INTEGER); THIS IS NOT SQL;"},
  };
  // Migration 2 begins with a valid CREATE TABLE before its broken statement. Reopening with
  // migration 1 alone shows version 1 and no table u, so everything migration 2 did was undone
  // together.
  EXPECT_THROW(Database(dir.file("b.db"), migrations), DbError);
  Database db(dir.file("b.db"), {migrations[0]});
  EXPECT_EQ(db.schemaVersion(), 1);
  EXPECT_THROW(db.connection().prepare("SELECT * FROM u").step(), DbError);
}

TEST(Database, BoundValuesAreNeverSql) {
  TempDir dir;
  Database db(dir.file("c.db"), {{1, "t", "CREATE TABLE t (name TEXT);"}});
  auto& conn = db.connection();
  // This text would close the statement if pasted into SQL. Bound as a parameter, it is stored and
  // matched as plain text, and table t remains.
  const std::string hostile = "x'); DROP TABLE t; --";
  conn.prepare("INSERT INTO t (name) VALUES (?)").bind(1, hostile).run();
  auto read = conn.prepare("SELECT name FROM t WHERE name = ?");
  read.bind(1, hostile);
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.text(0), hostile);
}

TEST(Database, EachThreadHasItsOwnConnection) {
  TempDir dir;
  Database db(dir.file("d.db"), {{1, "t", "CREATE TABLE t (n INTEGER);"}});
  std::vector<std::thread> threads;
  // Four threads insert 25 rows each through `db.connection()`, so a total of 100 shows no insert
  // was lost between threads.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&db, i] {
      for (int j = 0; j < 25; ++j) db.connection().prepare("INSERT INTO t (n) VALUES (?)").bind(1, i * 100 + j).run();
    });
  for (auto& t : threads) t.join();
  auto count = db.connection().prepare("SELECT COUNT(*) FROM t");
  count.step();
  EXPECT_EQ(count.int64(0), 100);
}

TEST(Database, UpgradeKeepsStoredAnswersOfRenamedOperations) {
  TempDir dir;
  std::vector<Migration> before;
  for (const auto& m : tesela::db::migrations())
    if (m.version <= 4) before.push_back(m);
  {
    // The database is first built only up to version 4, with a row under the old operation name.
    // Reopening with the default migrations must rename that stored operation to
    // work.tasks.create.
    Database db(dir.file("u.db"), before);
    db.connection()
        .prepare("INSERT INTO idempotency_keys (user_id, operation, idem_key, request_hash, state, status, body, "
                 "created_at) VALUES ('u1', 'tasks.create', 'k1', 'h', 'done', 201, '{}', 1)")
        .run();
  }
  Database db(dir.file("u.db"));
  auto read = db.connection().prepare("SELECT operation FROM idempotency_keys WHERE idem_key = 'k1'");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.text(0), "work.tasks.create");
}

TEST(Database, UnusablePathIsAClearError) {
  TempDir dir;
  std::ofstream(dir.file("file")) << "x";
  try {
    // A plain file stands where a directory is needed, so the path cannot be created. The error
    // text must carry the phrase no se pudo.
    Database db(dir.file("file") + "/sub/x.db");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("no se pudo"), std::string::npos) << e.what();
  }
}

// Two Database objects on one location stand for two server instances.
TEST(Database, AnEventPublishedThroughOneInstanceReachesTheOthersAfterCommitInOrder) {
  TestDatabases dbs;
  for (const auto& location : dbs.locations) {
    SCOPED_TRACE(location);
    Database publisher(location, {}), listener(location, {});
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> ids;
    listener.listen([&](const std::string& id) {
      std::lock_guard lock(mutex);
      ids.push_back(id);
      arrived.notify_all();
    });
    auto& conn = publisher.connection();
    // The event published inside a throwing transaction must never arrive. e1 and e2 come at
    // commit and e3 is published outside any transaction, so exactly e1, e2, e3 in that order is
    // expected.
    EXPECT_THROW(conn.transaction([&] {
      conn.publish("rolled-back");
      throw std::runtime_error("x");
    }),
                 std::runtime_error);
    conn.transaction([&] {
      conn.publish("e1");
      conn.publish("e2");
    });
    conn.publish("e3");
    std::unique_lock lock(mutex);
    // SQLite keeps events inside one process, so only a listener of the same Database hears them.
    if (publisher.engine() == tesela::db::Engine::Sqlite) {
      EXPECT_TRUE(ids.empty());
      continue;
    }
    // Delivery to another instance runs on another thread, so the test waits up to five seconds
    // for three ids under the mutex.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return ids.size() >= 3; }));
    EXPECT_EQ(ids, (std::vector<std::string>{"e1", "e2", "e3"}));
  }
}

TEST(Database, SqliteDeliversItsOwnEventsAtCommit) {
  TempDir dir;
  Database db(dir.file("e.db"), {});
  std::vector<std::string> ids;
  db.listen([&](const std::string& id) { ids.push_back(id); });
  auto& conn = db.connection();
  // While the transaction is open nothing is delivered; e1 reaches the listener of the same
  // `Database` only once it commits.
  conn.transaction([&] {
    conn.publish("e1");
    EXPECT_TRUE(ids.empty());
  });
  EXPECT_EQ(ids, std::vector<std::string>{"e1"});
}

TEST(Search, FoldsAccentsAndCaseAsPostgresUnaccentDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Árbol ÉXITO", "arbol exito"}, {"Niño Pingüino", "nino pinguino"}, {"Œuvre Straße", "oeuvre strasse"},
      {"¿Qué?", "?que?"},             {"a\xcc\x81", "a"},  // a + combining acute accent
      {"ЖУК", "ЖУК"},                 {"\xff", "\xff"},  // outside the rules and malformed bytes stay
  };
  // Lowercasing and accent stripping apply to Latin letters, ligatures and ß expand, a combining
  // mark is dropped and ¿ becomes ?. Cyrillic text and a malformed byte pass through unchanged.
  for (const auto& [in, out] : cases) EXPECT_EQ(tesela::db::search::fold(in), out) << in;
}

// The tasks' filter and both engines' indexes: the same rows for the same words.
TEST(Search, BothEnginesFindTheSameRowsForASubstringAccentsAndCaseAside) {
  TestDatabases dbs;
  // The index names its table and the SQL expression whose text it holds, here a task's title and
  // description joined by a space.
  const tesela::db::search::Index index{.table = "task_search", .text = "t.title || ' ' || t.description"};
  const std::pair<const char*, std::vector<std::string>> queries[] = {
      {"revision", {"t1"}}, {"REVISIÓN", {"t1"}}, {"pingu", {"t2"}}, {"ño", {"t2"}},
      {"o", {"t1", "t2", "t3"}}, {"100%", {"t3"}}, {"a_b", {}}, {"\"", {}},
  };
  for (const auto& location : dbs.locations) {
    SCOPED_TRACE(location);
    Database db(location);
    auto& conn = db.connection();
    conn.exec("INSERT INTO companies (id, code, slug, name, color, created_at) VALUES ('c', 'C', 'c', 'C', '#000', 'x')");
    const std::pair<const char*, const char*> tasks[] = {
        {"t1", "Revisión del contrato"}, {"t2", "Niño y pingüino"}, {"t3", "Cobro al 100% de AB"}};
    for (const auto& [id, title] : tasks)
      conn.prepare(
              "INSERT INTO tasks (id, company_id, title, status, priority, priority_rank, task_type, board_rank, "
              "status_changed_at, created_at, updated_at) VALUES (?, 'c', ?, 'pending', 'low', 3, 'general', 0, 0, 0, 0)")
          .bindAll(id, title)
          .run();
    conn.prepare("UPDATE tasks SET description = 'otro tema' WHERE id = 't3'").run();
    for (const auto& [q, expected] : queries) {
      // `contains` returns an SQL fragment keyed on t.id together with the values for its
      // placeholders. These are bound in order from 1, since SQL parameters are counted from one.
      const auto c = tesela::db::search::contains(conn, index, "t.id", q);
      auto st = conn.prepare("SELECT t.id FROM tasks t WHERE " + c.sql + " ORDER BY t.id");
      for (size_t i = 0; i < c.values.size(); ++i) st.bind(static_cast<int>(i) + 1, c.values[i]);
      std::vector<std::string> found;
      while (st.step()) found.push_back(st.text(0));
      EXPECT_EQ(found, expected) << q;
    }
  }
}
