#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "modules/comments/module.h"
#include "modules/comments/store.h"

namespace tesela::modules::comments::wire {

struct EditInput {
  int64_t version = 0;
  Draft draft;
};
EditInput readEdit(const http::Context& ctx);
// `mentions`: absent or null leaves them as they are; else up to 50 user ids.
std::optional<std::vector<std::string>> readMentions(const http::Context& ctx);

nlohmann::json comment(const http::Context& ctx, const Host& host, const store::Comment& c);
nlohmann::json list(const http::Context& ctx, const Host& host, const std::vector<store::Comment>& comments);

}  // namespace tesela::modules::comments::wire
