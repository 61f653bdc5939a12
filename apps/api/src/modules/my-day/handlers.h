/*
 * Declares the My Day request handlers. Each takes the App and the request Context and answers
 * through that context. routes.cpp binds them to the route table, and command also receives the
 * priority command name. closureEntries serves no route of its own; it supplies the closure status
 * of each company for the day answer.
 */
#pragma once
#include <string>

#include "http/api.h"
#include "modules/my-day/closure_wire.h"

namespace tesela {
struct App;
}

// One function per operation of My Day's route table.
namespace tesela::modules::my_day::handlers {

void getDay(App& app, http::Context& ctx);
void people(App& app, http::Context& ctx);
void create(App& app, http::Context& ctx);
void update(App& app, http::Context& ctx);
// name is the last path segment of the priority command route, one of accept, decline, complete,
// reopen or drop.
void command(App& app, http::Context& ctx, const std::string& name);
void order(App& app, http::Context& ctx);
void carryOver(App& app, http::Context& ctx);

void listClosures(App& app, http::Context& ctx);
void getClosure(App& app, http::Context& ctx);
void createClosures(App& app, http::Context& ctx);
void refreshClosure(App& app, http::Context& ctx);
void saveClosureTexts(App& app, http::Context& ctx);
void submitClosure(App& app, http::Context& ctx);
void reviewClosure(App& app, http::Context& ctx);
void reopenClosure(App& app, http::Context& ctx);
void exportClosure(App& app, http::Context& ctx);
// The day's closure status of each company, for the day answer.
std::vector<closures::wire::DayEntry> closureEntries(App& app, const http::Context& ctx,
                                                     const std::vector<std::string>& companies, const std::string& day);

}  // namespace tesela::modules::my_day::handlers
