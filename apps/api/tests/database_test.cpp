#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "db/database.h"
#include "temp_dir.h"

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
    Database db(dir.file("a.db"), migrations);
    EXPECT_EQ(db.schemaVersion(), 2);
    auto mode = db.connection().prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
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
  EXPECT_THROW(Database(dir.file("b.db"), migrations), DbError);
  Database db(dir.file("b.db"), {migrations[0]});
  EXPECT_EQ(db.schemaVersion(), 1);
  EXPECT_THROW(db.connection().prepare("SELECT * FROM u").step(), DbError);
}

TEST(Database, BoundValuesAreNeverSql) {
  TempDir dir;
  Database db(dir.file("c.db"), {{1, "t", "CREATE TABLE t (name TEXT);"}});
  auto& conn = db.connection();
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
    Database db(dir.file("file") + "/sub/x.db");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("no se pudo"), std::string::npos) << e.what();
  }
}
