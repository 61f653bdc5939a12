#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/settings.h"

namespace httplib {
class Server;
}

namespace tesela::db {
class Database;
}

namespace tesela::http {

class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// tesela-api's HTTP front: the web build, /health and the /api/v1 operations.
class ApiServer {
 public:
  ApiServer(const Settings& settings, db::Database& db);
  ~ApiServer();

  // Binds host:port (port 0 picks a free one) and returns the bound port. Throws ListenError.
  int bind();
  // Serves until stop(); call after bind().
  void run();
  void stop();

  httplib::Server& raw();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tesela::http
