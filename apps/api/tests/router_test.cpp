/*
 * Checks route matching and route registration. A literal segment outranks a parameter at the
 * first segment where two patterns differ, and a path known under another method is told apart
 * from an unknown path. A duplicate route is refused both when it is added to a Router directly
 * and when a server's operation table repeats a module's route. Operations here carry empty
 * handlers, since only matching is exercised.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "db/database.h"
#include "http/router.h"
#include "http/server.h"
#include "temp_dir.h"

using tesela::http::Operation;
using tesela::http::Router;

namespace {

// The handler does nothing, because these tests look only at id, method and path.
Operation op(const std::string& id, const std::string& method, const std::string& path) {
  return {.id = id, .method = method, .path = path, .handler = [](tesela::http::Context&) {}};
}

TEST(Router, LiteralSegmentsRankAboveParametersWhateverTheOrder) {
  Router router;
  router.add(op("a.get", "GET", "/api/v1/a/{id}"));
  router.add(op("a.board", "GET", "/api/v1/a/board"));
  router.add(op("a.item", "GET", "/api/v1/a/{id}/{part}"));
  router.add(op("a.fixed", "GET", "/api/v1/a/{id}/x"));
  router.add(op("a.mixed", "GET", "/api/v1/a/b/{part}"));
  struct Case {
    std::string path, id;
  };
  // /api/v1/a/b/x matches both {id}/x and b/{part}. b/{part} wins because at the first segment
  // where they differ, "b", a literal outranks a parameter.
  const Case cases[] = {
      {"/api/v1/a/board", "a.board"},  {"/api/v1/a/42", "a.get"},     {"/api/v1/a/42/x", "a.fixed"},
      {"/api/v1/a/42/y", "a.item"},    {"/api/v1/a/b/x", "a.mixed"},  // the first differing segment decides
  };
  for (const auto& c : cases) {
    auto m = router.find("GET", c.path);
    ASSERT_NE(m.op, nullptr) << c.path;
    EXPECT_EQ(m.op->id, c.id) << c.path;
  }
  EXPECT_EQ(router.find("GET", "/api/v1/a/42/y").params.at("part"), "y");
  EXPECT_EQ(router.find("GET", "/api/v1/a/42").params.at("id"), "42");
}

TEST(Router, TellsAnUnknownPathFromAnotherMethodAndNeedsEverySegment) {
  Router router;
  router.add(op("a.get", "GET", "/api/v1/a/{id}"));
  auto other = router.find("DELETE", "/api/v1/a/1");
  // No operation matches, but pathKnown says another method serves this path, which lets the
  // server answer 405 instead of 404.
  EXPECT_EQ(other.op, nullptr);
  EXPECT_TRUE(other.pathKnown);
  // A trailing slash, a missing segment or an empty segment never fills {id}, and each of these
  // counts as an unknown path.
  for (const char* path : {"/api/v1/a/", "/api/v1/a", "/api/v1/a/1/", "/api/v1/b/1"}) {
    auto m = router.find("GET", path);
    EXPECT_EQ(m.op, nullptr) << path;
    EXPECT_FALSE(m.pathKnown) << path;
  }
}

TEST(Router, ADuplicateRouteIsRefusedNamingBothOperations) {
  Router router;
  router.add(op("a.get", "GET", "/api/v1/a/{id}"));
  router.add(op("a.delete", "DELETE", "/api/v1/a/{id}"));  // another method is another route
  try {
    // Parameter names do not distinguish routes: {itemId} is the same route as {id}.
    router.add(op("b.get", "GET", "/api/v1/a/{itemId}"));
    FAIL() << "se aceptó una ruta duplicada";
  } catch (const std::invalid_argument& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("ruta duplicada"), std::string::npos) << message;
    EXPECT_NE(message.find("a.get"), std::string::npos) << message;
    EXPECT_NE(message.find("b.get"), std::string::npos) << message;
  }
}

TEST(Router, TheServerRefusesATableThatRepeatsAModulesRoute) {
  TempDir dir;
  tesela::Settings settings;
  tesela::db::Database db(dir.file("api.db"));
  tesela::http::ApiServer server(settings, db);  // the modules' own tables have no duplicate
  // addOperations checks new routes against the ones the server already holds, so repeating a
  // module's path throws invalid_argument.
  EXPECT_THROW(server.addOperations({op("x.board", "GET", "/api/v1/tasks/board")}), std::invalid_argument);
}

}  // namespace
