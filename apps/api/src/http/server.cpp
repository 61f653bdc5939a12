#include "http/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/health.h"
#include "db/database.h"
#include "http/errors.h"
#include "http/static_files.h"

namespace tesela::http {

struct ApiServer::Impl {
  Settings settings;
  db::Database& db;
  httplib::Server server;
  StaticFiles web;

  Impl(const Settings& s, db::Database& d) : settings(s), db(d), web(s.webRoot) {}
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

ApiServer::ApiServer(const Settings& settings, db::Database& db) : impl_(std::make_unique<Impl>(settings, db)) {
  auto& server = impl_->server;
  Impl* self = impl_.get();
  const int threads = settings.threads;
  // Every open event stream holds a worker, so the pool is far larger than httplib's default.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  // httplib's default adds SO_REUSEPORT, which would let a second server share the port silently.
  server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_payload_max_length(8 * 1024 * 1024);
  server.set_keep_alive_max_count(1000);

  server.Get("/health", [self](const httplib::Request&, httplib::Response& res) {
    bool ok = false;
    auto body = checkHealth(self->db, ok);
    sendJson(res, ok ? 200 : 503, body);
  });

  // Whatever reaches here matched no operation.
  auto fallback = [self](const httplib::Request& req, httplib::Response& res) {
    if (isApiPath(req.path)) {
      sendError(res, 404, "NOT_FOUND", "La operación solicitada no existe.");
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

  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendError(res, 500, "INTERNAL_ERROR", "El servidor no pudo completar la operación.");
  });
}

ApiServer::~ApiServer() = default;

int ApiServer::bind() {
  auto& s = impl_->settings;
  if (s.port == 0) {
    int port = impl_->server.bind_to_any_port(s.host);
    if (port <= 0) throw ListenError("no se pudo abrir un puerto en " + s.host);
    return port;
  }
  if (!impl_->server.bind_to_port(s.host, s.port)) throw ListenError(bindFailureReason(s.host, s.port));
  return s.port;
}

void ApiServer::run() { impl_->server.listen_after_bind(); }

void ApiServer::stop() { impl_->server.stop(); }

httplib::Server& ApiServer::raw() { return impl_->server; }

}  // namespace tesela::http
