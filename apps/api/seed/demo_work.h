#pragma once
#include <cstdint>

namespace tesela::db {
class Connection;
}

namespace tesela::seed {

// A working week of tasks, subtasks, comments, activity and My Day priorities around the
// Mexico City day of `nowMs`, so the board and My Day are full on first sign-in.
void seedWork(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::seed
