/*
 * Stores operations as split path segments, each with a parameter flag, plus a shape string, and
 * matches requests segment by segment. add refuses a second operation with the same method and
 * shape. find scans every route, prefers the one whose first differing segment is literal, and
 * copies the {name} values into params. Routes live in a deque, so Match::op pointers stay valid
 * when later routes are added.
 */
#include "http/router.h"

#include <stdexcept>

namespace tesela::http {
namespace {

// The path is split at every slash, and empty pieces are kept. For example, "/api/v1/tools" gives
// "", "api", "v1", "tools", and a trailing slash adds an empty last segment, so "/tools/" and
// "/tools" differ in length.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    const size_t slash = path.find('/', pos);
    out.push_back(path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
    if (slash == std::string::npos) return out;
    pos = slash + 1;
  }
}

// "{}" is size 2 and counts as a literal; "{id}" is a parameter.
bool isParameter(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

void Router::add(Operation op) {
  Route route;
  route.segments = splitPath(op.path);
  for (size_t i = 0; i < route.segments.size(); ++i) {
    const bool parameter = isParameter(route.segments[i]);
    route.parameter.push_back(parameter);
    // "/tools/{id}" has the shape "/tools/{}", so {id} and {toolId} in the same place clash in
    // add.
    route.shape += (i ? "/" : "") + (parameter ? std::string("{}") : route.segments[i]);
  }
  for (const auto& other : routes_)
    if (other.op.method == op.method && other.shape == route.shape)
      throw std::invalid_argument("ruta duplicada (duplicate route): " + op.method + " " + op.path + " la declaran " +
                                  other.op.id + " y " + op.id);
  route.op = std::move(op);
  routes_.push_back(std::move(route));
}

Router::Match Router::find(const std::string& method, const std::string& path) const {
  const auto segments = splitPath(path);
  Match match;
  const Route* best = nullptr;
  // True when a ranks above b: the first place where one has a literal and the other a parameter.
  auto ranksAbove = [](const Route& a, const Route& b) {
    // This is only reached for routes of equal length. For /tasks/board against /tasks/{id}, index
    // 2 differs, and the literal "board" ranks above.
    for (size_t i = 0; i < a.parameter.size(); ++i)
      if (a.parameter[i] != b.parameter[i]) return !a.parameter[i];
    return false;
  };
  for (const auto& route : routes_) {
    if (route.segments.size() != segments.size()) continue;
    bool matches = true;
    for (size_t i = 0; matches && i < segments.size(); ++i)
      matches = route.parameter[i] ? !segments[i].empty() : route.segments[i] == segments[i];
    if (!matches) continue;
    match.pathKnown = true;
    if (route.op.method == method && (!best || ranksAbove(route, *best))) best = &route;
  }
  if (!best) return match;
  match.op = &best->op;
  for (size_t i = 0; i < segments.size(); ++i)
    if (best->parameter[i])
      match.params[best->segments[i].substr(1, best->segments[i].size() - 2)] = segments[i];
  return match;
}

}  // namespace tesela::http
