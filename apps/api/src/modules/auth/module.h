#pragma once
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}

// Sign-in and sign-out, Me, two-step verification, recovery codes, passkeys, password, sessions.
namespace tesela::modules::auth {

std::vector<http::Operation> operations(App& app);

}  // namespace tesela::modules::auth
