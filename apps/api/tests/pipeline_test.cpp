// The request pipeline over real HTTP, with a small module whose route table asks for a company,
// permissions, step-up, idempotency and versions, on the demo accounts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "auth/totp.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/resource.h"
#include "http/server.h"
#include "seed/demo.h"
#include "temp_dir.h"

using nlohmann::json;
using namespace tesela;

namespace {

// Company ids sent in X-Company-Id. The tests expect the team account to be allowed to create
// items in the first company and refused in the second.
const char* kAcme = "c0000000-0000-4000-8000-000000000002";
const char* kCazl = "c0000000-0000-4000-8000-000000000003";
// Base32 secret the seed gives to demo accounts with two-step verification; signIn derives the
// current code from it.
const char* kTotpSecret = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";

// Both values are shared between the test thread and the server's handler threads, hence atomic.
// createCalls counts how often the create handler really ran, so a test can tell a replayed answer
// from a rerun. releaseHeld lets a held request finish. SetUp resets both.
std::atomic<int> createCalls{0};
std::atomic<bool> releaseHeld{false};

// Route table for the test module. It holds two hand-written item handlers, two routes that just
// answer ok, and a notes resource built by resourceOperations. Together these exercise company,
// permission, step-up, idempotency and version handling.
std::vector<http::Operation> testModule(App& app) {
  // The counter goes up before validation, so refused bodies count too. A body with hold true
  // sleeps in 10 ms steps until releaseHeld, for at most 200 steps (about two seconds), so a test
  // can send a repeat while this call is still running.
  auto create = [&app](http::Context& ctx) {
    ++createCalls;
    if (ctx.body().value("hold", false))
      for (int i = 0; i < 200 && !releaseHeld; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    http::Fields f(ctx.body());
    std::string name = f.text("name", 80);
    f.done();
    // The name "rechazar" forces a 422 after the fields are read. This lets the idempotency test
    // check that a refused first attempt stores nothing.
    if (name == "rechazar") throw http::ApiError(422, "RULE_BROKEN", "Regla de prueba.");
    std::string id = crypto::uuid();
    app.db.connection()
        .prepare("INSERT INTO test_items (id, company_id, name, version) VALUES (?, ?, ?, 1)")
        .bindAll(id, *ctx.companyId, name)
        .run();
    ctx.reply(201, {{"id", id}, {"name", name}, {"version", 1}});
  };
  auto update = [&app](http::Context& ctx) {
    http::Fields f(ctx.body());
    std::string name = f.text("name", 80);
    int64_t version = f.integer("version");
    f.done();
    auto& conn = app.db.connection();
    // Filtering by company_id as well as id makes another company's row look absent. The
    // cross-company PATCH in the versions test expects 404, not 403.
    auto st = conn.prepare("SELECT name, version FROM test_items WHERE id = ? AND company_id = ?");
    st.bindAll(ctx.params["id"], *ctx.companyId);
    if (!st.step()) http::failNotFound();
    json current = {{"id", ctx.params["id"]}, {"name", st.text(0)}, {"version", st.int64(1)}};
    // The lambda builds the current row only when the versions differ. The conflict test reads
    // that row back as "current", alongside "currentVersion", in the 409 body.
    http::checkVersion(version, st.int64(1), [&] { return current; });
    // The stored version increments in SQL. The reply reports the client's version + 1, which
    // equals the stored value once checkVersion has passed.
    conn.prepare("UPDATE test_items SET name = ?, version = version + 1 WHERE id = ?").bindAll(name, ctx.params["id"]).run();
    ctx.reply(200, {{"id", ctx.params["id"]}, {"name", name}, {"version", version + 1}});
  };
  auto ok = [](http::Context& ctx) { ctx.reply(200, {{"ok", true}}); };
  using http::CompanyUse;
  using http::Idempotency;
  // The last test expects this declaration to provide list, create, get, patch and delete under
  // the path. It also expects title to be required and at most 40 characters, priority to be an
  // integer and done a boolean, and every row to stay within the caller's companies.
  auto notes = http::resourceOperations(
      app, {.idPrefix = "test.notes",
            .path = "/api/v1/test/notes",
            .table = "test_notes",
            .module = "tasks",
            .fields = {{.name = "title", .column = "title", .required = true, .maxLength = 40},
                       {.name = "priority", .column = "priority", .type = http::ResourceField::Type::Integer},
                       {.name = "done", .column = "done", .type = http::ResourceField::Type::Boolean}}});
  // test.report declares no company use, and test.admin needs a corporate permission plus a recent
  // step-up. The tests expect both to answer 403 to the team account whatever company header it
  // sends.
  std::vector<http::Operation> ops = {
      {.id = "test.items.create", .method = "POST", .path = "/api/v1/test/items", .handler = create,
       .company = CompanyUse::Required, .permission = "tasks:create", .idempotency = Idempotency::Header},
      {.id = "test.items.update", .method = "PATCH", .path = "/api/v1/test/items/{id}", .handler = update,
       .company = CompanyUse::Required, .permission = "tasks:update", .idempotency = Idempotency::BodyField,
       .idempotencyField = "clientRequestId"},
      {.id = "test.report", .method = "GET", .path = "/api/v1/test/report", .handler = ok, .permission = "finance:read"},
      {.id = "test.admin", .method = "POST", .path = "/api/v1/test/admin", .handler = ok, .permission = "admin_users:admin",
       .corporatePermission = true, .stepUp = true},
  };
  for (auto& op : notes) ops.push_back(std::move(op));
  return ops;
}

class PipelineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port; bind() returns the port actually used.
    settings.port = 0;
    settings.threads = 8;
    // A fresh random TOTP key on each run. Every seeded demo account gets the same password and
    // TOTP secret, and signIn relies on both.
    settings.totpKey = crypto::randomBytes(32);
    settings.demoPassword = "clave-de-prueba";
    settings.demoTotpSecret = kTotpSecret;
    settings.accessLog = false;
    db = std::make_unique<db::Database>(dir.file("api.db"));
    std::ostringstream quiet;
    seed::seedDemo(*db, settings, quiet);
    // These tables are used only by the test module and are created after seeding, so companies
    // exists for the test_notes foreign key. test_notes carries version and both timestamps plus
    // one column per declared resource field.
    db->connection().exec(
        "CREATE TABLE test_items (id TEXT PRIMARY KEY, company_id TEXT NOT NULL, name TEXT NOT NULL, version INTEGER NOT NULL)");
    db->connection().exec(
        "CREATE TABLE test_notes (id TEXT PRIMARY KEY, company_id TEXT NOT NULL REFERENCES companies(id), "
        "version INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, title TEXT NOT NULL, "
        "priority INTEGER, done INTEGER)");
    // The server reads time from the manual clock, so tests can move the step-up window and
    // creation order by advancing it.
    server = std::make_unique<http::ApiServer>(settings, *db, &clock);
    server->addOperations(testModule(server->app()));
    port = server->bind();
    // The server runs on its own thread. The counters are reset only after startup has finished.
    thread = std::thread([this] { server->run(); });
    createCalls = 0;
    releaseHeld = false;
  }
  void TearDown() override {
    // Setting releaseHeld first ends any handler still sleeping on hold, so stop() and join() are
    // not left waiting for it.
    releaseHeld = true;
    server->stop();
    thread.join();
  }

  // Logs in through the real endpoint and returns the bearer token. The code is computed from the
  // manual clock's current period, which is the same clock the server checks against.
  std::string signIn(const std::string& email) {
    httplib::Client c("127.0.0.1", port);
    // Accounts without two-step verification ignore the code.
    const std::string code = auth::totpCode(*crypto::fromBase32(kTotpSecret), clock.nowSeconds() / auth::kTotpPeriod);
    json body = {{"email", email}, {"password", "clave-de-prueba"}, {"clientType", "desktop"}, {"totpCode", code}};
    auto res = c.Post("/api/v1/auth/login", body.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "sin respuesta");
    return json::parse(res->body)["token"];
  }

  // Adds the bearer token to the headers. A body is sent only with POST and PATCH, and any method
  // other than GET, PATCH or DELETE is sent as POST.
  httplib::Result send(const std::string& method, const std::string& path, const std::string& token,
                       const std::optional<json>& body = std::nullopt, httplib::Headers headers = {}) {
    httplib::Client c("127.0.0.1", port);
    headers.emplace("Authorization", "Bearer " + token);
    std::string text = body ? body->dump() : "";
    if (method == "GET") return c.Get(path.c_str(), headers);
    if (method == "PATCH") return c.Patch(path.c_str(), headers, text, "application/json");
    if (method == "DELETE") return c.Delete(path.c_str(), headers);
    return c.Post(path.c_str(), headers, text, "application/json");
  }

  static json parsed(const httplib::Result& r) { return json::parse(r->body); }

  TempDir dir;
  Settings settings;
  // Fixed starting time in milliseconds, moved only by advanceSeconds, so every run sees the same
  // times.
  ManualClock clock{1'765'800'000'000};
  std::unique_ptr<db::Database> db;
  std::unique_ptr<http::ApiServer> server;
  std::thread thread;
  int port = 0;
};

TEST_F(PipelineFixture, CompanyAndPermissionChecksRunBeforeTheHandler) {
  const std::string equipo = signIn("equipo@demo.tesela.mx");
  const std::string direccion = signIn("direccion@demo.tesela.mx");
  struct Case {
    std::string token, method, path;
    std::optional<std::string> company;
    int status;
    std::string code;
  };
  // Only the 201 row should reach the create handler; every other row must be refused by the
  // pipeline first. The createCalls check of 1 after the loop proves that.
  const Case cases[] = {
      {equipo, "POST", "/api/v1/test/items", std::nullopt, 400, "COMPANY_REQUIRED"},
      {equipo, "POST", "/api/v1/test/items", kCazl, 403, "COMPANY_FORBIDDEN"},
      {equipo, "POST", "/api/v1/test/items", "c-no-existe", 403, "COMPANY_FORBIDDEN"},
      {equipo, "GET", "/api/v1/test/report", kAcme, 403, "FORBIDDEN"},
      {equipo, "GET", "/api/v1/test/report", std::nullopt, 403, "FORBIDDEN"},  // no corporate view
      {equipo, "POST", "/api/v1/test/admin", std::nullopt, 403, "FORBIDDEN"},
      {equipo, "POST", "/api/v1/test/items", kAcme, 201, ""},
      {direccion, "GET", "/api/v1/test/report", std::nullopt, 200, ""},  // corporate view
      {direccion, "GET", "/api/v1/test/report", kCazl, 200, ""},
      {direccion, "POST", "/api/v1/test/admin", std::nullopt, 200, ""},
  };
  for (const auto& c : cases) {
    httplib::Headers headers;
    if (c.company) headers.emplace("X-Company-Id", *c.company);
    auto res = send(c.method, c.path, c.token, json{{"name", "Tarea"}}, headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.company.value_or("-") << " " << res->body;
    if (!c.code.empty()) {
      EXPECT_EQ(parsed(res)["code"], c.code);
      EXPECT_EQ(parsed(res)["statusCode"], c.status);
      EXPECT_FALSE(parsed(res)["message"].get<std::string>().empty());
    }
  }
  EXPECT_EQ(createCalls, 1);

  // Someone without the permission learns nothing about what their body would have needed.
  httplib::Client c("127.0.0.1", port);
  // The malformed body "{roto" is never parsed or reported, because the permission check refuses
  // the request first.
  auto broken = c.Post("/api/v1/test/admin", {{"Authorization", "Bearer " + equipo}}, "{roto", "application/json");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 403);
  EXPECT_EQ(parsed(broken)["code"], "FORBIDDEN");
}

TEST_F(PipelineFixture, StepUpWindowFollowsTheClock) {
  const std::string direccion = signIn("direccion@demo.tesela.mx");
  EXPECT_EQ(send("POST", "/api/v1/test/admin", direccion)->status, 200);
  // One second past the step-up window, the same token loses the step-up route and gets a distinct
  // code.
  clock.advanceSeconds(settings.stepUpSeconds + 1);
  auto res = send("POST", "/api/v1/test/admin", direccion);
  EXPECT_EQ(res->status, 403);
  EXPECT_EQ(parsed(res)["code"], "MFA_RECENT_REQUIRED");
}

TEST_F(PipelineFixture, IdempotencyReplaysTheFirstAnswerPerPersonAndOperation) {
  const std::string equipo = signIn("equipo@demo.tesela.mx");
  const std::string direccion = signIn("direccion@demo.tesela.mx");
  // Same key and same body twice: the second call gets the stored answer byte for byte, marked by
  // a header, and the handler does not run again.
  const httplib::Headers headers = {{"X-Company-Id", kAcme}, {"Idempotency-Key", "clave-1"}};
  auto first = send("POST", "/api/v1/test/items", equipo, json{{"name", "Tarea"}}, headers);
  auto again = send("POST", "/api/v1/test/items", equipo, json{{"name", "Tarea"}}, headers);
  ASSERT_EQ(first->status, 201);
  EXPECT_EQ(again->status, 201);
  EXPECT_EQ(again->body, first->body);
  EXPECT_EQ(again->get_header_value("Idempotency-Replayed"), "true");
  EXPECT_EQ(createCalls, 1);

  // The same key with a different body is refused rather than replayed.
  auto changed = send("POST", "/api/v1/test/items", equipo, json{{"name", "Otra"}}, headers);
  EXPECT_EQ(changed->status, 422);
  EXPECT_EQ(parsed(changed)["code"], "IDEMPOTENCY_KEY_REUSED");
  // Another person's identical key is theirs alone.
  auto other = send("POST", "/api/v1/test/items", direccion, json{{"name", "Tarea"}}, headers);
  EXPECT_EQ(other->status, 201);
  EXPECT_NE(parsed(other)["id"], parsed(first)["id"]);
  EXPECT_EQ(createCalls, 2);

  // A refused first attempt stores nothing: the same key runs again.
  const httplib::Headers refusedKey = {{"X-Company-Id", kAcme}, {"Idempotency-Key", "clave-2"}};
  // A handler error leaves no stored answer, so each call with this key runs the handler:
  // createCalls goes from 2 to 3 to 4.
  EXPECT_EQ(send("POST", "/api/v1/test/items", equipo, json{{"name", "rechazar"}}, refusedKey)->status, 422);
  EXPECT_EQ(send("POST", "/api/v1/test/items", equipo, json{{"name", "rechazar"}}, refusedKey)->status, 422);
  EXPECT_EQ(createCalls, 4);

  // A key containing a space and a non-ASCII letter fails validation, and the issue's path names
  // the header.
  auto invalid = send("POST", "/api/v1/test/items", equipo, json{{"name", "x"}},
                      {{"X-Company-Id", kAcme}, {"Idempotency-Key", "no válida"}});
  EXPECT_EQ(invalid->status, 400);
  EXPECT_EQ(parsed(invalid)["issues"][0]["path"], "Idempotency-Key");

  // Two rows: the first create and the other person's create. Replays, refusals and the invalid
  // key wrote nothing.
  auto count = db->connection().prepare("SELECT COUNT(*) FROM test_items");
  count.step();
  EXPECT_EQ(count.int64(0), 2);
}

TEST_F(PipelineFixture, ARepeatWhileTheFirstRunsIsInProgress) {
  const std::string equipo = signIn("equipo@demo.tesela.mx");
  const httplib::Headers headers = {{"X-Company-Id", kAcme}, {"Idempotency-Key", "lenta"}};
  const json body = {{"name", "Lenta"}, {"hold", true}};
  // The first request is held inside the handler on another thread. The loop waits until the
  // handler has started, so the key is known to be in flight.
  auto first = std::async(std::launch::async, [&] { return send("POST", "/api/v1/test/items", equipo, body, headers); });
  while (createCalls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A repeat that arrives while the first call still runs is refused with 409; it neither waits
  // nor runs the handler a second time.
  auto during = send("POST", "/api/v1/test/items", equipo, body, headers);
  EXPECT_EQ(during->status, 409);
  EXPECT_EQ(parsed(during)["code"], "IDEMPOTENCY_IN_PROGRESS");
  releaseHeld = true;
  auto done = first.get();
  EXPECT_EQ(done->status, 201);
  // Once the first call has finished, the same request replays its answer and createCalls stays at
  // 1.
  EXPECT_EQ(send("POST", "/api/v1/test/items", equipo, body, headers)->body, done->body);
  EXPECT_EQ(createCalls, 1);
}

TEST_F(PipelineFixture, VersionsRefuseStaleWritesButAResentEditReplaysItsSuccess) {
  const std::string equipo = signIn("equipo@demo.tesela.mx");
  const httplib::Headers company = {{"X-Company-Id", kAcme}};
  auto created = parsed(send("POST", "/api/v1/test/items", equipo, json{{"name", "v1"}}, company));
  const std::string path = "/api/v1/test/items/" + created["id"].get<std::string>();
  const json edit = {{"name", "v2"}, {"version", 1}, {"clientRequestId", "edicion-1"}};
  auto first = send("PATCH", path, equipo, edit, company);
  ASSERT_EQ(first->status, 200);
  // The resend of the same edit (its answer was lost) gets the first success, not a conflict.
  auto resent = send("PATCH", path, equipo, edit, company);
  EXPECT_EQ(resent->status, 200);
  EXPECT_EQ(resent->body, first->body);

  // Without a clientRequestId, version 1 is stale and gets 409. The body carries the stored
  // version 2 and the current row.
  auto stale = send("PATCH", path, equipo, json{{"name", "v3"}, {"version", 1}}, company);
  EXPECT_EQ(stale->status, 409);
  auto conflict = parsed(stale);
  EXPECT_EQ(conflict["code"], "VERSION_CONFLICT");
  EXPECT_EQ(conflict["currentVersion"], 2);
  EXPECT_EQ(conflict["current"]["name"], "v2");

  // A row of another company is out of reach even by its id.
  auto direccion = signIn("direccion@demo.tesela.mx");
  // A different account, with a different company header, sending an id from the first company
  // gets 404, because the handler's query filters by company.
  auto foreign = send("PATCH", path, direccion, json{{"name", "x"}, {"version", 2}}, {{"X-Company-Id", kCazl}});
  EXPECT_EQ(foreign->status, 404);
}

TEST_F(PipelineFixture, CorsAllowsOnlyTheDesktopAndWebOriginsExactly) {
  httplib::Client c("127.0.0.1", port);
  // A preflight from the desktop origin gets 204, its origin echoed back, and the exact list of
  // request headers a client may send.
  auto pre = c.Options("/api/v1/auth/me", {{"Origin", "tesela://app"}, {"Access-Control-Request-Method", "GET"}});
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "tesela://app");
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Headers"),
            "Authorization, Content-Type, X-Company-Id, X-CSRF-Token, Idempotency-Key");
  // The server's own localhost origin, with the actual port, is allowed. The 401 only reflects the
  // missing token, and the answer still carries the CORS header.
  const std::string own = "http://localhost:" + std::to_string(port);
  auto same = c.Get("/api/v1/auth/me", {{"Origin", own}});
  EXPECT_EQ(same->status, 401);
  EXPECT_EQ(same->get_header_value("Access-Control-Allow-Origin"), own);
  // Near misses: another host, a longer host name under the desktop scheme, localhost without a
  // port, and the literal "null". Each is refused both as a preflight and as a real call.
  for (const char* origin : {"https://evil.example", "tesela://app.evil", "http://localhost", "null"}) {
    auto refused = c.Options("/api/v1/auth/me", {{"Origin", origin}});
    EXPECT_EQ(refused->status, 403) << origin;
    EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin"));
    auto call = c.Post("/api/v1/auth/login", {{"Origin", origin}}, "{}", "application/json");
    EXPECT_EQ(json::parse(call->body)["code"], "ORIGIN_FORBIDDEN") << origin;
  }
}

TEST_F(PipelineFixture, UnknownOperationsAndMethodsAnswerTheErrorBody) {
  httplib::Client c("127.0.0.1", port);
  auto missing = c.Get("/api/v1/no-existe");
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(json::parse(missing->body)["code"], "NOT_FOUND");
  // The path exists for GET, so a DELETE gets 405 rather than 404; the router's pathKnown flag
  // makes that distinction.
  auto method = c.Delete("/api/v1/auth/me");
  EXPECT_EQ(method->status, 405);
  EXPECT_EQ(json::parse(method->body)["code"], "METHOD_NOT_ALLOWED");
}

TEST_F(PipelineFixture, DeclaredResourcesListCreatePatchAndDeleteWithinThePersonsCompanies) {
  const std::string equipo = signIn("equipo@demo.tesela.mx");  // tasks in ACME only
  const std::string direccion = signIn("direccion@demo.tesela.mx");
  const httplib::Headers acme = {{"X-Company-Id", kAcme}};
  const httplib::Headers cazl = {{"X-Company-Id", kCazl}};

  // Three wrong fields produce three issues instead of stopping at the first. An empty object
  // fails because title is required.
  auto bad = send("POST", "/api/v1/test/notes", equipo, json{{"title", 5}, {"priority", "alta"}, {"done", 1}}, acme);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(parsed(bad)["issues"].size(), 3u);
  EXPECT_EQ(send("POST", "/api/v1/test/notes", equipo, json::object(), acme)->status, 400);

  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    // Each note is created one second later than the previous one, so the expected newest-first
    // order never rests on equal times.
    clock.advanceSeconds(1);
    auto created = send("POST", "/api/v1/test/notes", equipo, json{{"title", "Nota " + std::to_string(i)}, {"priority", i}},
                        {{"X-Company-Id", kAcme}, {"Idempotency-Key", "nota-" + std::to_string(i)}});
    ASSERT_EQ(created->status, 201) << created->body;
    EXPECT_EQ(parsed(created)["companyId"], kAcme);
    // done was not sent, so it comes back as null rather than false.
    EXPECT_EQ(parsed(created)["done"], nullptr);
    ids.push_back(parsed(created)["id"]);
  }
  auto foreign = parsed(send("POST", "/api/v1/test/notes", direccion, json{{"title", "De Costa Azul"}}, cazl));

  // Pages, newest first, only of the person's companies.
  auto first = parsed(send("GET", "/api/v1/test/notes?limit=2", equipo, std::nullopt, acme));
  ASSERT_EQ(first["items"].size(), 2u);
  EXPECT_EQ(first["items"][0]["id"], ids[2]);
  auto second = parsed(send("GET", "/api/v1/test/notes?limit=2&cursor=" + first["nextCursor"].get<std::string>(), equipo,
                            std::nullopt, acme));
  ASSERT_EQ(second["items"].size(), 1u);
  EXPECT_EQ(second["items"][0]["id"], ids[0]);
  EXPECT_TRUE(second["nextCursor"].is_null());
  // Without a company header, the corporate view lists all four notes across both companies.
  auto everything = parsed(send("GET", "/api/v1/test/notes", direccion));  // corporate view
  EXPECT_EQ(everything["items"].size(), 4u);

  // Another company's row is not there for this person, named or not.
  const std::string foreignPath = "/api/v1/test/notes/" + foreign["id"].get<std::string>();
  // Read, change and delete of another company's note all answer 404, the same as a missing row.
  EXPECT_EQ(send("GET", foreignPath, equipo, std::nullopt, acme)->status, 404);
  EXPECT_EQ(send("PATCH", foreignPath, equipo, json{{"title", "x"}, {"version", 1}}, acme)->status, 404);
  EXPECT_EQ(send("DELETE", foreignPath, equipo, std::nullopt, acme)->status, 404);

  const std::string path = "/api/v1/test/notes/" + ids[0];
  // Only done and version are sent, so title keeps its value and version goes from 1 to 2.
  auto patched = send("PATCH", path, equipo, json{{"done", true}, {"version", 1}}, acme);
  ASSERT_EQ(patched->status, 200) << patched->body;
  EXPECT_EQ(parsed(patched)["done"], true);
  EXPECT_EQ(parsed(patched)["title"], "Nota 0");
  EXPECT_EQ(parsed(patched)["version"], 2);
  auto stale = send("PATCH", path, equipo, json{{"title", "Otra"}, {"version", 1}}, acme);
  EXPECT_EQ(stale->status, 409);
  EXPECT_EQ(parsed(stale)["current"]["done"], true);
  EXPECT_EQ(send("DELETE", path, equipo, std::nullopt, acme)->status, 204);
  EXPECT_EQ(send("GET", path, equipo, std::nullopt, acme)->status, 404);

  auto audit = db->connection().prepare("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'test.notes.%'");
  audit.step();
  // Refused, read-only and stale requests add no audit rows.
  EXPECT_EQ(audit.int64(0), 6);  // 4 creations, 1 change, 1 deletion
}

}  // namespace
