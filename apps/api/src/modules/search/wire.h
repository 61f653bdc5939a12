#pragma once
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/search/rules.h"
#include "modules/search/store.h"

// The search request read and checked, and the answer written straight into the reply.
namespace tesela::modules::search::wire {

struct Request {
  std::vector<std::string> terms;
  std::vector<const Group*> groups;  // those asked for, in the catalogue's order
  int limit = 5;
};
// `q` (2 to 100 characters once trimmed), `limit` (1 to 20, 5 when absent) and `modules` (known
// keys separated by commas); 400 VALIDATION_ERROR naming each bad one.
Request read(const http::Context& ctx);

struct Answer {
  const Group* group;
  std::vector<store::Hit> hits;
  bool hasMore = false;
};
std::string answer(const std::vector<Answer>& groups, const std::vector<std::string>& terms);

}  // namespace tesela::modules::search::wire
