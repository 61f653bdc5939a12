#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings.h"
#include "http/api.h"

namespace tesela::db {
class Database;
}

namespace tesela {
class Clock;
struct App;
}  // namespace tesela

namespace tesela::http {

class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// tesela-api's HTTP front: the web build, /health and the /api/v1 operations.
class ApiServer {
 public:
  // Without a clock the server reads the system's, moved by the clock-offset setting.
  ApiServer(const Settings& settings, db::Database& db, Clock* clock = nullptr);
  ~ApiServer();

  // Binds host:port (port 0 picks a free one) and returns the bound port. Throws ListenError.
  int bind();
  // Serves until stop() has finished: the streams ended, the running requests answered (or the
  // stop deadline passed) and the write-ahead log checkpointed. Call after bind().
  void run();
  // Stops accepting and starts the graceful stop; safe from any thread, returns at once.
  void stop();

  App& app();
  // Adds a module's route table (the server's own modules are added by the constructor).
  void addOperations(std::vector<Operation> operations);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tesela::http
