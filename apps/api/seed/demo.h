#pragma once
#include <ostream>

namespace tesela {
struct Settings;
}

namespace tesela::db {
class Database;
}

namespace tesela::seed {

// Fills an empty database with the demo group and its accounts. Does nothing when it was seeded
// before. A password or authenticator secret that the settings leave empty is generated and
// written to `out` once; only its hash (or its sealed form) is stored.
void seedDemo(db::Database& db, const Settings& settings, std::ostream& out);

}  // namespace tesela::seed
