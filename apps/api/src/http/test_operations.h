#pragma once
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}

namespace tesela::http {

// Operations that exercise the transport end to end (an event stream, a message to every stream,
// a body streamed to disk). Served only with --test-operations on; the contract has none of them.
std::vector<Operation> testOperations(App& app);

}  // namespace tesela::http
