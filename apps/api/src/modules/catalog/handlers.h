/*
 * Declares the catalogue's request handlers. Each one takes the application, for its database
 * connection, and the request context, for company, principal, body and reply.
 */
#pragma once
#include "http/api.h"
#include "modules/catalog/module.h"

namespace tesela {
struct App;
}

// One short function per operation of the catalogue.
namespace tesela::modules::catalog::handlers {

void listItems(App& app, http::Context& ctx);
void createItem(App& app, http::Context& ctx);
void updateItem(App& app, http::Context& ctx);
void saveCost(App& app, http::Context& ctx);
void listRates(App& app, http::Context& ctx);
void createRate(App& app, http::Context& ctx);
void updateRate(App& app, http::Context& ctx);

}  // namespace tesela::modules::catalog::handlers
