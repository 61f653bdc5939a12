#pragma once
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}

namespace tesela::modules::auth {

// Sign-in and sign-out, Me, two-step verification, recovery codes, passkeys, password, sessions.
std::vector<http::Operation> operations(App& app);

// Recovery codes are shown as XXXXX-XXXXX; case, spaces and hyphens do not matter when typed.
std::string normalizeRecoveryCode(const std::string& typed);

}  // namespace tesela::modules::auth
