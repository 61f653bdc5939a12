#pragma once
#include <optional>
#include <string>

#include "modules/approvals/rules.h"

namespace tesela::db {
class Connection;
}

// The registry of other modules' subjects, as the handlers read it.
namespace tesela::modules::approvals::subjects {

// The record's state from its module: nothing when no module registered the type; cancelled when
// the record is gone.
std::optional<SubjectState> current(db::Connection& conn, const std::string& subjectType, const std::string& subjectId);

}  // namespace tesela::modules::approvals::subjects
