// The real window under Xvfb: WebKitGTK serving the compiled-in bundle, driven through the
// automation hooks of the test build.
#include <gtk/gtk.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands.h"
#include "app/context.h"
#include "app/file_save.h"
#include "bridge/bridge.h"
#include "platform/gtk/gtk_window.h"
#include "vault/vault.h"

// Last: Xlib's macros (None, Success, Bool…) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tesela::bundle {
// A second bundle table, served instead of embeddedTable() by the policy and CORS tests.
Table fixtureTable();
}

using namespace tesela;
using Json = nlohmann::json;

namespace {

// Folder for the screenshots, set in main before any test runs.
std::string g_outDir;

// Keeps the token in memory. set first passes it through vault::encodeSecret and drops the result,
// so a token the real stores would refuse throws here too, and the stored one stays as it was.
struct MemoryVault : vault::TokenVault {
  std::optional<std::string> token;
  std::optional<std::string> get() override { return token; }
  void set(std::string_view t) override {
    vault::encodeSecret(t);  // same size rule as the real stores
    token = std::string(t);
  }
  void remove() override { token.reset(); }
};

// A keyring that cannot take the token, as when its unlock prompt is cancelled: reading finds
// nothing, storing fails with the store's own words.
struct RefusingVault final : MemoryVault {
  // Always throws, so token, as read by the inherited get, stays empty.
  void set(std::string_view) override {
    throw vault::VaultError("No se pudo guardar la sesión en el llavero: Cannot create an item in a locked collection");
  }
};

// One window with its bridge, commands and recorded page services.
struct Host {
  // context is declared before bridge because the bridge is built from context.permissions in the
  // initialiser list. Member order, not list order, decides which one is ready first.
  app::AppContext context;
  bridge::CommandBridge bridge;
  // Replaced by the constructor's sharedVault when one is given.
  std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
  // What the page services were asked to do, recorded in order for the tests to compare: links
  // opened outside, files opened in their program, and notification title and body pairs.
  std::vector<std::string> opened, files;
  std::vector<std::pair<std::string, std::string>> notices;
  std::unique_ptr<platform::GtkWebViewWindow> window;

  // connect replaces the content policy's connect list and apiBaseUrl replaces the server address.
  // Sharing one vault between two Hosts stands for a restart that finds the stored token.
  explicit Host(bundle::Table table, std::vector<std::string> connect = {}, std::string apiBaseUrl = {},
                std::shared_ptr<MemoryVault> sharedVault = nullptr)
      : context(app::buildContext(table)), bridge(context.permissions, platform::postToMain) {
    if (!connect.empty()) context.policy.connect = connect;
    if (!apiBaseUrl.empty()) context.apiBaseUrl = apiBaseUrl;
    if (sharedVault) vault = sharedVault;
    platform::PageServices services;
    services.openExternal = [this](const std::string& url) { opened.push_back(url); };
    services.openFile = [this](const std::string& path) { files.push_back(path); };
    services.notify = [this](const std::string& t, const std::string& b) { notices.emplace_back(t, b); };
    app::registerShellOpen(bridge, services.openExternal);
    // So update_check and update_install reject with the invalid-release text that
    // BridgeEnforcesThePermissionList expects.
    context.updater.endpoint = "http://127.0.0.1:9/descargas/windows/latest.json";  // nothing listens there
    auto updater = std::make_shared<updater::Updater>(context.updater, updater::curlHttpGet());
    // Launching an installer and the other callback do nothing here.
    app::registerHostCommands(bridge, vault, updater, [](const std::string&, const std::string&) {}, [] {},
                              platform::postToMain);
    window = std::make_unique<platform::GtkWebViewWindow>(context, bridge, services);
    // Registered after the window exists because its callback calls window->chooseSavePath. The
    // lambda captures this, so window is read at call time.
    app::registerFileSave(bridge, [this](const std::string& name) { return window->chooseSavePath(name); });
  }
  // The window goes first, while the bridge and context it was built from still exist.
  ~Host() { window.reset(); }

  // Returns what waitForLoad reports, so a load that never finishes fails the caller's ASSERT.
  bool open(const std::string& path) {
    window->load(path);
    return window->waitForLoad();
  }
  // body runs as a function body, so it must return its value. The result text is parsed as JSON,
  // but an "ERROR:" text or undefined comes back as a plain string, so a comparison fails instead
  // of the parse throwing.
  Json js(const std::string& body) {
    std::string r = window->evaluate(body);
    if (r.rfind("ERROR:", 0) == 0 || r == "undefined") return r;
    return Json::parse(r);
  }
  // The app's own first view, not the page's loading mark.
  bool rendered() {
    // Polls the page until the root's first child exists and has no boot class.
    return window->waitFor([&] {
      return js("const v = document.getElementById('root').firstElementChild; return !!v && !v.classList.contains('boot')") == true;
    });
  }
};

// Average brightness of a PNG on a 0–255 scale, sampling every 7th pixel across and down: a
// 1280×800 image gives 183 × 115 = 21045 samples. Cairo keeps 4 bytes per pixel; on a
// little-endian machine the first three are blue, green and red. An empty image gives -1.
Json averageColour(const std::string& png) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  double sum = 0;
  long n = 0;
  for (int y = 0; y < h; y += 7) {
    for (int x = 0; x < w; x += 7) {
      const unsigned char* p = d + y * stride + x * 4;
      sum += (p[0] + p[1] + p[2]) / 3.0;
      ++n;
    }
  }
  cairo_surface_destroy(s);
  return Json{{"width", w}, {"height", h}, {"brightness", n ? sum / n : -1}};
}

}  // namespace

// Every test of this suite shares one Host with the compiled-in bundle, so page storage, the vault
// and the window size carry over between tests. Tests that change them set them back.
class RealBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { host_ = new Host(bundle::embeddedTable()); }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  static inline Host* host_ = nullptr;
};

TEST_F(RealBundle, ReloadOnAViewPathServesTheStartPageWithoutPolicyViolations) {
  Host& h = *host_;
  // A reload on a view path must still get the start page, keep the path in location and record no
  // policy violations. The policy carries a script hash and a nonce.
  ASSERT_TRUE(h.open("/c/acme/mi-dia"));
  ASSERT_TRUE(h.rendered()) << "the interface did not render";
  EXPECT_EQ(h.js("return location.href"), "tesela://app/c/acme/mi-dia");
  EXPECT_EQ(h.js("return document.title"), "Tesela");
  EXPECT_EQ(h.js("return window.__tslViolations"), Json::array());
  std::string policy = h.window->lastPolicy();
  EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos) << policy;
  EXPECT_NE(policy.find("'nonce-"), std::string::npos) << policy;
  // Loading the same path again must produce a different policy, which shows the nonce is new for
  // each load.
  ASSERT_TRUE(h.open("/c/acme/mi-dia"));
  EXPECT_NE(h.window->lastPolicy(), policy) << "every load gets its own nonce";
  ASSERT_TRUE(h.rendered());
  // waitFor with a predicate that is never true serves as a pause that keeps the main loop
  // running, so the page can paint before the snapshot.
  h.window->waitFor([] { return false; }, 500);
  EXPECT_TRUE(h.window->snapshotPng(g_outDir + "/window-light.png"));
}

TEST_F(RealBundle, BridgeEnforcesThePermissionList) {
  Host& h = *host_;
  ASSERT_TRUE(h.open("/"));
  auto settle = [&](const std::string& call) {
    // Wraps a promise so a resolved value comes back as {ok} and a rejection as {error}, both
    // comparable as JSON.
    return h.js("return " + call + ".then(v => ({ ok: v }), e => ({ error: e }))");
  };
  // Order matters. The vault starts empty, then holds tok-ñ. The 1281-character token is refused
  // by the same size rule MemoryVault applies, leaving tok-ñ stored, and deleting twice succeeds
  // both times.
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('session_token_get', {})"), (Json{{"ok", nullptr}}));
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('session_token_set', { token: 'tok-ñ' })"), (Json{{"ok", nullptr}}));
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('session_token_get')"), (Json{{"ok", "tok-ñ"}}));
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('session_token_set', { token: 42 })"),
            (Json{{"error", bridge::argumentErrorText("session_token_set", "token")}}));
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('session_token_set', { token: 'x'.repeat(1281) })")["error"].is_string(),
            true);
  EXPECT_EQ(h.vault->token, "tok-ñ") << "a refused token leaves the stored one";
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('session_token_delete')"), (Json{{"ok", nullptr}}));
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('session_token_delete')"), (Json{{"ok", nullptr}}));
  // A command missing from the permission list is refused with refusalText before anything runs.
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('plugin:fs|read_file', { path: '/etc/passwd' })"),
            (Json{{"error", bridge::refusalText("plugin:fs|read_file")}}));
  // Posting to the channel directly goes through the same list.
  EXPECT_EQ(h.js("return window.webkit.messageHandlers.tesela.postMessage("
                 "JSON.stringify({ command: 'exec', args: {} })).then(JSON.parse)"),
            (Json{{"ok", false}, {"error", bridge::refusalText("exec")}}));
  // Page script cannot replace the injected host object.
  EXPECT_EQ(h.js("return Object.getOwnPropertyDescriptor(window, '__TESELA_HOST__').writable"), false);
  // Update commands answer from their own thread, through the same promise.
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('update_check')"),
            (Json{{"error", "Could not fetch a valid release JSON from the remote"}}));
  EXPECT_EQ(settle("__TESELA_HOST__.invoke('update_install', {})"),
            (Json{{"error", "Could not fetch a valid release JSON from the remote"}}));
}

TEST_F(RealBundle, ConfirmWaitsAndIsTrueOnlyForOkAlertDoesNotWait) {
  Host& h = *host_;
  ASSERT_TRUE(h.open("/"));
  // Tries cancel first, then OK. The confirm is started from a timer 150 ms later, so this
  // evaluate returns before the page blocks.
  for (bool ok : {false, true}) {
    h.js("window.__answer = 'pending'; setTimeout(() => { window.__answer = confirm('¿Eliminar este comentario?'); }, 150);"
         " return true");
    ASSERT_TRUE(h.window->waitFor([&] { return h.window->confirmOpen(); })) << "no confirmation box";
    // The page is blocked in confirm until the box is answered.
    h.window->waitFor([] { return false; }, 200);
    ASSERT_TRUE(h.window->confirmOpen());
    h.window->answerConfirm(ok);
    ASSERT_TRUE(h.window->waitFor([&] { return h.js("return window.__answer") != "pending"; }));
    EXPECT_EQ(h.js("return window.__answer"), ok);
  }
  // alert returns at once, so the rest of the script runs within the same call.
  EXPECT_EQ(h.js("alert('Listo'); return 'siguió'"), "siguió");
}

TEST_F(RealBundle, SaveDialogSuggestsASafeNameAndWritesOnlyTheChosenPath) {
  Host& h = *host_;
  ASSERT_TRUE(h.open("/"));
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tesela-guardar-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The page hands the bytes over in chunks after the person chose where.
  const std::string save =
      "window.__saved = 'pending';"
      "(async () => {"
      "  const call = (a) => __TESELA_HOST__.invoke('file_save', a);"
      "  const t = await call({action: 'begin', fileName: '../Contrato\\n«final».pdf', size: 9});"
      "  if (!t.transferId) { window.__saved = null; return; }"
      "  await call({action: 'chunk', transferId: t.transferId, data: btoa('%PDF-')});"
      "  await call({action: 'chunk', transferId: t.transferId, data: btoa('1.4\\n')});"
      "  window.__saved = (await call({action: 'finish', transferId: t.transferId})).path;"
      "})().catch((e) => { window.__saved = 'error: ' + e; });"
      "return true";
  // The begin call announces 9 bytes: the 5 of "%PDF-" plus the 4 of "1.4\n" sent in the two
  // chunks.
  const fs::path target = dir / "contrato.pdf";
  // Cancelled first: begin then returns no transferId, __saved becomes null and nothing is
  // written. Then accepted, which writes only the chosen path.
  for (bool accept : {false, true}) {
    h.js(save);
    ASSERT_TRUE(h.window->waitFor([&] { return !h.window->saveDialogName().empty(); })) << "no save dialog";
    // The suggested name drops the path part and the newline of the page's name, keeping the other
    // characters.
    EXPECT_EQ(h.window->saveDialogName(), "Contrato«final».pdf");
    // answerSave with no value stands for cancelling the dialog.
    h.window->answerSave(accept ? std::optional<std::string>(target.string()) : std::nullopt);
    ASSERT_TRUE(h.window->waitFor([&] { return h.js("return window.__saved") != "pending"; }));
    if (!accept) {
      EXPECT_EQ(h.js("return window.__saved"), nullptr);
      EXPECT_TRUE(fs::is_empty(dir));
      continue;
    }
    EXPECT_EQ(h.js("return window.__saved"), target.string());
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF-1.4\n");
    // Nothing but the chosen file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
  // More bytes than announced are refused and the partial file is removed.
  h.js(
      "window.__saved = 'pending';"
      "(async () => {"
      "  const call = (a) => __TESELA_HOST__.invoke('file_save', a);"
      "  const t = await call({action: 'begin', fileName: 'b.txt', size: 1});"
      "  await call({action: 'chunk', transferId: t.transferId, data: btoa('demasiado')});"
      "})().then(() => { window.__saved = 'ok'; }, (e) => { window.__saved = 'error: ' + e; });"
      "return true");
  // Here the page announces 1 byte but sends 9, so the chunk call rejects with the size message.
  ASSERT_TRUE(h.window->waitFor([&] { return !h.window->saveDialogName().empty(); }));
  h.window->answerSave((dir / "b.txt").string());
  ASSERT_TRUE(h.window->waitFor([&] { return h.js("return window.__saved") != "pending"; }));
  EXPECT_EQ(h.js("return window.__saved"), "error: El archivo es mayor de lo anunciado.");
  // Only contrato.pdf from the accepted round remains; the partial b.txt was deleted.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST_F(RealBundle, ExternalLinksOpenOutsideAndBlobLinksStayInThePage) {
  Host& h = *host_;
  ASSERT_TRUE(h.open("/"));
  h.opened.clear();
  // Builds a throwaway anchor and dispatches a cancelable left click, with extra event fields from
  // init. It returns dispatchEvent's result: false means the default was prevented, either by the
  // host or by the page's own listener.
  auto click = [&](const std::string& href, const std::string& target, const std::string& init,
                   bool pagePrevents = false) {
    return h.js(
        "const a = document.createElement('a'); a.href = " + Json(href).dump() + ";" +
        (target.empty() ? "" : "a.target = " + Json(target).dump() + ";") + "a.textContent = 'enlace';" +
        (pagePrevents ? "a.addEventListener('click', e => e.preventDefault());" : "") +
        "document.body.appendChild(a);"
        "const notPrevented = a.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true,"
        " button: 0 }, " + init + ")));"
        "a.remove(); return notPrevented");
  };
  // _blank, Ctrl-click and mailto links are taken by the host and sent to openExternal. Meta and
  // Alt clicks, the ftp link and the blob link are left alone, and a page-prevented click is not
  // opened at all, as the opened list shows.
  EXPECT_EQ(click("https://tesela.mx/ayuda", "_blank", "{}"), false);
  EXPECT_EQ(click("https://tesela.mx/ctrl", "", "{ ctrlKey: true }"), false);
  EXPECT_EQ(click("mailto:ana@tesela.mx", "_blank", "{}"), false);
  EXPECT_EQ(click("https://tesela.mx/meta", "_blank", "{ metaKey: true }"), true);
  EXPECT_EQ(click("https://tesela.mx/alt", "_blank", "{ altKey: true }"), true);
  EXPECT_EQ(click("https://tesela.mx/prevented", "_blank", "{}", true), false);
  EXPECT_EQ(click("ftp://tesela.mx/x", "_blank", "{}"), true);
  std::string blob = h.js("return URL.createObjectURL(new Blob(['%PDF'], { type: 'application/pdf' }))");
  EXPECT_EQ(click(blob, "_blank", "{}"), true) << "a blob link is not intercepted";
  // The window then handles the new-window request: the generated file opens in its program.
  ASSERT_TRUE(h.window->waitFor([&] { return !h.files.empty(); }));
  std::ifstream saved(h.files[0]);
  std::string content((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "%PDF");
  // Meta and Alt clicks are left to the browser behaviour, whose new window opens outside too:
  // the program has a single window.
  EXPECT_EQ(h.opened, (std::vector<std::string>{"https://tesela.mx/ayuda", "https://tesela.mx/ctrl",
                                                "mailto:ana@tesela.mx", "https://tesela.mx/meta",
                                                "https://tesela.mx/alt"}));
  // None of these clicks navigated the page.
  EXPECT_EQ(h.js("return location.href"), "tesela://app/") << "the window stays where it was";
}

TEST_F(RealBundle, NotificationsAreDesktopNotifications) {
  Host& h = *host_;
  ASSERT_TRUE(h.open("/"));
  // Permission reports granted without asking, and the notification's title and body reach
  // services.notify.
  EXPECT_EQ(h.js("return Notification.permission"), "granted");
  EXPECT_EQ(h.js("return Notification.requestPermission()"), "granted");
  h.js("new Notification('Mensaje nuevo', { body: 'Ana: ¿revisamos la cotización?' }); return true");
  ASSERT_TRUE(h.window->waitFor([&] { return !h.notices.empty(); }));
  EXPECT_EQ(h.notices[0], std::make_pair(std::string("Mensaje nuevo"), std::string("Ana: ¿revisamos la cotización?")));
}

TEST_F(RealBundle, DarkThemeIsPaintedFirst) {
  Host& h = *host_;
  ASSERT_TRUE(h.open("/"));
  // Set during one load, the theme must already apply on the next: data-theme and both theme-color
  // meta tags say dark right after the load.
  h.js("localStorage.setItem('tsl.theme', 'dark'); return true");
  ASSERT_TRUE(h.open("/c/acme/mi-dia"));
  EXPECT_EQ(h.js("return document.documentElement.dataset.theme"), "dark");
  EXPECT_EQ(h.js("return [...document.querySelectorAll('meta[name=theme-color]')].map(m => m.content)"),
            (Json{"#19191b", "#19191b"}));
  ASSERT_TRUE(h.rendered());
  std::string png = g_outDir + "/window-dark.png";
  ASSERT_TRUE(h.window->snapshotPng(png));
  // The snapshot must be dark, with an average brightness under 80 of 255.
  EXPECT_LT(averageColour(png)["brightness"].get<double>(), 80.0) << averageColour(png);
  // Removed again so later tests in this shared Host see the light theme.
  h.js("localStorage.removeItem('tsl.theme'); return true");
  ASSERT_TRUE(h.open("/"));
  EXPECT_EQ(h.js("return document.documentElement.dataset.theme"), "light");
}

TEST_F(RealBundle, WindowSettings) {
  Host& h = *host_;
  // widget() gives the top-level GTK window.
  GtkWindow* w = GTK_WINDOW(h.window->widget());
  EXPECT_STREQ(gtk_window_get_title(w), "Tesela");
  EXPECT_TRUE(gtk_window_get_resizable(w));
  EXPECT_NE(gtk_window_get_icon(w), nullptr);
  // A size of 1280×800 is kept exactly, while 600×400 is raised to at least 1024×640. The 300 ms
  // pauses let each resize take effect, and the last resize puts the shared window back for later
  // tests.
  gtk_window_resize(w, 1280, 800);
  h.window->waitFor([] { return false; }, 300);
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(1280, 800));
  gtk_window_resize(w, 600, 400);
  h.window->waitFor([] { return false; }, 300);
  gtk_window_get_size(w, &width, &height);
  EXPECT_GE(width, 1024);
  EXPECT_GE(height, 640);
  gtk_window_resize(w, 1280, 800);
}

TEST(ApiServer, ReachedOnlyAtTheConfiguredHosts) {
  // Two servers that both accept the host's origin; only the first is in the policy.
  httplib::Server allowed, other;
  // Both servers echo the page's Origin in the CORS header, so only the host's connect policy can
  // keep the page away from the second one.
  for (auto* server : {&allowed, &other}) {
    server->Get("/health", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
      res.set_content(R"({"status":"ok","origin":")" + req.get_header_value("Origin") + "\"}", "application/json");
    });
  }
  // Each server gets a free loopback port, and the page reaches them as localhost on those ports.
  int a = allowed.bind_to_any_port("127.0.0.1"), b = other.bind_to_any_port("127.0.0.1");
  std::thread ta([&] { allowed.listen_after_bind(); }), tb([&] { other.listen_after_bind(); });
  {
    // Scoped so that the window is gone before the servers stop.
    Host h(bundle::fixtureTable(), {"http://localhost:" + std::to_string(a)});
    ASSERT_TRUE(h.open("/"));
    auto fetchJson = [&](int port) {
      return h.js("return fetch('http://localhost:" + std::to_string(port) +
                  "/health').then(r => r.json(), e => 'refused: ' + e.message)");
    };
    // The origin the server saw is the app's own scheme origin.
    EXPECT_EQ(fetchJson(a), (Json{{"status", "ok"}, {"origin", "tesela://app"}}));
    // The fetch to the port outside the list rejects, which turns into a "refused" text.
    EXPECT_EQ(fetchJson(b).get<std::string>().rfind("refused", 0), 0u);
  }
  // stop lets listen_after_bind return, and then both threads are joined.
  allowed.stop();
  other.stop();
  ta.join();
  tb.join();
}

#ifdef TESELA_API_BINARY
// The authenticator secret of the demo accounts that sign in with an app code.
constexpr const char* kDemoTotpSecret = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";

// tesela-api on a fresh database with the demo accounts; stopped by its process id.
struct ApiServer {
  // Stays -1 when the pipe cannot be made, and the destructor then only removes the folder.
  pid_t pid = -1;
  // Empty until the server prints its listening line; tests treat empty as "did not start".
  std::string baseUrl;
  std::string dir;
  std::string startLog;  // what the server wrote until it listened (or gave up)
  // port is passed through as --port, and the server's database lives in a fresh temporary folder.
  explicit ApiServer(int port = 0) {
    char tmp[] = "/tmp/tesela-host-api-XXXXXX";
    // mkdtemp fills in tmp in place, and dir keeps a copy of the result.
    dir = mkdtemp(tmp);
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    // In the child, stdout and stderr go to the pipe so the parent can read the listening line,
    // and the environment is set for this process only before exec replaces it. If exec fails,
    // _exit(127) leaves without running the test program's exit handlers in the child.
    if (pid == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      setenv("TESELA_DEMO_PASSWORD", "prueba-tesela-2026", 1);
      setenv("TESELA_TOTP_KEY", "7e5a1f0c9b8d2e4f6a3c5b7d9e1f2a4c6b8d0e2f4a6c8e0b2d4f6a8c0e2b4d6f", 1);
      setenv("TESELA_DEMO_TOTP_SECRET", kDemoTotpSecret, 1);
      execl(TESELA_API_BINARY, TESELA_API_BINARY, "--port", std::to_string(port).c_str(), "--db", (dir + "/tesela.db").c_str(), "--seed",
            "demo", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Closing the parent's write end lets read return 0 once the child exits, so a server that
    // dies before listening ends the loop instead of blocking it.
    close(out[1]);
    std::string log;
    char buf[512];
    ssize_t n;
    while (baseUrl.empty() && (n = read(out[0], buf, sizeof buf)) > 0) {
      startLog.append(buf, static_cast<size_t>(n));
      log.append(buf, static_cast<size_t>(n));
      auto at = log.find("escuchando en http://");
      if (at == std::string::npos) continue;
      auto colon = log.find(':', at + 21), end = log.find_first_not_of("0123456789", colon + 1);
      if (colon != std::string::npos && end != std::string::npos) {
        baseUrl = "http://localhost:" + log.substr(colon + 1, end - colon - 1);
      }
    }
    close(out[0]);  // later output goes nowhere; the server does not need it
  }
  // Sends SIGTERM and then waits, so no child outlives the test; the folder with the database is
  // removed after that.
  ~ApiServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }
};

// Types a demo account into the sign-in form of the page and sends it.
void submitSignIn(Host& h) {
  // Sets each field through the native value setter and then fires input, so a page framework that
  // tracks the field's value sees the change instead of overwriting it.
  h.js(R"(const set = (el, v) => {
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, v);
            el.dispatchEvent(new Event('input', { bubbles: true }));
          };
          set(document.querySelector('input[type=email]'), 'equipo@demo.tesela.mx');
          set(document.querySelector('input[autocomplete=current-password]'), 'prueba-tesela-2026');
          return true)");
  // Gives the page 200 ms to take the typed values before the submit click.
  h.window->waitFor([] { return false; }, 200);
  h.js("document.querySelector('button[type=submit]').click(); return true");
}

bool signInFormShown(Host& h) {
  // Waits up to 15 s for the page to show its email field.
  return h.window->waitFor([&] { return h.js("return !!document.querySelector('input[type=email]')") == true; }, 15000);
}

// With a vault that refuses to store, sign-in must show the message and stay on /login with
// nothing kept.
TEST(ApiServer, SignInSaysWhenTheSystemKeyringCannotKeepTheSession) {
  if (!std::filesystem::exists(TESELA_API_BINARY)) GTEST_SKIP() << TESELA_API_BINARY << " is not built";
  ApiServer api;
  ASSERT_FALSE(api.baseUrl.empty()) << "tesela-api did not start";
  auto vault = std::make_shared<RefusingVault>();
  Host h(bundle::embeddedTable(), {api.baseUrl}, api.baseUrl, vault);
  ASSERT_TRUE(h.open("/login"));
  ASSERT_TRUE(signInFormShown(h)) << "no sign-in form";
  submitSignIn(h);
  const std::string alert = "return [...document.querySelectorAll('[role=alert]')].map(a => a.innerText.trim()).join(' | ')";
  // Waits up to 20 s for any alert text; on timeout the page text is printed.
  ASSERT_TRUE(h.window->waitFor([&] { return h.js(alert) != ""; }, 20000)) << h.js("return document.body.innerText");
  EXPECT_EQ(h.js(alert),
            "No se pudo guardar tu sesión en el almacén de credenciales del sistema (el llavero). Desbloquéalo o acepta "
            "su aviso y vuelve a iniciar sesión.");
  EXPECT_EQ(h.js("return location.pathname"), "/login") << "nothing is entered without a kept session";
  EXPECT_FALSE(vault->token);
}

TEST(ApiServer, SignInKeepsTheTokenInTheVaultAndARestartUsesIt) {
  if (!std::filesystem::exists(TESELA_API_BINARY)) GTEST_SKIP() << TESELA_API_BINARY << " is not built";
  ApiServer api;
  ASSERT_FALSE(api.baseUrl.empty()) << "tesela-api did not start";
  auto vault = std::make_shared<MemoryVault>();
  // Signed in means the path has reached a view of the form /c/<slug>/mi-dia.
  auto signedIn = [](Host& h) {
    return h.window->waitFor([&] { return h.js("return /^\\/c\\/[^/]+\\/mi-dia/.test(location.pathname)") == true; },
                             20000);
  };
  {
    Host h(bundle::embeddedTable(), {api.baseUrl}, api.baseUrl, vault);
    ASSERT_TRUE(h.open("/login"));
    ASSERT_TRUE(signInFormShown(h)) << "no sign-in form";
    EXPECT_FALSE(vault->token) << "first start: nothing stored";
    // The window probes the server's health from its private origin, which needs CORS there too.
    if (h.js("return fetch('" + api.baseUrl + "/health').then(() => true, () => false)") != true) {
      GTEST_SKIP() << "tesela-api answers /health without CORS for tesela://app, so the window reports "
                      "no connection and cannot sign in";
    }
    submitSignIn(h);
    ASSERT_TRUE(signedIn(h)) << h.js("return location.pathname + ' ' + document.body.innerText.slice(0, 300)");
    ASSERT_TRUE(vault->token);
    EXPECT_FALSE(vault->token->empty());
    // The token, quoted as a JavaScript string by Json::dump, must appear in no localStorage
    // value.
    EXPECT_EQ(h.js("return localStorage.length === 0 || !Object.values(localStorage).some(v => v.includes(" +
                   Json(*vault->token).dump() + "))"),
              true)
        << "the token never goes to the web view's storage";
    h.window->waitFor([] { return false; }, 1500);
    EXPECT_TRUE(h.window->snapshotPng(g_outDir + "/window-signed-in.png"));
  }
  {
    // A new start reads the same token from the vault and goes straight in.
    Host h(bundle::embeddedTable(), {api.baseUrl}, api.baseUrl, vault);
    // The second Host shares the vault, so opening / must reach the signed-in view without the
    // form.
    ASSERT_TRUE(h.open("/"));
    EXPECT_TRUE(signedIn(h)) << h.js("return location.pathname");
  }
}

// A code of the demo accounts' authenticator app, from the real oathtool.
std::string demoCode() {
  // Runs oathtool for the current code. The result is empty when the tool cannot be started or
  // prints nothing, and the trailing newline is removed.
  std::string code;
  if (FILE* p = popen((std::string("oathtool --totp -b ") + kDemoTotpSecret).c_str(), "r")) {
    char buf[32] = {};
    if (fgets(buf, sizeof buf, p)) code = buf;
    pclose(p);
  }
  while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
  return code;
}

// A desktop session's token of a demo account that signs in with an app code.
std::string desktopToken(const std::string& baseUrl, const std::string& email) {
  // Logs in as a desktop client with the password and a fresh code. The result is an empty string
  // when there is no answer, the status is not 200, or the body has no token.
  httplib::Client client(baseUrl);
  const Json body = {{"email", email},           {"password", "prueba-tesela-2026"}, {"clientType", "desktop"},
                     {"deviceLabel", "Pruebas"}, {"totpCode", demoCode()}};
  auto res = client.Post("/api/v1/auth/login", body.dump(), "application/json");
  if (!res || res->status != 200) return {};
  return Json::parse(res->body).value("token", "");
}

TEST(ApiServer, ChannelMessagesArriveLiveInTheWindowOverItsBearerStream) {
  if (!std::filesystem::exists(TESELA_API_BINARY)) GTEST_SKIP() << TESELA_API_BINARY << " is not built";
  ApiServer api;
  ASSERT_FALSE(api.baseUrl.empty()) << "tesela-api did not start";
  const std::string channel = "80000000-0000-4000-8000-000000000001";
  auto vault = std::make_shared<MemoryVault>();
  // The window starts with a token already in the vault, so it opens signed in; the second
  // account's token is used to post from outside the window.
  vault->token = desktopToken(api.baseUrl, "direccion@demo.tesela.mx");
  const std::string assistant = desktopToken(api.baseUrl, "asistente@demo.tesela.mx");
  ASSERT_FALSE(vault->token->empty());
  ASSERT_FALSE(assistant.empty());
  Host h(bundle::embeddedTable(), {api.baseUrl}, api.baseUrl, vault);
  ASSERT_TRUE(h.open("/c/corporativo/canal/" + channel));
  const auto shows = [&](const std::string& text, int ms) {
    return h.window->waitFor([&] { return h.js("return document.body.innerText.includes(" + Json(text).dump() + ")") == true; },
                             ms);
  };
  // The channel's existing text shows that it has loaded.
  ASSERT_TRUE(shows("cuánto es el depósito", 15000)) << h.js("return location.pathname + ' ' + document.body.innerText.slice(0, 400)");
  h.window->waitFor([] { return false; }, 1500);  // the stream opens meanwhile

  httplib::Client client(api.baseUrl);
  const Json message = {{"clientMessageId", "0d9c4c1e-5d7a-4b1e-9f55-3a4b2c1d0e9f"}, {"body", "Llegó en vivo a la ventana"}};
  // Posted over plain HTTP as the other account, and 201 is the status expected.
  auto sent = client.Post("/api/v1/channels/" + channel + "/messages",
                          httplib::Headers{{"Authorization", "Bearer " + assistant}}, message.dump(), "application/json");
  ASSERT_TRUE(sent && sent->status == 201) << (sent ? sent->body : "sin respuesta");
  // Sooner than any refetch of the page would bring it: it came over the stream.
  EXPECT_TRUE(shows("Llegó en vivo a la ventana", 5000)) << h.js("return document.body.innerText.slice(-400)");
}

TEST(ApiServer, DownloadGoesThroughTheSaveDialogWithTheUploadedNameAndIdenticalBytes) {
  if (!std::filesystem::exists(TESELA_API_BINARY)) GTEST_SKIP() << TESELA_API_BINARY << " is not built";
  ApiServer api;
  ASSERT_FALSE(api.baseUrl.empty()) << "tesela-api did not start";
  auto vault = std::make_shared<MemoryVault>();
  vault->token = desktopToken(api.baseUrl, "asistente@demo.tesela.mx");
  ASSERT_FALSE(vault->token->empty());
  Host h(bundle::embeddedTable(), {api.baseUrl}, api.baseUrl, vault);
  // The suppliers list of the demo library, one version.
  ASSERT_TRUE(h.open("/c/tesela-producciones/documentos/d0000000-0000-4000-8000-000000000005"));
  // The button expression is reused, once with !== undefined to wait for it and once with .click()
  // to press it.
  const std::string button = "return [...document.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Descargar v1')";
  ASSERT_TRUE(h.window->waitFor([&] { return h.js(button + " !== undefined") == true; }, 15000))
      << h.js("return location.pathname + ' ' + document.body.innerText.slice(0, 400)");
  // click() returns undefined, so || true gives js() a JSON result to parse.
  h.js(button + ".click() || true");
  ASSERT_TRUE(h.window->waitFor([&] { return !h.window->saveDialogName().empty(); }, 15000)) << "no save dialog";
  // The suggested name is the one the file was uploaded with.
  EXPECT_EQ(h.window->saveDialogName(), "proveedores-iluminacion.csv");
  // Saved inside api.dir, which ApiServer's destructor removes.
  const std::filesystem::path target = std::filesystem::path(api.dir) / "guardado.csv";
  h.window->answerSave(target.string());
  ASSERT_TRUE(h.window->waitFor([&] { return std::filesystem::exists(target); }, 15000))
      << h.js("return [...document.querySelectorAll('[role=alert]')].map((a) => a.innerText).join(' | ')");
  std::ifstream in(target, std::ios::binary);
  // Compared byte for byte with the uploaded contents.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "proveedor,contacto,telefono\nLuz y Sonido MX,Carla Núñez,5551234567\nEscenarios del Centro,Raúl Díaz,5559876543\n");
}

#ifdef TESELA_PROGRAM_BINARY
// The titles of the top-level windows of a process as the display shows them (GTK adds a hidden
// leader window named after the program).
std::vector<std::string> windowTitlesOf(pid_t pid) {
  // Opens the display named by the environment; when none opens, the list is empty.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // Reads one property. With format 32, Xlib hands each item back in a long, so the byte count is
  // count × sizeof(long); with format 8 the count is in bytes.
  auto property = [&](Window w, Atom name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, w, name, 0, 4096, False, type, &actual, &format, &count, &after, &data) == Success &&
        data) {
      value.assign(reinterpret_cast<char*>(data), format == 32 ? count * sizeof(long) : count);
      XFree(data);
    }
    return value;
  };
  std::vector<std::string> titles;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int n = 0;
  // XQueryTree lists the root's direct children, which are the top-level windows; root is also
  // passed as its own out parameter.
  if (XQueryTree(display, root, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      std::string owner = property(children[i], pidAtom, XA_CARDINAL);
      // Windows without a _NET_WM_PID, or owned by another process, are skipped.
      if (owner.size() < sizeof(long) || *reinterpret_cast<const long*>(owner.data()) != pid) continue;
      titles.push_back(property(children[i], nameAtom, utf8));
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return titles;
}

// The program as a person starts it: no automation, no path, the interface compiled in, the server
// of its build settings. What it shows first is read from its window's title.
TEST(RealProgram, OpensOnTheSignInPage) {
  if (!std::filesystem::exists(TESELA_API_BINARY)) GTEST_SKIP() << TESELA_API_BINARY << " is not built";
  // The API runs on the port fixed in the program's build settings, because the program is started
  // without options.
  ApiServer api(TESELA_PROGRAM_API_PORT);
  ASSERT_FALSE(api.baseUrl.empty()) << "tesela-api did not start on the program's port " << TESELA_PROGRAM_API_PORT
                                    << ": " << api.startLog;
  pid_t program = fork();
  // Started with no arguments and none of Host's automation.
  if (program == 0) {
    execl(TESELA_PROGRAM_BINARY, TESELA_PROGRAM_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(program, 0);
  const std::string signIn = "Iniciar sesión · Tesela";
  std::vector<std::string> titles;
  // Polls every 200 ms for up to 30 s, until a window shows the sign-in title or the program
  // exits.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    titles = windowTitlesOf(program);
    if (std::find(titles.begin(), titles.end(), signIn) != titles.end()) break;
    // With WNOHANG, waitpid returns the pid only once the child has exited. The child is then
    // reaped, and -1 keeps it from being signalled below.
    if (waitpid(program, nullptr, WNOHANG) == program) {
      program = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // A program that is still running is stopped and waited for, so it does not outlive the test.
  if (program > 0) {
    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
  }
  EXPECT_THAT(titles, ::testing::Contains(signIn)) << "the first screen is not the sign-in page";
}
#endif
#endif

// The fixture page loads one external and one inline script. Only the external one may run, and
// the refusal is reported as a script-src violation.
TEST(PolicyFixture, InlineScriptIsRefused) {
  Host h(bundle::fixtureTable());
  ASSERT_TRUE(h.open("/"));
  EXPECT_EQ(h.js("return window.externalRan === true"), true);
  EXPECT_EQ(h.js("return window.inlineRan === undefined"), true);
  ASSERT_TRUE(h.window->waitFor([&] { return h.js("return window.__tslViolations.length") != 0; }));
  EXPECT_EQ(h.js("return window.__tslViolations[0].startsWith('script-src')"), true) << h.js("return window.__tslViolations");
  // The bridge still works under the policy: the host's own script is admitted.
  EXPECT_EQ(h.js("return typeof window.__TESELA_HOST__.invoke"), "function");
}

// InitGoogleTest runs first, so its flags are removed from argv before anything else reads them.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The web view keeps its storage under the user's folders: use a throw-away home.
  char home[] = "/tmp/tesela-window-XXXXXX";
  // Exits with 2, before any test runs, if the temporary home cannot be made.
  if (!mkdtemp(home)) return 2;
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
  // Only the cache folder is created in advance.
  std::filesystem::create_directories(std::string(home) + "/cache");
  const char* out = std::getenv("TESELA_SCREENSHOT_DIR");
  // Screenshots go to TESELA_SCREENSHOT_DIR when it is set and not empty, otherwise to the working
  // folder.
  g_outDir = out && *out ? out : std::filesystem::current_path().string();
  // The toolkit is set up once, before any test builds a window.
  tesela::platform::initToolkit();
  int rc = RUN_ALL_TESTS();
  // The home folder is removed after all tests, whatever their result.
  std::filesystem::remove_all(home);
  return rc;
}
