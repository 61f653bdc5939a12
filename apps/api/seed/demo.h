#pragma once

namespace tesela::db {
class Database;
}

namespace tesela::seed {

// Fills an empty database with the demo group. Does nothing when it was seeded before.
void seedDemo(db::Database& db);

}  // namespace tesela::seed
