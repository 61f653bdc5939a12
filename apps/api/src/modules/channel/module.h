#pragma once
#include <cstdint>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// The direct channel: private two-person channels, their conversation and one live event stream per
// window that replays what a reader missed.
namespace tesela::modules::channel {

std::vector<http::Operation> operations(App& app);

// The direction and assistance channel with weeks of conversation, and one between direction and
// another person.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::channel
