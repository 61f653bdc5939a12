/*
 * Starts a real ApiServer on a temporary database and web folder and drives it over HTTP. The
 * fixture writes an index page, one asset and a file beside the web root, and binds to port 0 so
 * the system picks a free port. It then runs the server on its own thread and points a client at
 * the port that bind returned. TearDown stops the server before joining that thread. The tests
 * cover the health report, the web build with its fallback to the index page, the JSON error body
 * for unknown API paths, and the message given when a port is taken.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "db/database.h"
#include "http/server.h"
#include "temp_dir.h"

namespace {

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "web/assets");
    std::ofstream(dir.path() / "web/index.html") << "<!doctype html><title>Tesela</title>";
    std::ofstream(dir.path() / "web/assets/index-abc.js") << "console.log(1)";
    // The file lies outside the web root, so the traversal paths below can show that it is never
    // served.
    std::ofstream(dir.path() / "secret.txt") << "outside";
    // Port 0 lets the system choose any free port, so the tests need no fixed port.
    settings.port = 0;
    settings.webRoot = (dir.path() / "web").string();
    settings.threads = 4;
    db = std::make_unique<tesela::db::Database>(dir.file("api.db"));
    server = std::make_unique<tesela::http::ApiServer>(settings, *db);
    // Binding must come before run starts on the thread, because the client needs the port that
    // bind returns.
    port = server->bind();
    thread = std::thread([this] { server->run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
  }
  void TearDown() override {
    // The server is stopped first, because the run call on the thread does not return until then,
    // and join would otherwise wait forever.
    server->stop();
    thread.join();
  }

  // Members are destroyed in reverse order, so the thread, client, server and database all go
  // before this folder and its database file are removed.
  TempDir dir;
  tesela::Settings settings;
  std::unique_ptr<tesela::db::Database> db;
  std::unique_ptr<tesela::http::ApiServer> server;
  std::unique_ptr<httplib::Client> client;
  // A std::thread that is still joinable when destroyed ends the program, so TearDown must always
  // join it.
  std::thread thread;
  int port = 0;
};

TEST_F(ServerFixture, HealthReportsTheDatabase) {
  auto res = client->Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto body = nlohmann::json::parse(res->body);
  EXPECT_EQ(body["status"], "ok");
  EXPECT_EQ(body["components"]["database"], "ok");

  // Dropping the migrations table makes the database check fail. Health then answers 503 with an
  // error body that names the database component.
  db->connection().exec("DROP TABLE schema_migrations");
  res = client->Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  body = nlohmann::json::parse(res->body);
  EXPECT_EQ(body["status"], "error");
  EXPECT_EQ(body["component"], "database");
  EXPECT_EQ(body["statusCode"], 503);
}

TEST_F(ServerFixture, ServesTheWebBuildWithFallback) {
  // Every page path gets the index page with 200, including the plain and percent-encoded "../"
  // attempts to reach secret.txt, so nothing above the web root is read.
  for (const char* path : {"/", "/c/acme/mi-dia", "/login?next=%2Fc", "/../secret.txt", "/%2e%2e/secret.txt"}) {
    auto res = client->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->body, "<!doctype html><title>Tesela</title>") << path;
    // HTML answers carry a Content-Security-Policy that allows scripts from the same origin.
    EXPECT_NE(res->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  }
  auto js = client->Get("/assets/index-abc.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->body, "console.log(1)");
  // Assets are served with their own content type and with no Content-Security-Policy header.
  EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(js->get_header_value("Content-Security-Policy"), "");
}

TEST_F(ServerFixture, UnknownApiPathsAnswerTheErrorBody) {
  // Even "/api" and "/api/" get the API's JSON 404 rather than the web fallback page.
  for (const char* path : {"/api/v1/nothing", "/api", "/api/"}) {
    auto res = client->Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << path;
    auto body = nlohmann::json::parse(res->body);
    EXPECT_EQ(body["statusCode"], 404);
    EXPECT_EQ(body["code"], "NOT_FOUND");
    EXPECT_FALSE(body["message"].get<std::string>().empty());
  }
  // A POST to an unknown API path also gets 404.
  auto post = client->Post("/api/v1/nothing", "{}", "application/json");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 404);
}

// A second server asked for the port the first already holds must throw ListenError, and its
// message must say that the port is in use.
TEST(Server, PortInUseSaysSo) {
  TempDir dir;
  tesela::db::Database db(dir.file("x.db"));
  tesela::Settings first;
  first.port = 0;
  tesela::http::ApiServer a(first, db);
  tesela::Settings second;
  // Server a stays bound until the end of the test, so the port it got stays taken while b tries
  // it.
  second.port = static_cast<uint16_t>(a.bind());
  tesela::http::ApiServer b(second, db);
  try {
    b.bind();
    FAIL();
  } catch (const tesela::http::ListenError& e) {
    EXPECT_NE(std::string(e.what()).find("ya está en uso"), std::string::npos) << e.what();
  }
}

}  // namespace
