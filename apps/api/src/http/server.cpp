#include "http/server.h"

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <iostream>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "core/app.h"
#include "core/crypto.h"
#include "core/health.h"
#include "db/database.h"
#include "http/errors.h"
#include "http/hashing_file_body.h"
#include "http/message.h"
#include "http/pipeline.h"
#include "http/static_files.h"
#include "http/stream.h"
#include "http/test_operations.h"
#include "modules/admin/module.h"
#include "modules/attachments/module.h"
#include "modules/auth/module.h"
#include "modules/comments/module.h"
#include "modules/agenda/module.h"
#include "modules/approvals/module.h"
#include "modules/notifications/module.h"
#include "modules/search/module.h"
#include "modules/catalog/module.h"
#include "modules/documents/module.h"
#include "modules/crm/module.h"
#include "modules/channel/module.h"
#include "modules/my-day/module.h"
#include "modules/quotes/module.h"
#include "modules/finance/module.h"
#include "modules/work/module.h"
#include "modules/work/projects.h"

namespace tesela::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
constexpr auto tuple = net::experimental::as_tuple(use_awaitable);

namespace {

constexpr size_t kHeadLimit = 16 * 1024;
// Bodies of requests that reach no operation (static files, unknown paths) are never used.
constexpr size_t kDefaultBodyLimit = 64 * 1024;

bool isApiPath(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

// One client connection. Its coroutine, its socket and these fields live on one strand.
struct Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  std::string address;
  bool busy = false;  // a request is being worked on; a stop lets it finish
  std::list<std::shared_ptr<Connection>>::iterator entry;  // in the server's list of open connections
};

}  // namespace

struct ApiServer::Impl {
  Settings settings;
  db::Database& db;
  std::unique_ptr<SystemClock> ownClock;
  App app;
  Pipeline pipeline;
  StaticFiles web;

  net::io_context ioc;
  tcp::acceptor acceptor;
  net::thread_pool workers;
  net::steady_timer stopDeadline;
  net::steady_timer reminders;  // the agenda's reminder pass, on the injectable clock
  net::steady_timer housekeepingTimer;
  std::atomic<int> queued{0};  // requests handed to the workers, waiting or running
  std::atomic<bool> stopping{false};
  std::filesystem::path uploadDir;

  std::mutex connectionsMutex;
  std::list<std::shared_ptr<Connection>> connections;
  std::unordered_map<std::string, int> perAddress;
  // Last, so that it is released first: sessions ended on other instances close streams here.
  std::shared_ptr<void> sessionEnds;

  Impl(const Settings& s, db::Database& d, Clock* clock)
      : settings(s),
        db(d),
        ownClock(clock ? nullptr : std::make_unique<SystemClock>(s.clockOffsetSeconds)),
        app(s, d, clock ? *clock : *ownClock),
        pipeline(app),
        web(s.webRoot),
        ioc(s.threads),
        acceptor(ioc),
        workers(static_cast<size_t>(s.concurrency)),
        stopDeadline(ioc),
        reminders(ioc),
        housekeepingTimer(net::make_strand(ioc)) {
    app.webOrigins = s.webOrigins;
    uploadDir = s.uploadDir.empty() ? std::filesystem::absolute(s.dbPath).parent_path() / "uploads"
                                    : std::filesystem::path(s.uploadDir);
  }

  awaitable<void> acceptLoop();
  void scheduleReminders();
  awaitable<void> serve(std::shared_ptr<Connection> c);
  awaitable<void> refuse(tcp::socket socket);
  awaitable<void> writeStream(Connection& c, const Response& res, unsigned version);
  awaitable<void> housekeeping();
  void purgeTrash();
  void handle(const Request& req, Response& res);
  void forget(const std::shared_ptr<Connection>& c);
};

namespace {

bhttp::response<bhttp::string_body> toWire(const Response& res, unsigned version, bool keepAlive, bool head) {
  bhttp::response<bhttp::string_body> out;
  out.version(version);
  out.result(static_cast<unsigned>(res.status));
  for (const auto& [name, value] : res.headers) out.insert(name, value);
  out.body() = res.body;
  out.keep_alive(keepAlive);
  out.prepare_payload();
  // A HEAD answer tells the length of the body it leaves out.
  if (head) out.body().clear();
  return out;
}

Response errorResponse(int status, const std::string& code, const std::string& message) {
  Response res;
  sendError(res, status, code, message);
  return res;
}

Response busyResponse() {
  Response res;
  sendApiError(res, busyError());
  return res;
}

Response refusalFor(const beast::error_code& ec) {
  if (ec == bhttp::error::body_limit) return errorResponse(413, "PAYLOAD_TOO_LARGE", "La solicitud es demasiado grande.");
  if (ec == bhttp::error::header_limit)
    return errorResponse(431, "HEADERS_TOO_LARGE", "Los encabezados de la solicitud son demasiado grandes.");
  return errorResponse(400, "BAD_REQUEST", "La solicitud no es válida.");
}

// Errors of a broken or silent connection, which end it without an answer.
bool connectionLost(const beast::error_code& ec) {
  return ec == beast::error::timeout || ec == bhttp::error::end_of_stream || ec == net::error::eof ||
         ec == net::error::operation_aborted || ec == net::error::connection_reset ||
         ec == bhttp::error::partial_message || ec == net::error::broken_pipe;
}

}  // namespace

// Closes after a refusal sent before the request was read. Closing with unread bytes would
// reset the connection and the client could lose the answer, so what still arrives for a short
// while is read into a small buffer and thrown away.
awaitable<void> lingeringClose(beast::tcp_stream& stream) {
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.expires_after(std::chrono::seconds(2));
  std::array<char, 16 * 1024> scratch;
  for (size_t total = 0; !ec && total < 64 * 1024 * 1024;) {
    size_t n = 0;
    std::tie(ec, n) = co_await stream.async_read_some(net::buffer(scratch), tuple);
    total += n;
  }
  stream.socket().close(ec);
}

awaitable<void> ApiServer::Impl::refuse(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  stream.expires_after(std::chrono::seconds(5));
  Response res;
  sendApiError(res, ApiError(503, "TOO_MANY_CONNECTIONS", "Hay demasiadas conexiones abiertas desde tu dirección.",
                             {{"retryAfterSeconds", 5}}));
  auto wire = toWire(res, 11, false, false);
  auto [ec, n] = co_await bhttp::async_write(stream, wire, tuple);
  if (!ec) co_await lingeringClose(stream);
}

awaitable<void> ApiServer::Impl::acceptLoop() {
  while (!stopping) {
    auto [ec, socket] = co_await acceptor.async_accept(net::make_strand(ioc), tuple);
    if (ec) {
      if (ec == net::error::operation_aborted || !acceptor.is_open()) co_return;
      // Out of descriptors or a reset: the server goes on, after a pause instead of a busy loop.
      net::steady_timer pause(ioc, std::chrono::milliseconds(50));
      co_await pause.async_wait(tuple);
      continue;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto remote = socket.remote_endpoint(ignored);
    const std::string address = ignored ? std::string() : remote.address().to_string();
    auto c = std::make_shared<Connection>(std::move(socket));
    c->address = address;
    bool admitted = false;
    {
      std::lock_guard lock(connectionsMutex);
      int& open = perAddress[address];
      if (open < settings.maxConnectionsPerAddress) {
        ++open;
        c->entry = connections.insert(connections.end(), c);
        admitted = true;
      }
    }
    const auto executor = c->stream.get_executor();
    if (admitted)
      net::co_spawn(executor, serve(c), net::detached);
    else
      net::co_spawn(executor, refuse(c->stream.release_socket()), net::detached);
  }
}

void ApiServer::Impl::forget(const std::shared_ptr<Connection>& c) {
  std::lock_guard lock(connectionsMutex);
  connections.erase(c->entry);
  if (auto it = perAddress.find(c->address); it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
  if (stopping && connections.empty()) net::post(ioc, [this] { stopDeadline.cancel(); });
}

awaitable<void> ApiServer::Impl::serve(std::shared_ptr<Connection> c) {
  auto& stream = c->stream;
  beast::flat_buffer buffer;
  const auto idle = std::chrono::seconds(settings.idleTimeoutSeconds);
  const auto headDeadline = std::chrono::seconds(settings.headTimeoutSeconds);
  const auto bodyPause = std::chrono::seconds(settings.bodyTimeoutSeconds);

  for (;;) {
    c->busy = false;
    if (stopping) break;
    // Waiting for the next request costs no thread, only this buffer and the socket.
    if (buffer.size() == 0) {
      stream.expires_after(idle);
      auto [ec, n] = co_await stream.async_read_some(buffer.prepare(4096), tuple);
      if (ec) break;
      buffer.commit(n);
    }
    // One deadline for the whole head, however slowly its bytes arrive.
    stream.expires_after(headDeadline);
    bhttp::request_parser<bhttp::empty_body> head;
    head.header_limit(kHeadLimit);
    head.body_limit(boost::none);  // the limit is the operation's, applied below
    auto [headError, headBytes] = co_await bhttp::async_read_header(stream, buffer, head, tuple);
    (void)headBytes;
    c->busy = true;
    if (headError) {
      if (connectionLost(headError)) break;
      auto wire = toWire(refusalFor(headError), 11, false, false);
      stream.expires_after(bodyPause);
      co_await bhttp::async_write(stream, wire, tuple);
      break;
    }

    const auto& h = head.get();
    Request req;
    req.method = std::string(h.method_string());
    req.remoteAddr = c->address;
    const unsigned version = h.version();
    const bool headOnly = h.method() == bhttp::verb::head;
    bool keepAlive = h.keep_alive();
    bool badTarget = !parseTarget(std::string(h.target()), req.path, req.query);
    for (const auto& field : h) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));

    const Operation* op = isApiPath(req.path) ? pipeline.find(req.method, req.path) : nullptr;
    uint64_t limit = op ? op->maxBody : kDefaultBodyLimit;
    if (op && op->bodyLimit && !badTarget) limit = std::min<uint64_t>(limit, op->bodyLimit(req));
    const bool bodyPending = !head.is_done();

    std::optional<Response> early;
    if (badTarget) {
      early = errorResponse(400, "BAD_REQUEST", "La solicitud no es válida.");
    } else if (head.content_length() && *head.content_length() > limit) {
      // Refused on its declared length: not one byte of the body is read.
      early = refusalFor(bhttp::error::body_limit);
    } else if (queued.load() >= settings.concurrency + settings.queueLimit) {
      early = busyResponse();
    }
    if (early) {
      auto wire = toWire(*early, version, keepAlive && !bodyPending && !stopping, headOnly);
      stream.expires_after(bodyPause);
      auto [ec, n] = co_await bhttp::async_write(stream, wire, tuple);
      if (ec) break;
      if (!wire.keep_alive()) {
        if (bodyPending) co_await lingeringClose(stream);
        break;
      }
      continue;
    }

    if (bodyPending && beast::iequals(h[bhttp::field::expect], "100-continue")) {
      bhttp::response<bhttp::empty_body> proceed{bhttp::status::continue_, version};
      stream.expires_after(bodyPause);
      auto [ec, n] = co_await bhttp::async_write(stream, proceed, tuple);
      if (ec) break;
    }

    // The body arrives with a limit on its size and on each pause, never on its whole length.
    beast::error_code bodyError;
    if (op && op->bodyToFile) {
      std::error_code fsError;
      std::filesystem::create_directories(uploadDir, fsError);
      req.bodyFile = (uploadDir / ("subida-" + crypto::uuid())).string();
      bhttp::request_parser<HashingFileBody> parser(std::move(head));
      parser.body_limit(limit);
      parser.get().body().file.open(req.bodyFile.c_str(), beast::file_mode::write_new, bodyError);
      while (!bodyError && !parser.is_done()) {
        stream.expires_after(bodyPause);
        std::tie(bodyError, std::ignore) = co_await bhttp::async_read_some(stream, buffer, parser, tuple);
      }
      beast::error_code closeError;
      parser.get().body().file.close(closeError);
      req.bodyFileSize = std::filesystem::file_size(req.bodyFile, fsError);
      req.bodyFileSha256 = parser.get().body().sha256;
    } else if (bodyPending) {
      bhttp::request_parser<bhttp::string_body> parser(std::move(head));
      parser.body_limit(limit);
      while (!bodyError && !parser.is_done()) {
        stream.expires_after(bodyPause);
        std::tie(bodyError, std::ignore) = co_await bhttp::async_read_some(stream, buffer, parser, tuple);
      }
      req.body = std::move(parser.get().body());
    }
    struct RemoveUpload {
      std::string& path;
      void now() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove(path, ignored);
        path.clear();
      }
      ~RemoveUpload() { now(); }
    } removeUpload{req.bodyFile};
    if (bodyError) {
      removeUpload.now();
      if (connectionLost(bodyError)) break;
      auto wire = toWire(refusalFor(bodyError), version, false, headOnly);
      stream.expires_after(bodyPause);
      auto [ec, n] = co_await bhttp::async_write(stream, wire, tuple);
      if (!ec) co_await lingeringClose(stream);
      break;
    }

    // The database is only ever touched on a worker; this connection waits without a thread.
    Response res;
    ++queued;
    co_await net::co_spawn(
        workers,
        [&]() -> awaitable<void> {
          handle(req, res);
          co_return;
        },
        use_awaitable);
    --queued;
    // Whatever the operation kept, it moved away; the rest goes before the client hears back.
    removeUpload.now();

    if (res.stream) {
      co_await writeStream(*c, res, version);
      break;
    }
    auto wire = toWire(res, version, keepAlive && !stopping, headOnly);
    stream.expires_after(bodyPause);
    auto [writeError, written] = co_await bhttp::async_write(stream, wire, tuple);
    if (writeError || !wire.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  forget(c);
}

awaitable<void> ApiServer::Impl::writeStream(Connection& c, const Response& res, unsigned version) {
  auto& stream = c.stream;
  const auto events = res.stream;
  bhttp::response<bhttp::empty_body> head;
  head.version(version);
  head.result(bhttp::status::ok);
  for (const auto& [name, value] : res.headers) head.insert(name, value);
  head.set("X-Accel-Buffering", "no");
  head.keep_alive(false);
  head.chunked(true);
  bhttp::response_serializer<bhttp::empty_body> serializer(head);
  stream.expires_after(std::chrono::seconds(settings.bodyTimeoutSeconds));
  auto [headError, n] = co_await bhttp::async_write_header(stream, serializer, tuple);
  if (headError) {
    events->drop();
    co_return;
  }

  // Waiting for the next event is a timer on this strand, woken by whoever sends one.
  auto wake = std::make_shared<net::steady_timer>(stream.get_executor());
  events->onReady([executor = stream.get_executor(), weak = std::weak_ptr(wake)] {
    net::post(executor, [weak] {
      if (auto timer = weak.lock()) timer->cancel();
    });
  });
  const auto heartbeat = std::chrono::seconds(settings.heartbeatSeconds);
  beast::error_code ec;
  for (;;) {
    bool ended = false;
    std::string text = events->take(ended);
    if (!text.empty()) {
      stream.expires_after(std::chrono::seconds(settings.bodyTimeoutSeconds));
      std::tie(ec, std::ignore) = co_await net::async_write(stream, bhttp::make_chunk(net::buffer(text)), tuple);
      if (ec) break;
      continue;
    }
    if (ended) break;
    if (app.clock.nowMs() >= events->expiresAt()) {
      events->end("session_ended", nlohmann::json::object());
      continue;
    }
    wake->expires_after(heartbeat);
    auto [waitError] = co_await wake->async_wait(tuple);
    if (!waitError) {
      // Proves the reader is still there and keeps proxies from closing a quiet stream.
      static const std::string ping = ":\n\n";
      stream.expires_after(std::chrono::seconds(settings.bodyTimeoutSeconds));
      std::tie(ec, std::ignore) = co_await net::async_write(stream, bhttp::make_chunk(net::buffer(ping)), tuple);
      if (ec) break;
    }
  }
  events->drop();
  if (!ec) co_await net::async_write(stream, bhttp::make_chunk_last(), tuple);
}

void ApiServer::Impl::handle(const Request& req, Response& res) {
  try {
    if (req.method == "OPTIONS") {
      if (isApiPath(req.path) || req.path == "/health")
        pipeline.preflight(req, res);
      else
        sendError(res, 405, "METHOD_NOT_ALLOWED", "Método no permitido.");
    } else if (req.path == "/health" && (req.method == "GET" || req.method == "HEAD")) {
      bool allowed = false;
      pipeline.applyCors(req, res, allowed);
      bool ok = false;
      auto body = checkHealth(db, ok);
      sendJson(res, ok ? 200 : 503, body);
    } else if (isApiPath(req.path)) {
      pipeline.dispatch(req, res);
    } else if (req.method != "GET" && req.method != "HEAD") {
      sendError(res, 405, "METHOD_NOT_ALLOWED", "Método no permitido.");
    } else if (!web.enabled()) {
      sendError(res, 404, "NOT_FOUND", "La aplicación web no está disponible en este servidor.");
    } else {
      web.serve(req, res);
    }
  } catch (const std::exception& e) {
    std::cerr << "tesela-api: error interno en " << req.method << " " << req.path.substr(0, 256) << ": " << e.what()
              << std::endl;
    res = Response();
    sendError(res, 500, "INTERNAL_ERROR", "El servidor no pudo completar la operación.");
  }
}

ApiServer::ApiServer(const Settings& settings, db::Database& db, Clock* clock)
    : impl_(std::make_unique<Impl>(settings, db, clock)) {
  auto& app = impl_->app;
  impl_->sessionEnds = http::followSessionEnds(db, app.streams);
  impl_->pipeline.add(modules::auth::operations(app));
  impl_->pipeline.add(modules::work::operations(app));
  impl_->pipeline.add(modules::work::projects::operations(app));
  impl_->pipeline.add(modules::my_day::operations(app));
  impl_->pipeline.add(modules::channel::operations(app));
  impl_->pipeline.add(modules::crm::operations(app));
  impl_->pipeline.add(modules::approvals::operations(app));
  impl_->pipeline.add(modules::notifications::operations(app));
  impl_->pipeline.add(modules::catalog::operations(app));
  impl_->pipeline.add(modules::quotes::operations(app));
  impl_->pipeline.add(modules::finance::operations(app));
  impl_->pipeline.add(modules::agenda::operations(app));
  impl_->pipeline.add(modules::documents::operations(app));
  impl_->pipeline.add(modules::admin::operations(app));
  // The shared modules, with the kinds of record that take part in them.
  impl_->pipeline.add(modules::comments::operations(app, {modules::work::commentHost(), modules::work::projects::commentHost()}));
  impl_->pipeline.add(modules::attachments::operations(app, {modules::work::attachmentHost(), modules::work::projects::attachmentHost()}));
  // The modules that index, whose tables fill an empty index at start.
  impl_->pipeline.add(modules::search::operations(app, {modules::work::searchSource()}));
  if (settings.testOperations) impl_->pipeline.add(testOperations(app));
  // Claims still "running" in a database of this process alone belong to a process that died
  // mid-request; left alone, their resends would answer "in progress" until the claims went stale.
  // On a shared database they may be another instance's, which the stale rule hands over.
  if (!db.shared()) db.connection().exec("DELETE FROM idempotency_keys WHERE state = 'running'");
  impl_->purgeTrash();
  if (const auto n = modules::search::rebuildIfMissing(db.connection(), app.clock.nowMs()))
    std::cout << "tesela-api: índice de búsqueda reconstruido (" << n << " registros)" << std::endl;
}

ApiServer::~ApiServer() {
  impl_->workers.join();
}

int ApiServer::bind() {
  auto& s = impl_->settings;
  auto& acceptor = impl_->acceptor;
  beast::error_code ec;
  tcp::resolver resolver(impl_->ioc);
  auto found = resolver.resolve(s.host, std::to_string(s.port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) throw ListenError("dirección no válida: " + s.host);
  const tcp::endpoint endpoint = *found.begin();
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(1024, ec);
  if (ec) {
    acceptor.close();
    throw ListenError(ec == net::error::address_in_use ? "el puerto " + std::to_string(s.port) + " ya está en uso"
                                                       : "no se pudo abrir " + s.host + ": " + ec.message());
  }
  const int port = acceptor.local_endpoint().port();
  // The server's own address is always a web origin: the browser build is served from it.
  impl_->app.webOrigins.push_back("http://localhost:" + std::to_string(port));
  impl_->app.webOrigins.push_back("http://127.0.0.1:" + std::to_string(port));
  return port;
}

void ApiServer::Impl::purgeTrash() {
  try {
    modules::documents::purgeExpired(app, app.clock.nowMs());
  } catch (const std::exception& e) {
    std::cerr << "tesela-api: no se pudo vaciar la papelera de documentos: " << e.what() << std::endl;
  }
}

// Hourly work that no request does: documents whose time in the trash ended are deleted for good.
awaitable<void> ApiServer::Impl::housekeeping() {
  for (;;) {
    if (stopping) co_return;
    housekeepingTimer.expires_after(std::chrono::hours(1));
    co_await housekeepingTimer.async_wait(tuple);
    if (stopping) co_return;
    co_await net::co_spawn(
        workers,
        [this]() -> awaitable<void> {
          purgeTrash();
          co_return;
        },
        use_awaitable);
  }
}

App& ApiServer::app() { return impl_->app; }

void ApiServer::addOperations(std::vector<Operation> operations) { impl_->pipeline.add(std::move(operations)); }

// One pass at a time: the next is planned only after the previous one ran on a worker.
void ApiServer::Impl::scheduleReminders() {
  reminders.expires_after(std::chrono::seconds(settings.reminderIntervalSeconds));
  reminders.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    net::post(workers, [this] {
      try {
        modules::agenda::fireDueReminders(db.connection(), app.clock.nowMs());
      } catch (const std::exception& e) {
        std::cerr << "tesela-api: no se pudieron enviar los recordatorios: " << e.what() << std::endl;
      }
      net::post(ioc, [this] {
        if (!stopping) scheduleReminders();
      });
    });
  });
}

void ApiServer::run() {
  auto& self = *impl_;
  net::co_spawn(self.ioc, self.acceptLoop(), net::detached);
  self.scheduleReminders();
  net::co_spawn(self.housekeepingTimer.get_executor(), self.housekeeping(), net::detached);
  std::vector<std::thread> extra;
  for (int i = 1; i < self.settings.threads; ++i) extra.emplace_back([&self] { self.ioc.run(); });
  self.ioc.run();
  for (auto& t : extra) t.join();
  // A handler cut off by the stop deadline still finishes its transaction before the checkpoint.
  self.workers.join();
  try {
    self.db.checkpoint();
  } catch (const std::exception& e) {
    std::cerr << "tesela-api: no se pudo consolidar el registro de escritura: " << e.what() << std::endl;
  }
}

void ApiServer::stop() {
  auto& self = *impl_;
  net::post(self.ioc, [&self] {
    if (self.stopping.exchange(true)) return;
    beast::error_code ignored;
    self.acceptor.close(ignored);
    self.reminders.cancel();
    // On the timer's own strand; a wait that starts later finds its time already past.
    net::post(self.housekeepingTimer.get_executor(),
              [&self] { self.housekeepingTimer.expires_at(net::steady_timer::time_point::min()); });
    self.app.streams.endAll();
    std::lock_guard lock(self.connectionsMutex);
    for (const auto& c : self.connections)
      net::post(c->stream.get_executor(), [c] {
        if (!c->busy) c->stream.cancel();
      });
    if (self.connections.empty()) return;
    // Requests still running after the deadline are dropped with their connections.
    self.stopDeadline.expires_after(std::chrono::seconds(self.settings.stopTimeoutSeconds));
    self.stopDeadline.async_wait([&self](beast::error_code ec) {
      if (!ec) self.ioc.stop();
    });
  });
}

}  // namespace tesela::http
