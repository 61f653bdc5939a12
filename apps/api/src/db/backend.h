#pragma once
#include <functional>
#include <memory>
#include <string>

#include "db/database.h"

// What each engine gives Database; only src/db sees it.
namespace tesela::db {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Engine engine() const = 0;
  virtual std::unique_ptr<Connection> open() = 0;
  // Runs fn while no other instance on the same database runs its own (migrations at start-up).
  virtual void exclusively(Connection& conn, const std::function<void()>& fn) = 0;
  virtual void listen(EventListener fn) = 0;
  virtual std::string describe() const = 0;
};

std::unique_ptr<Backend> sqliteBackend(const std::string& path);
std::unique_ptr<Backend> postgresBackend(const std::string& url);

}  // namespace tesela::db
