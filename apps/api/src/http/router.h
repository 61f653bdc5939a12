#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela::http {

// Finds the operation of a method and path. A literal segment ranks above a {parameter} in the
// same place, whatever the order of the tables (/tasks/board is never the task "board"). Two
// operations with the same method and path shape are a mistake in the tables: add() refuses the
// second one, so the server does not start.
class Router {
 public:
  // Throws std::invalid_argument naming both operations on a duplicate route.
  void add(Operation op);

  struct Match {
    const Operation* op = nullptr;
    bool pathKnown = false;  // some operation has this path, under another method
    std::map<std::string, std::string> params;
  };
  Match find(const std::string& method, const std::string& path) const;

 private:
  struct Route {
    Operation op;
    std::vector<std::string> segments;  // "{id}" kept as written
    std::vector<bool> parameter;
    std::string shape;                  // the path with every parameter written "{}"
  };
  std::deque<Route> routes_;
};

}  // namespace tesela::http
