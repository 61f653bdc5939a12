/*
 * Notification operations, each taking the App and the request Context; routes.cpp binds them to
 * paths.
 */
#pragma once
#include "http/api.h"

namespace tesela {
// Declared only; the handlers receive it by reference.
struct App;
}

// One function per operation of the route table.
namespace tesela::modules::notifications::handlers {

void summary(App& app, http::Context& ctx);
void list(App& app, http::Context& ctx);
void markRead(App& app, http::Context& ctx);
void markUnread(App& app, http::Context& ctx);
void archive(App& app, http::Context& ctx);
void unarchive(App& app, http::Context& ctx);
void remove(App& app, http::Context& ctx);
void getPreferences(App& app, http::Context& ctx);
void putPreferences(App& app, http::Context& ctx);
void claim(App& app, http::Context& ctx);

}  // namespace tesela::modules::notifications::handlers
