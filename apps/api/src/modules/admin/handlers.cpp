/*
 * Serves the accounts list: reads every user from the store and replies 200 with their JSON form.
 */
#include "modules/admin/handlers.h"

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "db/database.h"
#include "modules/admin/store.h"
#include "modules/admin/wire.h"

namespace tesela::modules::admin::handlers {

void listUsers(App& app, http::Context& ctx) { ctx.reply(200, wire::users(store::users(app.db.connection()))); }

}  // namespace tesela::modules::admin::handlers
