#pragma once
#include <string>

#include "http/api.h"

namespace tesela {
struct App;
}

// One function per operation of My Day's route table.
namespace tesela::modules::my_day::handlers {

void getDay(App& app, http::Context& ctx);
void people(App& app, http::Context& ctx);
void create(App& app, http::Context& ctx);
void update(App& app, http::Context& ctx);
void command(App& app, http::Context& ctx, const std::string& name);
void order(App& app, http::Context& ctx);
void carryOver(App& app, http::Context& ctx);

}  // namespace tesela::modules::my_day::handlers
