#include "http/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/health.h"
#include "db/database.h"
#include "http/errors.h"
#include "http/pipeline.h"
#include "modules/auth/module.h"
#include "modules/attachments/module.h"
#include "modules/comments/module.h"
#include "modules/my-day/module.h"
#include "modules/work/module.h"
#include "http/static_files.h"

namespace tesela::http {

struct ApiServer::Impl {
  Settings settings;
  db::Database& db;
  std::unique_ptr<SystemClock> ownClock;
  App app;
  Pipeline pipeline;
  httplib::Server server;
  StaticFiles web;
  int listenSocket = -1;

  Impl(const Settings& s, db::Database& d, Clock* clock)
      : settings(s),
        db(d),
        ownClock(clock ? nullptr : std::make_unique<SystemClock>(s.clockOffsetSeconds)),
        app(s, d, clock ? *clock : *ownClock),
        pipeline(app),
        web(s.webRoot) {
    app.webOrigins = s.webOrigins;
  }
};

namespace {

bool isApiPath(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

// httplib reports a failed bind without its cause; probe once so the operator reads why.
std::string bindFailureReason(const std::string& host, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::strerror(errno);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string reason = "no se pudo abrir la dirección";
  if (::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &addr.sin_addr) != 1) {
    reason = "dirección no válida: " + host;
  } else if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    reason = errno == EADDRINUSE ? "el puerto " + std::to_string(port) + " ya está en uso" : std::strerror(errno);
  }
  ::close(fd);
  return reason;
}

}  // namespace

ApiServer::ApiServer(const Settings& settings, db::Database& db, Clock* clock)
    : impl_(std::make_unique<Impl>(settings, db, clock)) {
  auto& server = impl_->server;
  Impl* self = impl_.get();
  const int threads = settings.threads;
  // Every open event stream holds a worker, so the pool is far larger than httplib's default.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  // httplib's default adds SO_REUSEPORT, which would let a second server share the port silently.
  server.set_socket_options([self](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    self->listenSocket = sock;
  });
  // Headers and body leave in separate writes; without this, Nagle and delayed ACKs add ~40 ms.
  server.set_tcp_nodelay(true);
  server.set_payload_max_length(8 * 1024 * 1024);
  server.set_keep_alive_max_count(1000);

  server.Get("/health", [self](const httplib::Request& req, httplib::Response& res) {
    bool allowed = false;
    self->pipeline.applyCors(req, res, allowed);
    bool ok = false;
    auto body = checkHealth(self->db, ok);
    sendJson(res, ok ? 200 : 503, body);
  });

  // Whatever reaches here matched no operation.
  auto fallback = [self](const httplib::Request& req, httplib::Response& res) {
    if (isApiPath(req.path)) {
      self->pipeline.dispatch(req, res);
    } else if (req.method != "GET" && req.method != "HEAD") {
      sendError(res, 405, "METHOD_NOT_ALLOWED", "Método no permitido.");
    } else if (!self->web.enabled()) {
      sendError(res, 404, "NOT_FOUND", "La aplicación web no está disponible en este servidor.");
    } else {
      self->web.serve(req, res);
    }
  };
  server.Get(".*", fallback);
  server.Post(".*", fallback);
  server.Put(".*", fallback);
  server.Patch(".*", fallback);
  server.Delete(".*", fallback);

  server.Options(".*", [self](const httplib::Request& req, httplib::Response& res) {
    if (isApiPath(req.path) || req.path == "/health") self->pipeline.preflight(req, res);
    else sendError(res, 405, "METHOD_NOT_ALLOWED", "Método no permitido.");
  });
  // httplib's own refusals (oversized body, malformed request) still carry the error body.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    switch (res.status) {
      case 413: sendError(res, 413, "PAYLOAD_TOO_LARGE", "La solicitud es demasiado grande."); break;
      case 404: sendError(res, 404, "NOT_FOUND", "La operación solicitada no existe."); break;
      default:
        if (res.status >= 500) sendError(res, res.status, "INTERNAL_ERROR", "El servidor no pudo completar la operación.");
        else sendError(res, res.status, "BAD_REQUEST", "La solicitud no es válida.");
    }
    return httplib::Server::HandlerResponse::Handled;
  }));
  impl_->pipeline.add(modules::auth::operations(impl_->app));
  impl_->pipeline.add(modules::work::operations(impl_->app));
  impl_->pipeline.add(modules::my_day::operations(impl_->app));
  // The shared modules, with the kinds of record that take part in them.
  impl_->pipeline.add(modules::comments::operations(impl_->app, {modules::work::commentHost()}));
  impl_->pipeline.add(modules::attachments::operations(impl_->app, {modules::work::attachmentHost()}));

  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendError(res, 500, "INTERNAL_ERROR", "El servidor no pudo completar la operación.");
  });
}

ApiServer::~ApiServer() = default;

int ApiServer::bind() {
  auto& s = impl_->settings;
  int port = s.port;
  if (s.port == 0) {
    port = impl_->server.bind_to_any_port(s.host);
    if (port <= 0) throw ListenError("no se pudo abrir un puerto en " + s.host);
  } else if (!impl_->server.bind_to_port(s.host, s.port)) {
    throw ListenError(bindFailureReason(s.host, s.port));
  }
  // The packaged httplib listens with a backlog of 5: a burst of new connections would wait for
  // SYN retries (a second or more). Listening again on the same socket only enlarges the queue.
  if (impl_->listenSocket >= 0) ::listen(impl_->listenSocket, 1024);
  // The server's own address is always a web origin: the browser build is served from it.
  impl_->app.webOrigins.push_back("http://localhost:" + std::to_string(port));
  impl_->app.webOrigins.push_back("http://127.0.0.1:" + std::to_string(port));
  return port;
}

App& ApiServer::app() { return impl_->app; }

void ApiServer::addOperations(std::vector<Operation> operations) { impl_->pipeline.add(std::move(operations)); }

void ApiServer::run() { impl_->server.listen_after_bind(); }

void ApiServer::stop() { impl_->server.stop(); }

httplib::Server& ApiServer::raw() { return impl_->server; }

}  // namespace tesela::http
