// Bundle, policy, bridge, vault encoding and version ordering of the desktop host.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands.h"
#include "app/context.h"
#include "app/policy.h"
#include "bridge/bridge.h"
#include "bundle/bundle.h"
#include "updater/semver.h"
#include "vault/vault.h"

namespace tesela::bundle {
Table fixtureTable();
}

using namespace tesela;
using Json = nlohmann::json;

TEST(Bundle, ServesFilesWithFallbacksAndTypes) {
  bundle::Bundle b(bundle::fixtureTable());
  // Each case gives a request path, the table entry expected to answer it, and its content type.
  // Trailing slashes, directory index files, percent-encoded letters (%65 is 'e') and unknown
  // paths, even under /assets, all resolve to a served file.
  struct Case {
    const char* path;
    const char* name;
    const char* type;
  } cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"/docs", "docs.html", "text/html; charset=utf-8"},
      {"/docs/", "docs.html", "text/html; charset=utf-8"},
      {"/guide", "guide/index.html", "text/html; charset=utf-8"},
      {"/assets/site.css", "assets/site.css", "text/css; charset=utf-8"},
      {"/assets/sit%65.css", "assets/site.css", "text/css; charset=utf-8"},
      {"/c/acme/mi-dia", "index.html", "text/html; charset=utf-8"},
      {"/assets/missing-123.js", "index.html", "text/html; charset=utf-8"},
      {"/empty.txt", "empty.txt", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto f = b.serve(c.path);
    ASSERT_TRUE(f) << c.path;
    EXPECT_EQ(f->name, c.name) << c.path;
    EXPECT_EQ(f->contentType, c.type) << c.path;
    // The html flag must follow the served name's .html suffix.
    EXPECT_EQ(f->html, std::string(c.name).ends_with(".html")) << c.path;
  }
  EXPECT_EQ(b.serve("/app.js")->body, "window.externalRan = true;\n");
  // A zero-length file is still served, with an empty body, rather than treated as missing.
  EXPECT_EQ(b.serve("/empty.txt")->body, "");
  EXPECT_NE(b.serve("/")->body.find("<div id=\"root\">"), std::string::npos);
}

// Parent segments, encoded dots and slashes, backslashes, NUL, dot segments and double slashes all
// land on the index.html fallback, so no path reaches anything outside the table.
TEST(Bundle, NothingOutsideTheTable) {
  bundle::Bundle b(bundle::fixtureTable());
  for (const char* p : {"/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/assets%2F..%2F..%2Fetc%2Fpasswd",
                        "/..%5c..%5capp.js", "/guide/../../app.js", "/%00", "/./app.js", "//etc/passwd"}) {
    auto f = b.serve(p);
    ASSERT_TRUE(f) << p;
    EXPECT_EQ(f->name, "index.html") << p;
  }
}

TEST(Bundle, CorruptBytesAreNotServed) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  const bundle::Entry entries[] = {{"/index.html", junk, sizeof junk, 10}};
  bundle::Bundle b(bundle::Table{entries, 1, nullptr});
  // An entry whose bytes do not decompress produces no file at all, not even a fallback.
  EXPECT_FALSE(b.serve("/"));
  // A stream that decodes but to another size is refused too.
  auto real = bundle::Bundle(bundle::fixtureTable()).find("/app.js");
  // A copy of a real entry whose only difference is a declared size one byte too large.
  bundle::Entry wrongSize = *real;
  wrongSize.decodedSize += 1;
  EXPECT_FALSE(bundle::decompress(wrongSize));
}

TEST(Bundle, ScriptHashesCoverEveryScript) {
  bundle::Bundle b(bundle::fixtureTable());
  // The fixture has one script, so exactly one hash is expected, already quoted in CSP source
  // form.
  auto hashes = b.scriptHashes();
  ASSERT_EQ(hashes.size(), 1u);
  // printf 'window.externalRan = true;\n' | openssl dgst -sha256 -binary | base64
  EXPECT_EQ(hashes[0], "'sha256-7xNwIuGDH2xQUJ3dc2f6JE6WbxBRdHb61D9Sm9Cu9jQ='");
}

TEST(Policy, HeaderAdmitsOwnScriptsHashesAndNonce) {
  app::PolicyHosts hosts{{"https://api.tesela.mx", "https://archivos.tesela.mx"}, {"https://archivos.tesela.mx"}};
  std::string p = app::contentSecurityPolicy(hosts, {"'sha256-abc='"}, "n0nce");
  // The script hashes and the nonce are appended to script-src. connect-src lists both hosts, and
  // img-src adds only the files host.
  EXPECT_EQ(p,
            "default-src 'self'; script-src 'self' 'sha256-abc=' 'nonce-n0nce'; "
            "connect-src 'self' https://api.tesela.mx https://archivos.tesela.mx; "
            "img-src 'self' data: blob: https://archivos.tesela.mx; style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; frame-ancestors 'none'; object-src 'none'; base-uri 'self'");
  // One host serving both appears once.
  app::PolicyHosts same{{"http://localhost:8787", "http://localhost:8787"}, {"http://localhost:8787"}};
  // With one host serving both roles, it appears in connect-src once.
  EXPECT_NE(app::contentSecurityPolicy(same, {}, "x").find("connect-src 'self' http://localhost:8787; img-src"),
            std::string::npos);
  EXPECT_NE(app::newNonce(), app::newNonce());
  // originOf keeps scheme, host and port, drops path and query, and yields an empty string for
  // text that does not parse as a URL.
  EXPECT_EQ(app::originOf("https://api.tesela.mx:8443/v1?x"), "https://api.tesela.mx:8443");
  EXPECT_EQ(app::originOf("not a url"), "");
}

TEST(Context, IdentityWindowAndPermissions) {
  auto c = app::buildContext(bundle::fixtureTable());
  EXPECT_EQ(c.identifier, "mx.tesela.app");
  EXPECT_EQ(c.productName, "Tesela");
  EXPECT_TRUE(updater::parseVersion(c.version));
  EXPECT_EQ(c.window.title, "Tesela");
  EXPECT_EQ(std::make_pair(c.window.width, c.window.height), std::make_pair(1280, 800));
  EXPECT_EQ(std::make_pair(c.window.minWidth, c.window.minHeight), std::make_pair(1024, 640));
  // The permission set is compared exactly, so adding or removing a command changes this test.
  EXPECT_EQ(c.permissions, (std::set<std::string>{"session_token_get", "session_token_set", "session_token_delete",
                                                  "update_check", "update_install", "shell_open", "file_save"}));
  EXPECT_TRUE(c.updater.endpoint.ends_with("/descargas/windows/latest.json"));
}

namespace {
// Records the bridge's reply. done shows whether a reply arrived at all, separately from its ok
// flag.
struct Call {
  bool done = false, ok = false;
  Json value;
};
}  // namespace

TEST(Bridge, PermissionListAndArgumentsAreCheckedByTheHost) {
  std::vector<std::function<void()>> posted;
  // The first list is the permitted commands. The callback receives functions to run on the
  // window's thread; here they are only collected.
  bridge::CommandBridge b({"echo", "session_token_set", "slow"}, [&](std::function<void()> f) { posted.push_back(f); });
  int ran = 0;
  b.add("echo", [&](const Json& a) -> Json { ++ran; return a; });
  b.add("hidden", [&](const Json&) -> Json { ++ran; return 1; });  // registered but not permitted
  b.add("session_token_set", [&](const Json&) -> Json { ++ran; return nullptr; }, bridge::Runs::OnMainThread,
        {"token"});
  b.add("failing", [](const Json&) -> Json { throw bridge::CommandError("x"); });
  // The returned Call is read immediately, so this helper is only meaningful for commands whose
  // reply arrives during b.call.
  auto call = [&](const std::string& name, Json args) {
    Call c;
    b.call(name, args, [&](bool ok, const Json& v) { c = {true, ok, v}; });
    return c;
  };
  auto echo = call("echo", {{"a", 1}});
  EXPECT_TRUE(echo.ok);
  EXPECT_EQ(echo.value, (Json{{"a", 1}}));
  // All three names are missing from the permission list, so each gets the same refusal text
  // whether it is registered, unknown or would throw.
  for (const char* name : {"hidden", "unknown", "failing"}) {
    auto c = call(name, Json::object());
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.value, bridge::refusalText(name));
  }
  // A missing token, a number and null are each rejected as argument errors before the handler
  // runs.
  for (Json args : {Json::object(), Json{{"token", 5}}, Json{{"token", nullptr}}}) {
    auto c = call("session_token_set", args);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.value, bridge::argumentErrorText("session_token_set", "token")) << args;
  }
  // Refusals and argument errors never reach a handler, so only the echo call counted.
  EXPECT_EQ(ran, 1);  // only echo reached a handler
  EXPECT_TRUE(call("session_token_set", {{"token", "abc"}}).ok);

  std::string raw;
  // callMessage takes the raw JSON text and answers with a JSON envelope: ok plus value on
  // success, ok false plus an error string on failure, including input that is not JSON.
  b.callMessage(R"({"command":"echo","args":{"x":"ñ"}})", [&](std::string r) { raw = r; });
  EXPECT_EQ(Json::parse(raw), (Json{{"ok", true}, {"value", {{"x", "ñ"}}}}));
  b.callMessage("no es json", [&](std::string r) { raw = r; });
  EXPECT_FALSE(Json::parse(raw)["ok"].get<bool>());
  EXPECT_TRUE(Json::parse(raw)["error"].is_string());
}

TEST(Bridge, SlowCommandsRunOffTheWindowThread) {
  std::mutex m;
  std::vector<std::function<void()>> posted;
  // The poster is called from the worker thread, so the queue is guarded by the mutex.
  bridge::CommandBridge b({"slow"}, [&](std::function<void()> f) {
    std::lock_guard l(m);
    posted.push_back(std::move(f));
  });
  const auto mainThread = std::this_thread::get_id();
  std::thread::id ranOn;
  b.add("slow", [&](const Json&) -> Json { ranOn = std::this_thread::get_id(); throw bridge::CommandError("sin red"); },
        bridge::Runs::OffMainThread);
  Call c;
  b.call("slow", Json::object(), [&](bool ok, const Json& v) { c = {true, ok, v}; });
  // Waits at most 500 × 10 ms = 5 s for the worker to post its reply.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard l(m);
      if (!posted.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The handler has already thrown, but the reply is delivered only when the posted function runs.
  EXPECT_FALSE(c.done);  // the answer waits for the window's thread
  std::lock_guard l(m);
  ASSERT_EQ(posted.size(), 1u);
  posted[0]();
  EXPECT_TRUE(c.done);
  EXPECT_FALSE(c.ok);
  // The CommandError message becomes the reply value.
  EXPECT_EQ(c.value, "sin red");
  EXPECT_TRUE(ranOn != mainThread);
}

TEST(ShellOpen, OnlyBrowserMailAndPhoneAddresses) {
  // http, https, mailto and tel are accepted, with the scheme matched regardless of case.
  for (const char* ok : {"https://tesela.mx/a", "http://example.com", "mailto:ana@tesela.mx", "tel:+525512345678",
                         "HTTPS://EXAMPLE.COM"}) {
    EXPECT_TRUE(app::externallyOpenable(ok)) << ok;
  }
  // Other schemes are refused, as are schemes with nothing after them, relative paths and the
  // empty string.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "blob:tesela://app/1", "tesela://app/",
                          "smb://server/share", "https:", "mailto:", "/relative", ""}) {
    EXPECT_FALSE(app::externallyOpenable(bad)) << bad;
  }
}

TEST(VaultEncoding, Utf16LittleEndianWithLimit) {
  auto s = vault::encodeSecret("añ😀");
  // 'a' → 61 00, 'ñ' (U+00F1) → F1 00, and U+1F600 → the pair D83D DE00, written as 3D D8 00 DE.
  const unsigned char want[] = {'a', 0, 0xF1, 0, 0x3D, 0xD8, 0x00, 0xDE};
  ASSERT_EQ(s.size(), sizeof want);
  EXPECT_EQ(0, std::memcmp(s.data(), want, sizeof want));
  EXPECT_EQ(vault::decodeSecret(s.data(), s.size()), "añ😀");

  // 1280 ASCII characters are exactly 2560 bytes, the limit, so they pass. One more character
  // exceeds it.
  EXPECT_EQ(vault::encodeSecret(std::string(1280, 'x')).size(), 2560u);
  EXPECT_THROW(vault::encodeSecret(std::string(1281, 'x')), vault::VaultError);
  // 639 ASCII + one surrogate pair = 641 units: still allowed; 1279 + pair = 1281 units: refused.
  EXPECT_NO_THROW(vault::encodeSecret(std::string(639, 'x') + "😀"));
  EXPECT_THROW(vault::encodeSecret(std::string(1279, 'x') + "😀"), vault::VaultError);
  // 0xFF cannot start any UTF-8 sequence.
  EXPECT_THROW(vault::encodeSecret("\xff"), vault::VaultError);
  EXPECT_THROW(vault::encodeSecret("\xed\xa0\x80"), vault::VaultError);  // encoded surrogate

  // A high surrogate (D800) followed by 'a' instead of a low surrogate.
  const unsigned char lone[] = {0x00, 0xD8, 'a', 0};
  EXPECT_THROW(vault::decodeSecret(lone, sizeof lone), vault::VaultError);
  const unsigned char odd[] = {'a', 0, 'b'};
  EXPECT_THROW(vault::decodeSecret(odd, sizeof odd), vault::VaultError);
  // Empty input decodes to an empty string even with null data.
  EXPECT_EQ(vault::decodeSecret(nullptr, 0), "");
}

TEST(Semver, StrictParsingAndOrdering) {
  // Rejected forms: a missing or extra part, a prefix, leading zeros, an empty or zero-led numeric
  // pre-release, an empty build, surrounding space, non-digits and an overflowing number.
  for (const char* bad : {"1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", " 1.0.0", "1.a.0",
                          "99999999999999999999.0.0"}) {
    EXPECT_FALSE(updater::parseVersion(bad)) << bad;
  }
  // Each version is lower than the next.
  const char* order[] = {"0.9.9", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.4", "1.0.10", "1.2.0", "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    auto a = *updater::parseVersion(order[i]), b = *updater::parseVersion(order[i + 1]);
    EXPECT_LT(updater::compareVersions(a, b), 0) << order[i] << " < " << order[i + 1];
    EXPECT_GT(updater::compareVersions(b, a), 0);
  }
  // Build metadata after '+' does not affect ordering.
  EXPECT_EQ(updater::compareVersions(*updater::parseVersion("1.0.4+build.7"), *updater::parseVersion("1.0.4")), 0);
}
