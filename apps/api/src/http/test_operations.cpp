/*
 * Builds three operations for testing the transport, each a lambda bound to the app. One opens an
 * event stream on app.streams and sends it a first event with cursor 0. One sends a message to
 * every open stream and replies with how many accepted it. One reads a request body that the
 * server wrote to a file and replies with its size and SHA-256.
 */
#include "http/test_operations.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "http/stream.h"

namespace tesela::http {

std::vector<Operation> testOperations(App& app) {
  auto openStream = [&app](Context& ctx) {
    ctx.openStream(app.streams)->send("ready", {{"cursor", "0"}}, "0");
  };
  auto broadcast = [&app](Context& ctx) {
    Fields f(ctx.body());
    const std::string text = f.text("text", 1000);
    f.done();
    int delivered = 0;
    // send returns false for a stream that has ended, so each bool adds 0 or 1 and delivered
    // counts only the streams that queued the event.
    app.streams.forEach([&](EventStream& s) { delivered += s.send("test.message", {{"text", text}}); });
    ctx.reply(200, {{"delivered", delivered}});
  };
  auto upload = [](Context& ctx) {
    std::ifstream file(ctx.uploadedFile(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ctx.reply(200, {{"size", ctx.uploadedSize()}, {"sha256", crypto::hex(crypto::sha256(content))}});
  };
  return {
      {.id = "test.stream", .method = "GET", .path = "/api/v1/test/stream", .handler = openStream,
       .company = CompanyUse::Ignore, .transaction = false, .stream = true},
      {.id = "test.stream.broadcast", .method = "POST", .path = "/api/v1/test/stream/broadcast", .handler = broadcast,
       .company = CompanyUse::Ignore, .transaction = false},
      {.id = "test.upload", .method = "POST", .path = "/api/v1/test/upload", .handler = upload,
       .company = CompanyUse::Ignore, .transaction = false, .maxBody = 16 * 1024 * 1024, .bodyToFile = true},
  };
}

}  // namespace tesela::http
