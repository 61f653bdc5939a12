/*
 * Reads every account for the admin module through a column map. The map lists the selected
 * expressions and reads each row into a User in that same order.
 */
#include "modules/admin/store.h"

#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::admin::store {

std::vector<User> users(db::Connection& conn) {
  static const auto columns = db::Columns<User>()
                                  .add("id", &User::id)
                                  .add("display_name", &User::displayName)
                                  .add("email", &User::email)
                                  .add("disabled_at IS NOT NULL", &User::disabled)
                                  .add("mfa_required", &User::mfaRequired)
                                  .add("created_at", &User::createdAt)
                                  .add("version", &User::version);
  auto st = conn.cached("SELECT " + columns.list() + " FROM users ORDER BY display_name, id");
  std::vector<User> out;
  while (st->step()) out.push_back(columns.read(*st));
  return out;
}

}  // namespace tesela::modules::admin::store
